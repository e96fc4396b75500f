#pragma once
// The single-goods search "单品库存查询": goods found by a fragment of their
// user code, name or pinyin initials, with their stock in the warehouse of
// the stock status window.

#include "platform/form.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

class TQryOneGoodsFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TQryOneGoodsFrm(QWidget* parent = nullptr);

    // Set by the opener.
    QString KtypeId = QStringLiteral("0"); // warehouse prefix
    QString KtypeName;                     // the opener's warehouse label text

    QLineEdit* EdtSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnDetail = nullptr; // "明细账本&M"
    QPushButton* btnAllot = nullptr;  // "库存分布&F"
    QPushButton* btnPrint = nullptr;  // "打印&P"
    QPushButton* btnClose = nullptr;  // "关闭&X"
    plat::StringGrid* sg = nullptr;

    void FormShow();
    // Lists the live leaves whose user code, name or pinyin initials hold the
    // trimmed text literally; returns the number of hits.
    int Search();
    void ShowDetail();
    void ShowAllot();
    void PrintClick();

    QString RowTypeId(int row) const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// The window of "查询&Q" of the stock status window.
void ShowOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName);
