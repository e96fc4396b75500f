#pragma once
// The expression builder and its pickers: functions (with their argument
// dialog), data fields, variables and datasets of a report.

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TQELListEdit;

namespace rpt {
class QelReportHost;
}

// The dataset chosen last in the field picker, for the next use.
QString& QelLastDataSetName();
// The names of a report's datasets as the pickers list them.
QStringList QelPickerDataSetNames(rpt::QelReportHost* report);

// "表达式生成器": a memo, operator buttons and the four pickers.
class TQELExprForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELExprForm(QWidget* parent = nullptr);
    // OK with a non-empty text gives it; anything else the empty text.
    bool Execute(const QString& expr, rpt::QelReportHost* report, QString& result);

    QPlainTextEdit* Memo;
    QList<QPushButton*> OperatorButtons;
    QPushButton *FieldBtn, *VarBtn, *FuncBtn, *TableBtn, *OkBtn, *CancelBtn;

    // Replaces the selection by the picked text, a blank before it unless
    // the caret is at the start.
    void InsertPicked(const QString& text);

private:
    rpt::QelReportHost* m_report = nullptr;
};

// "函数": the function tree by category and the functions of the chosen one.
class TQELGetFuncForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELGetFuncForm(QWidget* parent = nullptr);
    bool Execute(rpt::QelReportHost* report, QString& result);

    QTreeWidget* Tree;
    QListWidget* FuncList;
    QLabel *UpperLabel, *LowerLabel;
    QStringList Help;
    // The labels of the function at the index of the list.
    void ShowFunction(int index);

private:
    void listCategory(const QString& category);
    void accepted();
    rpt::QelReportHost* m_report = nullptr;
    QString m_result;
};

// "函数参数": up to three argument edits.
class TQELFuncArgForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELFuncArgForm(QWidget* parent = nullptr);
    QString FuncName;
    rpt::QelReportHost* Report = nullptr;
    QLabel *UpperLabel, *LowerLabel;
    QLabel* ArgLabels[3];
    TQELListEdit* ArgEdits[3];
    // Labels and edits from the upper label's argument list.
    void SetupArguments();

    void accept() override;
};

// "选取数据字段": datasets and the fields of the chosen one.
class TQELDataFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELDataFieldsForm(QWidget* parent = nullptr);
    bool Execute(rpt::QelReportHost* report, QString& result);
    QListWidget *DataSets, *Fields;

    void accept() override;

private:
    void listFields();
    rpt::QelReportHost* m_report = nullptr;
};

// "选取变量": the report's own or the global variables.
class TQELGetVarForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELGetVarForm(QWidget* parent = nullptr);
    bool Execute(rpt::QelReportHost* report, QString& result);
    QRadioButton *OwnVars, *GlobalVars;
    QListWidget* VarList;

private:
    void fill();
    rpt::QelReportHost* m_report = nullptr;
};

// "选取数据表": the report's datasets.
class TQELGetTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELGetTableForm(QWidget* parent = nullptr);
    bool Execute(rpt::QelReportHost* report, QString& result);
    QListWidget* Tables;

    void accept() override;
};
