#pragma once
// The SQL console "查询调试器": an administrator runs one statement at a
// time against the working database and sees a query's rows in a grid.

#include "platform/db.h"
#include "platform/filewriter.h"

#include <QDialog>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace plat {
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
    // Opens the console's own connection to the working database; it is
    // closed with the window, and with it whatever a statement did to it.
    explicit TSqlDebugFrm(QWidget* parent = nullptr);
    ~TSqlDebugFrm() override;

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

    // Writes the grid as a spreadsheet file, each cell with its whole
    // text; plat::FileError when it cannot be written.
    void ExportGrid(const QString& file) const;
    // The whole text of a grid cell (the grid shows long ones cut).
    QString CellText(int col, int row) const;

    // A statement running longer than this, or waiting this long for
    // another workstation's lock, shows its progress window with "取消".
    int ProgressAfterMs = 1000;
    // How long a statement waits for another workstation's lock.
    int BusyTimeoutMs = plat::Database::kBusyTimeoutMs;
    // Rows of a result kept for the grid; the rest are counted.
    static constexpr int kMaxRows = 100000;
    // Bytes of a result kept for the grid (texts as held, long cells' cut
    // copies included); the statement stops there.
    static constexpr qint64 kMaxResultBytes = qint64(256) << 20;
    // The largest value a statement may build or read.
    static constexpr int kMaxValueBytes = 64 << 20;
    // Characters of a cell the grid shows; the rest is cut, marked "…".
    static constexpr int kShownChars = 500;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool handleKey(QKeyEvent* e);
    // The statement to run, after the checks every run makes; empty when
    // it must not run.
    QString checkedStatement(bool forQuery);
    // Shows the rows (kept whole for copy and export) with long cells cut.
    void showRows(const QStringList& columns, std::vector<QStringList>&& data);
    enum class Outcome { Done, Stopped, TooBig };
    // Logs and runs the checked statement: with `columns`, as a query whose columns
    // and rows are handed over as read; without, as a statement. Stopped
    // when "取消" (also while waiting for a lock) or stopReading_ stopped it;
    // TooBig when a value was larger than allowed, which is then shown.
    // `run`, when given, is run with `params` in its place (the log names
    // the statement as typed).
    Outcome runStatement(const QString& sql, const std::function<void(const plat::Cursor&)>& columns,
                         const std::function<void(const plat::Cursor&)>& row, const QString& run = QString(),
                         const plat::Params& params = {});
    std::unique_ptr<plat::Database> con_;
    std::vector<QStringList> result_; // the shown rows, whole
    qint64 rowsRead_ = 0;
    bool stopReading_ = false;
    // The file the checked VACUUM INTO writes: not there before, so a run
    // that fails leaves none. The copy is written into a side file of the
    // console's own and put at the name only while nothing is there.
    std::unique_ptr<plat::SideFile> copySide_;
};

// Opens the console when the operator is an administrator; otherwise shows
// the refusal and returns false.
bool ShowSqlConsole(QWidget* parent);

// Sizes every column of the grid to its title and cells, up to maxWidth.
void FitGridColumns(plat::StringGrid* sg, int maxWidth = 360);
