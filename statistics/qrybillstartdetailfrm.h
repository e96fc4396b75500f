#pragma once
// The statistics detail list: the posted lines behind one leaf row of a sales
// ranking or a purchase statistics window, within the query condition of
// MainFrm and the drill field of the mode.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
}

class TQryBillStartDetailFrm : public QDialog {
    Q_OBJECT

public:
    explicit TQryBillStartDetailFrm(QWidget* parent = nullptr);

    // "ptypebuy", "btypebuy", "ptypesale", "btypesale", "etypesale",
    // "ktypesale" or "etypesale2"; set by the opener before showing. Any
    // other value shows an empty list.
    QString DetailMode;

    QLabel* LblSearchType = nullptr;
    QLabel* LblSearchname = nullptr;
    QLabel* LabDate = nullptr;
    QComboBox* CbSearchType = nullptr;  // "全部显示", "不显示红冲单据"
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    plat::StringGrid* sg = nullptr;

    // Labels, widths, titles and the mode's lines; again on every change of
    // the red filter.
    void FormShow();
    // Opens the bill of the current row read-only.
    void ShowBill();
    void PrintClick();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
};

// Opens the list in a mode: the drill-down of the rankings and the purchase
// statistics.
void ShowStatDetailList(QWidget* parent, const QString& mode);
