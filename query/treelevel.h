#pragma once
// The tree-level query windows: one level of a catalogue tree at a time,
// each row carrying the figures of its whole subtree, with drill-in, going
// up, the sort/filter combo, totals, colours, printing and column widths.
// A window states its tree, its facts, its columns and its keys in a
// TreeLevelDesc; the engine does the rest.

#include "common/treenav.h"
#include "platform/db.h"
#include "platform/form.h"
#include "platform/numbers.h"
#include "platform/sqlfrag.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
class LongestTexts;
}

// How a display column shows its result field.
enum class TreeFormat {
    Text,   // the field's text
    Number, // the field's number in the general format
    Price,  // FormatPrice
    Amount, // FormatAmount
};

struct TreeColumn {
    QString title;
    QString field; // result column; empty: the cell stays blank
    int width = 80;
    TreeFormat format = TreeFormat::Text;
    bool cost = false; // "*" without the right to see costs
    // An amount of money: its figures and sums rounded to cents before they
    // are written (quantities and rates keep their digits).
    bool money = false;
};

// A figure summed over the facts of a subtree: its result name and the
// aggregate over the fact rows ("decsum(qty)").
struct TreeFigure {
    QString name;
    QString aggregate;
};

// What a flat leaf list (combo items 1 and up) holds, over the whole tree.
enum class TreeLeaves {
    NonZero,      // leaves whose tested figures are not all 0
    Zero,         // leaves whose tested figures are all 0, those without facts too
    WithFacts,    // leaves with at least one fact row
    WithoutFacts, // leaves without any fact row
};

// What Enter on the grid or "下层&O" does with the current row.
enum class TreeOpen {
    Nothing,
    Folder, // a folder opens; a leaf does nothing
    Row,    // as a double-click: a folder opens, a leaf runs the leaf action
};

// Esc: up a level, closing the window at the top level (CurParId the
// root); close at once; or by the first row: close when its parent code is
// the root, otherwise "上层&U" (which does nothing on an empty level), and
// Esc reaching the window rather than the grid is "上层&U".
enum class TreeEsc { Up, Close, FirstRowUp };

struct TreeLevelDesc {
    // The tree: a catalogue table with typeid, parid, soncount, sonsum and
    // deleted; the kind letter of GetTypePath ("p", "b", "e", "k").
    QString treeTable;
    QString kindLetter;
    // Further columns of the tree table the display columns read.
    QStringList treeFields;

    // The facts: fact rows come from factFrom (a table or a join written by
    // the window), each belongs to the leaf whose code is in factKey (a
    // plain column name); factWhere, asked at every load, restricts them
    // (the window's filter). A level groups the facts by the first
    // characters of factKey, one group per child of the node, and joins the
    // groups to the children; the node's subtree is a range on factKey.
    QString factFrom;
    QString factKey;
    std::function<plat::Sql()> factWhere;
    std::vector<TreeFigure> figures; // 0 for a subtree without facts
    // Summing in two steps (tree levels only): the fact rows are first
    // summed per child and per the values of factGroups (each an expression
    // of the fact row, values bound, under its name; a text, a whole number
    // or NULL), each of factSums (an expression of the fact row, summed
    // exactly as decsum sums) under its name; the figures then sum those few
    // rows. A pivot of a handful of kinds costs one sum per fact row instead
    // of one per figure.
    struct Group {
        QString name;
        std::function<plat::Sql()> value;
    };
    std::vector<Group> factGroups;
    std::vector<TreeFigure> factSums;
    // Values computed once per summed group (each an expression over the
    // names of factGroups, values bound), read by the figures as the groups
    // are: a value the fact rows would compute one by one is computed for
    // the few groups instead.
    std::vector<Group> groupValues;
    // Further sources, each summed on its own per child and joined beside
    // the first under the alias s1, s2, ...; their figures are figures of
    // the level as the first source's are (tree levels only).
    struct Source {
        QString from;
        QString key;
        std::function<plat::Sql()> where;
        std::vector<TreeFigure> figures;
        // When given, the rows are first summed per child in one pass, as
        // factSums are, and the figures sum those rows.
        std::vector<TreeFigure> sums;
    };
    std::vector<Source> moreFacts;
    // Figures computed from the summed ones in the outer statement, each an
    // expression over s.<figure name> (null when the subtree has no facts).
    std::vector<std::pair<QString, QString>> derived;
    // In the leaf lists of fact rows (leafPerFact): derived figures read
    // from the fact row s itself, by name, in place of those above.
    std::vector<std::pair<QString, QString>> factDerived;

