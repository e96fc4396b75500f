#pragma once
// The bill-row lists and ledgers: one grid row per bill or journal line,
// the bill's id, type and red mark in hidden cells, a red filter, red rows,
// a notice on an empty result, opening the bill, running balances computed
// back from the live balance, totals, column widths, printing and help. A
// window states its list in a BillRowListDesc and overrides only what
// differs; TBillRowListFrm does the rest.

#include "platform/db.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

// How a column shows its result field.
// An amount as the books hold it, a whole number of units of 0.0001: its
// nearest unit in plain digits, never an exponent ("0" for 4e-15,
// "-12345678904.5633").
QString UnitAmountText(double v);

enum class ListFormat {
    Text,     // the field's text (numbers in the general format)
    Date,     // the first ten characters, "YYYY-MM-DD"
    BillType, // the bill type's name
    Amount,   // FormatAmount of the number
    Price,    // FormatPrice of the number
    Number,   // the number in the general format, never "-0"
    Money,    // an amount of money in the general format, rounded to cents (MoneyText)
    NumberOrBlank, // as Number; a NULL field is a blank cell
};

using CellText = std::function<QString(const plat::Row&)>;

struct ListColumn {
    QString title;
    QString field;  // result column; empty: a blank cell unless text is set
    int width = -1; // design width; -1 the grid's default, 0 hidden
    ListFormat format = ListFormat::Text;
    bool cost = false; // a cell with text reads "*" while costs are hidden
    CellText text;     // overrides field and format

    ListColumn() = default;
    // Title and field as UTF-8.
    ListColumn(const char* title, const char* field, int width = -1, ListFormat format = ListFormat::Text,
               bool cost = false);
    ListColumn(const char* title, CellText text, int width = -1, bool cost = false);
};

// A running balance. The opening is the live balance less every journal
// row from the begin date on (later ones and those of red bills too), so
// the red filter never changes it; each listed row then adds its movement.
struct RunningBalance {
    int column = -1; // the balance after each row
    QString move;    // result field: the row's signed movement
    std::function<plat::Sql()> live; // a statement of one value: the balance now
    QString journal;                 // the journal table
    QString journalField;            // its movement column
    std::function<plat::Sql()> journalWhere; // its rows that the list covers, dates aside
    ListFormat format = ListFormat::Amount;
    bool cost = false;
    // Where a row's move is not its `move` field as it stands (a partner
    // row whose netting moves the balance otherwise): the move of a row,
    // from the whole row, and the balance at the begin date in place of
    // live less the journal since then (none: that). The opening is asked
    // first at every load.
    std::function<std::optional<plat::num::Decimal>()> opening = nullptr;
    std::function<plat::num::Decimal(const plat::Row&)> rowMove = nullptr;
};

// The sum of a journal's movement column over the rows the condition picks
// from the begin date on ("billdate", read as Database::rangeCondition has it).
plat::Sql JournalSumSince(const QString& journal, const QString& field, plat::Sql where, const QString& begin);

// What a load that finds no row leaves.
enum class EmptyResult {
    Cleared,         // the rows emptied (their number stays); the window stays
    Kept,            // the rows of the earlier load
    ClosedAtOpening, // as Cleared; at opening the window is not shown
};

enum class ListButtonRole { Own, Open, Print, Close };

struct ListButton {
    const char* name;
    const char* caption;
    ListButtonRole role = ListButtonRole::Own;
};

// A label of the first line: its caption (none when empty) and the named
// label with its design text.
struct ListLabel {
    const char* name;
    const char* caption; // UTF-8
    const char* text = "";
};

struct BillRowListDesc {
    QString caption; // window title; empty: the window sets it
    QSize size{900, 600};

    // The statement: "<select> where <where> [and red filter] <orderBy>".
    std::function<plat::Sql()> select; // "select ... from ..."
    std::function<plat::Sql()> where;  // the conditions, values bound
    QString orderBy;

    // Grid columns 1.. (column 0 is the row number "序号"); colCount counts
    // every grid column, columns not listed stay blank.
    std::vector<ListColumn> columns;
    int colCount = 0;
    int numberWidth = -1;
    int hideFrom = -1; // columns from here on get width 0 after the stored widths
    // Hidden cells of each row, possibly beyond colCount (-1: none), from
    // the result fields billid, billtype and redword.
    int idCol = -1;
    int typeCol = -1;
    int redCol = -1;

