#pragma once
// The SQL console "查询调试器": an administrator runs one statement at a
// time against the working database and sees a query's rows in a grid.

#include <QDialog>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace plat {
class Cursor;
class StringGrid;
}

// Keywords, texts, numbers and comments of SQL in colour.
class SqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SqlHighlighter(QTextDocument* doc);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_, text_, number_, comment_;
};

class TSqlDebugFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlDebugFrm(QWidget* parent = nullptr);

    QPlainTextEdit* mem = nullptr;
    plat::StringGrid* sg = nullptr;
    QToolButton* SpeedButton3 = nullptr; // open a .sql file
    QToolButton* btnsave = nullptr;      // save the text to a .sql file
    QToolButton* btnexcel = nullptr;     // export the grid
    QPushButton* btn1 = nullptr;         // "查询(F5)"
    QPushButton* btn2 = nullptr;         // "执行(F6)"

    // The buttons. Errors of the database are shown and end the action.
    void QueryClick();
    void ExecClick();
    void OpenClick();
    void SaveClick();
    void ExportClick();

    // Writes the grid as a spreadsheet file; plat::FileError when it cannot
    // be written.
    void ExportGrid(const QString& file) const;

    // A statement running longer than this shows its progress window with
    // "取消".
    int ProgressAfterMs = 1000;
    // Rows of a result kept for the grid; the rest are counted.
    static constexpr int kMaxRows = 100000;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool handleKey(QKeyEvent* e);
    // The statement to run, after the checks every run makes; empty when
    // it must not run.
    QString checkedStatement(bool forQuery);
    void showRows(const QStringList& columns, const std::vector<QStringList>& data);
    // Runs the checked statement: with `columns`, as a query whose columns
    // and rows are handed over as read; without, as a statement. False when
    // "取消" stopped it.
    bool runStatement(const QString& sql, const std::function<void(const plat::Cursor&)>& columns,
                      const std::function<void(const plat::Cursor&)>& row);
    qint64 rowsRead_ = 0;
};

// Opens the console when the operator is an administrator; otherwise shows
// the refusal and returns false.
bool ShowSqlConsole(QWidget* parent);

// Sizes every column of the grid to its title and cells, up to maxWidth.
void FitGridColumns(plat::StringGrid* sg, int maxWidth = 360);