    // The sort/filter combo: item 0 is the tree mode; items 1 and up list
    // the leaves of the whole tree, one kind per item, in code order. A leaf
    // is a live row without live children (sonsum 0), or with
    // leafBySoncount one that never had a child (soncount 0).
    QStringList sortItems;
    std::vector<TreeLeaves> leafItems = {TreeLeaves::NonZero, TreeLeaves::Zero};
    bool leafBySoncount = false;
    // The figures NonZero and Zero test; empty: the first figure. One shown
    // in a money column is tested at the amount unit.
    QStringList leafFigures;
    // What a fact row must also meet to count for WithFacts and
    // WithoutFacts; none: every fact row of the filter.
    std::function<plat::Sql()> leafFactWhere;
    // One row per fact row instead of one per leaf: each leaf joined with
    // each of its fact rows (or with none), the figures read from the
    // columns of their names in that row. factFrom is then a table.
    bool leafPerFact = false;

    // Display columns 1..n; the four bookkeeping columns follow them, in
    // the order of bookFields.
    std::vector<TreeColumn> columns;
    int numberWidth = 50; // column 0, "序号"
    QStringList bookFields = {QStringLiteral("typeid"), QStringLiteral("parid"), QStringLiteral("soncount"),
                              QStringLiteral("sonsum")};
    // Title rows: the column titles stand in the last; the window writes
    // any above it (group titles over several columns).
    int headerRows = 1;
    // A row is a folder (the mark "...↘", Enter opening it) when its sonsum
    // is not 0, or with folderBySoncount when its soncount is not 0.
    bool folderBySoncount = false;

    // Totals: the status bar (panels 1 and 2 each the label and the sum of a
    // column; panel 0 keeps its text) or a last row "合计" with the sums of
    // the listed columns. None when both are empty.
    QStringList statusTexts; // design texts of panels 0 to 2
    std::vector<std::pair<QString, int>> statusTotals;
    std::vector<int> totalRowColumns;
    // How the total row writes its sums: the general format, or FormatAmount.
    // A total row prints as the report's total row.
    TreeFormat totalFormat = TreeFormat::Number;
    // An empty level shows the total row alone, its sums 0, instead of
    // keeping the rows there were, blank.
    bool totalOnEmpty = false;

    // Font colour of the coloured columns by the text of quantityColumn in
    // their row (blue "0", red "-...", black otherwise); -1: no colours.
    int quantityColumn = -1;
    std::vector<int> colouredColumns;

    // The keys: Enter on the grid, "下层&O" and Esc; the right mouse button
    // is "上层&U". With upClosesAtTop, "上层&U" at the top level (row 1's
    // parent is the root, or there is no row) closes the window.
    TreeOpen enterKey = TreeOpen::Folder;
    TreeOpen downButton = TreeOpen::Folder;
    TreeEsc escKey = TreeEsc::Up;
    bool upClosesAtTop = false;
    // "上层&U" reads the parent code in the first data row, or with
    // upFromLastRow in the last one (the row before a total row); a parent
    // row that is gone shows "没有找见父值!", or with upMissingCloses
    // closes the window.
    bool upFromLastRow = false;
    bool upMissingCloses = false;

    QString widthKey;    // colconfig
    QString printKey;    // template key
    QString helpTopic;   // F1
    bool hasPath = true; // the path label

    // The grid column of the first bookkeeping column, and of one by name.
    int bookColumn() const { return int(columns.size()) + 1; }
    int bookColumn(const QString& field) const { return bookColumn() + int(bookFields.indexOf(field)); }
};

