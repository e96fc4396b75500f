#pragma once
// The log viewer "系统日志": searches and deletes rows of the system log by
// date and operator, and shows the decoded trace file on F11.

#include "platform/form.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace plat {
class StringGrid;
}

class TSysLogFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TSysLogFrm(QWidget* parent = nullptr);

    QDateEdit* dtp1 = nullptr;
    QDateEdit* dtp2 = nullptr;
    QLineEdit* EdtUser = nullptr;
    QToolButton* btnUser = nullptr;   // the operator picker
    QPushButton* BtnDelete = nullptr; // "删除日志&D"
    QPushButton* BtnSearch = nullptr; // "查询日志&S"
    QPushButton* btnPrint = nullptr;  // "打印&P"
    QPushButton* btnClose = nullptr;  // "关闭&X"
    plat::StringGrid* sg = nullptr;   // columns 0-4 shown, the id in column 5
    QPlainTextEdit* mmo1 = nullptr;   // the trace file, hidden at first

    // Runs when the window is shown: the trace file into the memo, both
    // dates to today. Public so tests can drive the window without a loop.
    void FormShow();
    void SearchClick();
    void DeleteClick();
    void PrintClick();
    void PickUser();
    void ToggleTrace();

private:
    // The condition of search and delete, with its values.
    QString where(QVariantList* params) const;
};
