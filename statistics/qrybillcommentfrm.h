#pragma once
// The line-comment search: posted goods lines whose comment contains, or
// equals, a typed text.

#include "query/billrowlist.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

class TQryBillCommentFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    explicit TQryBillCommentFrm(QWidget* parent = nullptr);

    enum Col { ColBillId = 13, ColBillType = 14, ColCount = 15 };

    QLineEdit* edt1 = nullptr;         // the search text
    QToolButton* btnSbBtype = nullptr; // searches
    QCheckBox* chk1 = nullptr;         // "精确匹配"
    QPushButton* btnShowBill = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* btnClose = nullptr;

    void SearchClick();

protected:
    bool Opening() override;
    void Loaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void fitColumns();
};