// A filter label of a tree-level window's top bar: blue text.
QLabel* NewFilterLabel(QWidget* parent, const char* name);
// A filter label's text, trimmed; empty for none.
QString FilterLabelText(const QLabel* label);

class TTreeLevelFrm : public plat::Form {
    Q_OBJECT

public:
    ~TTreeLevelFrm() override;

    QString CurParId = QStringLiteral("00000");

    plat::StringGrid* sg = nullptr;
    QComboBox* CbSortType = nullptr; // "过滤方法："
    QLabel* LblPath = nullptr;
    QLabel* stb[3] = {};
    QPushButton* btnPrint = nullptr; // "打印&P"
    QPushButton* btnUp = nullptr;    // "上层&U"
    QPushButton* btnDown = nullptr;  // "下层&O"
    QPushButton* btnClose = nullptr; // "关闭&X"

    const TreeLevelDesc& Desc() const { return desc_; }

    // Runs when the window shows: titles, widths and the top level.
    virtual void FormShow();
    // Fills the grid with the children of the node (or the leaf list of the
    // combo's item), sets CurParId and the path, selects row 1.
    void LoadLevel(const QString& node);
    // The statement LoadLevel runs for the node under the combo's item.
    virtual plat::Sql Statement(const QString& node) const;
    // Double-click: a folder opens, a leaf runs LeafAction.
    void DoubleClick();
    // "下层&O" and Enter on the grid, each by its rule.
    void LevelDown();
    void EnterPressed();
    // "上层&U" and the right mouse button.
    virtual void LevelUp();
    // Esc on the grid.
    virtual void EscapePressed();
    // A click on a column title.
    void SortBy(int col);
    // "打印&P"
    void Print();

    // Body rows begin below the title rows.
    int FirstRow() const { return desc_.headerRows; }
    // The exact sum of a figure column over the level's rows, as loaded:
    // what a total shows, rounded once.
    plat::num::DecimalSum ColumnTotal(int col) const;
    int CurrentRow() const;
    void SelectRow(int row);
    // The bookkeeping cells of a row.
    QString RowTypeId(int row) const;
    QString RowParId(int row) const;
    QString RowSonSum(int row) const;
    // Whether the row is a folder by the description's test.
    bool IsFolderRow(int row) const;

protected:
    // The window's top bar (filter labels) is topBar(); its own buttons go
    // into buttonBar() before finishButtons() adds print, up, down, close.
    TTreeLevelFrm(QWidget* parent, TreeLevelDesc desc);
    QHBoxLayout* topBar() const { return topBar_; }
    QHBoxLayout* buttonBar() const { return buttonBar_; }
    void finishButtons(bool withPrint = true);

    // A leaf row opened (double-click, and Enter or "下层&O" by their
    // rules); nothing by default.
    virtual void LeafAction() { }
    // After the rows and totals of a load are written (further cells of the
    // total row, for example); nothing by default.
    virtual void LevelLoaded() { }
    // The print header pairs.
    virtual std::vector<std::pair<QString, QString>> PrintPairs() const { return {}; }

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    plat::Sql levelStatement(const QString& node) const;
    plat::Sql leafStatement(TreeLeaves kind) const;
    // longest: offered every row's texts as they are made.
    std::vector<QStringList> readRows(const plat::Sql& sql, bool costs, plat::LongestTexts& longest);
    void open(TreeOpen rule);
    void totals(bool hasRows);
    void colour(int row);
    QString fieldList(const QString& alias) const;
    void checkDescription() const;

    TreeLevelDesc desc_;
    std::optional<TreeNavigator> nav_;
    QHBoxLayout* topBar_ = nullptr;
    QHBoxLayout* buttonBar_ = nullptr;
    int sortCol_ = -1;
    bool sortAscending_ = true;
    // Per grid column, the exact sum of the figures the level's rows show
    // rounded: the totals are these sums rounded once for display.
    std::map<int, plat::num::DecimalSum> sums_;
};