    // Red filter: item 1 adds redFilter to the conditions; no items, no filter.
    QStringList redItems;
    QString redCaption = QStringLiteral("过滤红冲:  ");
    QString redFilter = QStringLiteral("i.redword=0");
    bool redRows = true; // rows whose red mark is "1" in red, the others black
    bool redNumber = false; // their row number in red too

    QString emptyNotice; // caption "提示"; empty: nothing is said
    EmptyResult empty = EmptyResult::Cleared;

    bool enterOpens = false; // Enter in the grid opens like a double-click
    bool sortable = false;   // a title click sorts the listed rows

    std::vector<RunningBalance> balances;
    // The label of the first balance's opening, on the line of the dates.
    const char* openingName = nullptr;
    QString openingCaption;

    // The list's date range (begin, end); without it the list has none.
    std::function<std::pair<QString, QString>()> dates;

    std::vector<int> totalColumns; // a last row "合计" with their sums, printed as the report's total row
    // Panels: caption and the sum of a column (-1: the caption alone).
    std::vector<std::pair<QString, int>> statusTotals;

    // Layout: the labels, the dates, the red filter and the buttons on one
    // line; with twoLines the dates, the opening and the buttons below.
    std::vector<ListLabel> labels;
    bool twoLines = false;
    std::vector<ListButton> buttons;

    QString widthKey;
    bool saveWidths = true;
    QString printKey;
    // Header pairs: the name and the trimmed text of the named label
    // (nullptr: the window caption).
    std::vector<std::pair<QString, const char*>> printPairs;
    QString helpTopic;   // F1
    bool loadOnShow = false; // FormShow when the window shows
};

class TBillRowListFrm : public QDialog {
    Q_OBJECT

public:
    ~TBillRowListFrm() override;

    plat::StringGrid* sg = nullptr;
    QLabel* LabDate = nullptr;
    QComboBox* CbSearchType = nullptr; // the red filter; none without items

    const BillRowListDesc& Desc() const { return desc_; }

    // Titles, widths, the date label, Opening() and the list; true when rows
    // were listed.
    bool FormShow();
    // The statement LoadList runs under the red filter.
    plat::Sql Statement() const;
    // Runs the statement and fills the grid; returns the rows listed.
    int LoadList();
    // Opens the current row's bill read-only; nothing without a bill id.
    void ShowBill();
    void PrintClick();

    // The rows of the last load that found any.
    int billRows() const { return billRows_; }
    void selectRow(int row);
    // A cell of the current row; empty outside the listed rows.
    QString currentCell(int col) const;
    QString RowBillId(int row) const;
    QString RowBillType(int row) const;
    double openingBalance(size_t i) const { return i < openings_.size() ? openings_[i] : 0.0; }

    QPushButton* button(const char* name) const;
    QLabel* label(const char* name) const;

    // "查询时间：<begin> 至 <end>" and six blanks, of the list's dates.
    QString DatesText() const;
    // The list's date range.
    std::pair<QString, QString> Dates() const;

protected:
    TBillRowListFrm(QWidget* parent, BillRowListDesc desc);

    // At FormShow after the titles and widths: what the window's state
    // decides (titles, labels, caption); false lists nothing.
    virtual bool Opening() { return true; }
    // Double-click, Enter (where it opens) and the open button.
    virtual void OpenCurrent() { ShowBill(); }
    // A change of the red filter.
    virtual void FilterChanged() { LoadList(); }
    // After every load.
    virtual void Loaded() { }
    virtual bool CostsHidden() const;
    virtual QString PrintKey() const { return desc_.printKey; } // empty: nothing is printed
    virtual std::vector<std::pair<QString, QString>> PrintPairs() const;

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void computeOpenings();
    // field: the position of c's field in the row, -1 to read it by name.
    void clearRows();
    void writeTotals();
    // Columns that may hold numbers alone (shown, not titled as codes).
    std::vector<char> numberCandidates() const;
    // Columns that stand right whatever they hold.
    std::vector<char> fixedNumberColumns() const;
    // numberCols: the columns whose listed cells are all numbers.
    void alignNumbers(const std::vector<char>& numberCols);

    BillRowListDesc desc_;
    QLabel* openingLabel_ = nullptr;
    std::vector<QLabel*> status_;
    std::vector<double> openings_;
    int billRows_ = 0;
    // Per list column, the exact sum of its figures as loaded.
    std::vector<plat::num::DecimalSum> sums_;
    plat::SortToggle sort_;
};

// Lists at opening, then shows the window modally, unless the load failed
// or found nothing in a list that then closes.
void ShowBillRowList(TBillRowListFrm& f);
