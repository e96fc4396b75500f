/*
 * Shows one level of a code tree with figures summed from fact tables, all driven by a
 * TreeLevelDesc. Statement builds the SQL, either for the children of a node or for a flat list of
 * leaves; LoadLevel runs it through RunLongRead, and readRows formats the rows and gathers exact
 * column sums. Hidden columns at the end of the grid carry the tree codes, from which the
 * navigator finds the way up and down. CurParId remembers the level shown, so that a change of the
 * filter can reload it. finishButtons has to be called to fill the button bar.
 */
#include "query/treelevel.h"

#include "common/amounts.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/rights.h"
#include "masterdata/treegrid.h"
#include "platform/gridfit.h"
#include "platform/sqlsum.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"
#include "query/longread.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Alternate rows and the total row ($D7FFFF and $95FFFF, blue-green-red).
const QColor kBand(0xFF, 0xFF, 0xD7);
const QColor kTotalRow(0xFF, 0xFF, 0x95);

// A figure or sum of a column in a format: money rounded to cents first,
// any other figure as the books read it (older books' leftovers at the unit).
QString figureText(const TreeColumn& col, TreeFormat format, double v)
{
    if (!col.money) v = BookFigureValue(v);
    switch (format) {
    case TreeFormat::Price:
        return FormatPrice(v);
    case TreeFormat::Amount:
        return FormatAmount(col.money ? MoneyText(v) : plat::num::plainText(v));
    case TreeFormat::Text:
    case TreeFormat::Number:
        break;
    }
    return col.money ? MoneyText(v) : plat::num::plainText(v);
}

// An amount figure in the amount format with the digits of its text, or at
// its unit where older books left binary noise on it.
QString amountText(const QString& in, double v)
{
    // Both readings of the value are compared: when they agree, the digits of the text are kept. A
    // leftover such as 5.55e-17 reads as 0 in the books, so the two differ and the book figure is
    // formatted instead.
    const plat::num::Decimal read = BookFigure(v);
    return FormatAmount(read == BookDecimal(v) ? in : read.text());
}

// A column's total as its cells show their figures, from the exact sum of
// the figures, rounded once: money to cents first, an amount column to the
// amount decimals, any other sum whole.
QString totalText(const TreeColumn& col, TreeFormat format, const plat::num::DecimalSum& sum)
{
    // At least two decimals: a setting of 0, or no main window, gives max(2, 0) = 2, while a
    // setting of 4 keeps four. The trailing zeros then go.
    const QString money =
        col.money ? plat::num::trimZeros(sum.fixed(std::max(2, MainFrm ? MainFrm->totalDecimals() : 0))) : QString();
    switch (format) {
    case TreeFormat::Price:
        return FormatPrice(sum.text());
    case TreeFormat::Amount:
        return FormatAmount(col.money ? money : sum.text());
    case TreeFormat::Text:
    case TreeFormat::Number:
        break;
    }
    if (col.money) return money;
    // The status panels ask for the Number format; a column of amounts keeps its amount decimals
    // there all the same.
    return col.format == TreeFormat::Amount ? FormatAmount(sum.text()) : sum.text();
}

} // namespace

// Builds the window from the description in a fixed order: the navigator needs the grid, and
// checkDescription compares the finished grid with the description. Rows and titles come later, in
// FormShow.
TTreeLevelFrm::TTreeLevelFrm(QWidget* parent, TreeLevelDesc desc) : plat::Form(parent), desc_(std::move(desc))
{
    // With FirstRowUp the key goes straight to LevelUp, where upClosesAtTop decides whether the
    // top closes the window; the other rules are settled in EscapePressed.
    mapKey(Qt::Key_Escape, [this] {
        if (desc_.escKey == TreeEsc::FirstRowUp)
            LevelUp();
        else
            EscapePressed();
    });
    mapKey(Qt::Key_F1, [this] {
        if (!desc_.helpTopic.isEmpty()) ShowHelpTopic(desc_.helpTopic);
    });
    auto* v = new QVBoxLayout(this);
    topBar_ = new QHBoxLayout;
    if (!desc_.sortItems.isEmpty()) {
        topBar_->addWidget(new QLabel(QStringLiteral("过滤方法："), this));
        CbSortType = new QComboBox(this);
        CbSortType->setObjectName(QStringLiteral("CbSortType"));
        CbSortType->addItems(desc_.sortItems);
        topBar_->addWidget(CbSortType);
    }
    topBar_->addStretch();
    v->addLayout(topBar_);
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    LblPath->setVisible(desc_.hasPath);
    v->addWidget(LblPath);

    const int book = desc_.bookColumn();
    // Column 0 holds the row number, then come the display columns, then four bookkeeping columns.
    // With book 6, grid columns 1 to 5 show columns[0] to columns[4] and 6 to 9 carry the tree
    // fields, ten in all.
    sg = NewTreeGrid(this, book + 4, this);
    sg->setTotalRow(!desc_.totalRowColumns.empty());
    // The navigator is told where each tree field sits, as the order of bookFields is up to the
    // description.
    nav_.emplace(desc_.treeTable, desc_.kindLetter, sg,
                 TreeColumns{desc_.bookColumn(QStringLiteral("typeid")), desc_.bookColumn(QStringLiteral("parid")),
                             desc_.bookColumn(QStringLiteral("soncount")), desc_.bookColumn(QStringLiteral("sonsum"))});
    sg->setFixedRows(desc_.headerRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setAlternatingRowColors(true);
    QPalette pal = sg->palette();
    pal.setColor(QPalette::AlternateBase, kBand);
    sg->setPalette(pal);
    sg->setColWidth(0, desc_.numberWidth);
    for (int c = 1; c < book; ++c) {
        const TreeColumn& col = desc_.columns[size_t(c - 1)];
        sg->setColWidth(c, col.width);
        if (col.format != TreeFormat::Text) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Width 0 hides the bookkeeping columns. They cannot be dropped, since navigation and folder
    // marks read their cells.
    for (int c = book; c < book + 4; ++c)
        sg->setColWidth(c, 0);
    if (!desc_.widthKey.isEmpty()) setWidthKey(sg, desc_.widthKey);
    v->addWidget(sg, 1);
    // Only now does the grid have the column count the check compares.
    checkDescription();

    auto* bar = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        // All three labels are made even without status texts, only hidden then, so totals can
        // write to them without a test.
        stb[i] = new QLabel(i < desc_.statusTexts.size() ? desc_.statusTexts[i] : QString(), this);
        stb[i]->setObjectName(QStringLiteral("stb%1").arg(i));
        stb[i]->setAlignment(Qt::AlignCenter);
        stb[i]->setVisible(!desc_.statusTexts.isEmpty());
        bar->addWidget(stb[i], 1);
    }
    v->addLayout(bar);
    buttonBar_ = new QHBoxLayout;
    v->addLayout(buttonBar_);

    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { DoubleClick(); }); });
    connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) { SortBy(col); });
    if (CbSortType)
        connect(CbSortType, &QComboBox::currentIndexChanged, this,
                [this](int) { RunGuarded([this] { LoadLevel(CurParId); }); });
    resize(960, 560);
}

TTreeLevelFrm::~TTreeLevelFrm() = default;

// Kept apart from the constructor so that the caller decides about printing and can put buttons of
// its own before or after these. btnPrint is made only with withPrint.
void TTreeLevelFrm::finishButtons(bool withPrint)
{
    if (withPrint) {
        btnPrint = plat::addButton(this, buttonBar_, "btnPrint", "打印&P");
        connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { Print(); }));
    }
    btnUp = plat::addButton(this, buttonBar_, "btnUp", "上层&U");
    btnDown = plat::addButton(this, buttonBar_, "btnDown", "下层&O");
    btnClose = plat::addButton(this, buttonBar_, "btnClose", "关闭&X");
    buttonBar_->addStretch();
    connect(btnUp, &QPushButton::clicked, this, Guarded([this] { LevelUp(); }));
    connect(btnDown, &QPushButton::clicked, this, Guarded([this] { LevelDown(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TTreeLevelFrm::FormShow()
{
    const int book = desc_.bookColumn();
    // The column titles go into the last title row: with two header rows that is row 1, and row 0
    // is left for headings above them.
    const int titles = desc_.headerRows - 1;
    sg->setCell(0, 0, QStringLiteral("序号"));
    for (int c = 1; c < book; ++c)
        sg->setCell(c, titles, desc_.columns[size_t(c - 1)].title);
    for (int i = 0; i < 4; ++i)
        sg->setCell(book + i, titles, desc_.bookFields[i]);
    loadWidths();
    LoadLevel(TreeNavigator::kRoot);
    sg->setFocus();
}

// Checks the description against the assumptions of the statements and the grid code. These are Qt
// assertions, which vanish in builds that switch them off, so a new description has to be tried in
// a debug build.
void TTreeLevelFrm::checkDescription() const
{
    const TreeLevelDesc& d = desc_;
    const int book = d.bookColumn();
    // These names are pasted into the SQL text, not bound. The fact key may have no dot because
    // leafStatement puts its own alias in front of it.
    Q_ASSERT_X(plat::isIdentifier(d.treeTable) && plat::isIdentifier(d.factKey) && !d.factKey.contains(u'.'),
               "TreeLevelDesc", "tree table and fact key are plain names");
    Q_ASSERT_X(sg->colCount() == book + 4, "TreeLevelDesc", "the bookkeeping columns close the grid");
    QStringList figures;
    QStringList fields = {QStringLiteral("typeid"), QStringLiteral("parid"), QStringLiteral("soncount"),
                          QStringLiteral("sonsum")};
    Q_ASSERT_X(d.bookFields.size() == 4, "TreeLevelDesc", "four bookkeeping columns");
    for (const QString& f : fields)
        Q_ASSERT_X(d.bookFields.contains(f), "TreeLevelDesc", "each tree field a bookkeeping column");
    Q_ASSERT_X(d.headerRows >= 1, "TreeLevelDesc", "a title row");
    // leafStatement reads the one fact source with plain aggregates and knows neither groups nor
    // further sources, so such descriptions may not offer leaf lists.
    Q_ASSERT_X((d.factGroups.empty() && d.moreFacts.empty()) || d.sortItems.isEmpty(), "TreeLevelDesc",
               "two-step sums and further sources on tree levels only");
    Q_ASSERT_X(d.factGroups.empty() == d.factSums.empty(), "TreeLevelDesc", "groups and their sums together");
    Q_ASSERT_X(d.groupValues.empty() || !d.factGroups.empty(), "TreeLevelDesc", "values of groups with groups");
    fields += d.treeFields;
    for (const TreeFigure& f : d.figures) {
        Q_ASSERT_X(!f.name.isEmpty() && !f.aggregate.isEmpty(), "TreeLevelDesc", "a figure has a name and a sum");
        figures << f.name;
    }
    for (const TreeLevelDesc::Source& src : d.moreFacts) {
        Q_ASSERT_X(plat::isIdentifier(src.key) && !src.key.contains(u'.'), "TreeLevelDesc", "a plain fact key");
        for (const TreeFigure& f : src.figures)
            figures << f.name;
    }
    fields += figures;
    for (const auto& [name, expr] : d.derived)
        fields << name;
    // An empty field is allowed: readRows skips the column and leaves its cells blank.
    for (const TreeColumn& c : d.columns)
        Q_ASSERT_X(c.field.isEmpty() || fields.contains(c.field), "TreeLevelDesc",
                   qPrintable(QStringLiteral("column field %1 is no tree field or figure").arg(c.field)));
    auto display = [book](int c) { return c >= 1 && c < book; };
    Q_ASSERT_X(d.statusTotals.size() <= 2, "TreeLevelDesc", "two status panels");
    for (const auto& [label, col] : d.statusTotals)
        Q_ASSERT_X(display(col), "TreeLevelDesc", "status total of a display column");
    for (int col : d.totalRowColumns)
        Q_ASSERT_X(display(col), "TreeLevelDesc", "total row column is a display column");
    // -1 stands for no quantity column, and colour then does nothing.
    Q_ASSERT_X(d.quantityColumn == -1 || display(d.quantityColumn), "TreeLevelDesc", "quantity column");
    for (int col : d.colouredColumns)
        Q_ASSERT_X(display(col), "TreeLevelDesc", "coloured column is a display column");
    // Item 0 is the tree level itself and item n uses leafItems[n-1], so three combo items need
    // two leaf lists.
    Q_ASSERT_X(d.sortItems.isEmpty() || d.sortItems.size() == qsizetype(d.leafItems.size()) + 1, "TreeLevelDesc",
               "one leaf list per combo item after the first");
    for (const QString& f : d.leafFigures)
        Q_ASSERT_X(figures.contains(f), "TreeLevelDesc", "a tested figure is a figure");
    // The table is joined directly under the alias s, which a longer from clause with joins would
    // not allow.
    Q_ASSERT_X(!d.leafPerFact || plat::isIdentifier(d.factFrom), "TreeLevelDesc",
               "leaf lists of fact rows read a table");
}

// For the alias a this gives "a.typeid, a.parid, a.soncount, a.sonsum" followed by the
// description's own tree fields, each with the same prefix.
QString TTreeLevelFrm::fieldList(const QString& alias) const
{
    QStringList out;
    for (const char* f : {"typeid", "parid", "soncount", "sonsum"})
        out << alias + QLatin1Char('.') + QLatin1String(f);
    for (const QString& f : desc_.treeFields)
        out << alias + QLatin1Char('.') + f;
    return out.join(QStringLiteral(", "));
}

// Without a combo, or with its first item chosen, the children of the node are listed. The later
// items list leaves of the whole tree, and the node plays no part.
plat::Sql TTreeLevelFrm::Statement(const QString& node) const
{
    const int item = CbSortType ? CbSortType->currentIndex() : 0;
    if (item <= 0) return levelStatement(node);
    Q_ASSERT(size_t(item) <= desc_.leafItems.size());
    return leafStatement(desc_.leafItems[size_t(item - 1)]);
}

// The children are the left side of the joins and each fact source is summed to one row per child
// before it is joined. Joining raw facts of several sources would multiply their rows and inflate
// the sums.
plat::Sql TTreeLevelFrm::levelStatement(const QString& node) const
{
    // Facts summed per child of the node: every child's code has the same
    // length, and the facts of its subtree begin with it.
    const int len = TreeNavigator::childLength(node);
    auto aggregates = [](const std::vector<TreeFigure>& figures) {
        QStringList out;
        for (const TreeFigure& f : figures)
            out << f.aggregate + QStringLiteral(" as ") + f.name;
        return out;
    };
    // One source summed per child: "(select k, figures ...) alias". With
    // sums, the rows are first hashed per child and per group in one pass
    // (decsumgroups), not sorted: a year's journal is a million rows in a
    // few hundred groups.
    auto summed = [&](const QString& from, const QString& key, const std::function<plat::Sql()>& filter,
                      const std::vector<TreeFigure>& figures, const std::vector<TreeLevelDesc::Group>& groups,
                      const std::vector<TreeFigure>& sums, const std::vector<TreeLevelDesc::Group>& values) {
        // Without a first-step sum one plain grouping per child is enough, and the navigator
        // supplies it.
        if (sums.empty())
            return plat::Sql(QStringLiteral("("))
                .append(TreeNavigator::childSums(node, {from, key, filter ? filter() : plat::Sql(),
                                                        aggregates(figures), {}}))
                .append(QStringLiteral(")"));
        plat::Sql where;
        // Below the root every code is wanted, so only a deeper node limits the facts to its
        // subtree.
        if (node != TreeNavigator::kRoot) where = plat::Sql::subtree(key, node);
        if (filter) where.andWhere(filter());
        QStringList columns = {QStringLiteral("json_extract(j.value,'$[0]') as k")};
        // Positions in a group's JSON array: the child code at 0, then the groups, then the sums.
        // With two groups and three sums the groups are read at 1 and 2, the sums at 3, 4 and 5.
        int at = 1;
        for (const TreeLevelDesc::Group& g : groups)
            columns << QStringLiteral("json_extract(j.value,'$[%1]') as %2").arg(at++).arg(g.name);
        // decsum(sum, 0): each sum as decsum returned it, a REAL or a whole number.
        for (const TreeFigure& f : sums)
            columns << QStringLiteral("decsum(json_extract(j.value,'$[%1]'), 0) as %2").arg(at++).arg(f.name);
        // The groups' rows are worked out once, materialized: flattened into
        // the sums, each figure would read its group's JSON again.
        plat::Sql sql(QStringLiteral("(with g as materialized (select "));
        // Values of groups need one more select around the group rows, since they are worked out
        // from the named group columns, which exist only outside the select that names them.
        if (!values.empty()) {
            sql.append(QStringLiteral("g0.*"));
            for (const TreeLevelDesc::Group& v : values) {
                sql.append(QStringLiteral(", "));
                sql.append(v.value());
                sql.append(QStringLiteral(" as ") + v.name);
            }
            sql.append(QStringLiteral(" from (select "));
        }
        // The function is told how many leading arguments form the key: the child code and the
        // groups, so 3 for two groups. The arguments that follow must keep the order in which the
        // columns above read them back.
        sql.append(columns.join(QStringLiteral(", ")) +
                       QStringLiteral(" from json_each((select %1(%2, substr(")
                           .arg(QLatin1String(plat::kDecimalGroupsName))
                           .arg(groups.size() + 1) +
                       key + QStringLiteral(",1,?)"),
                   {len});
        // Groups first, sums after them, matching the array positions above.
        for (const TreeLevelDesc::Group& g : groups) {
            sql.append(QStringLiteral(", "));
            sql.append(g.value());
        }
        for (const TreeFigure& f : sums)
            sql.append(QStringLiteral(", ") + f.aggregate);
        sql.append(QStringLiteral(") from ") + from);
        if (!where.isEmpty()) sql.append(QStringLiteral(" where ")).append(where);
        // Closes the inner select, json_each and the materialized block. With group values there
        // is one more select to close, named g0.
        sql.append(values.empty() ? QStringLiteral(")) j)") : QStringLiteral(")) j) g0)"));
        // The second step: the figures' aggregates run over the few group rows and leave one row
        // per child.
        sql.append(QStringLiteral(" select k, ") + aggregates(figures).join(QStringLiteral(", ")) +
                   QStringLiteral(" from g group by k)"));
        return sql;
    };
    // A child without facts finds no partner in the left join; coalesce turns its null figures
    // into 0.
    QStringList outer;
    for (const TreeFigure& f : desc_.figures)
        outer << QStringLiteral("coalesce(s.%1,0) as %1").arg(f.name);
    // The first source is joined as s, the further ones as s1, s2 and so on. The joins below count
    // the same way, and both loops must agree.
    for (size_t i = 0; i < desc_.moreFacts.size(); ++i)
        for (const TreeFigure& f : desc_.moreFacts[i].figures)
            outer << QStringLiteral("coalesce(s%1.%2,0) as %2").arg(i + 1).arg(f.name);
    // Derived figures are expressions of the outer select, so they can refer to the joined sources
    // by those aliases.
    for (const auto& [name, expr] : desc_.derived)
        outer << expr + QStringLiteral(" as ") + name;
    plat::Sql sql(QStringLiteral("select ") + fieldList(QStringLiteral("a")) + QStringLiteral(", ") +
                  outer.join(QStringLiteral(", ")) + QStringLiteral(" from ") + desc_.treeTable +
                  QStringLiteral(" a left join "));
    sql.append(summed(desc_.factFrom, desc_.factKey, desc_.factWhere, desc_.figures, desc_.factGroups, desc_.factSums,
                      desc_.groupValues));
    sql.append(QStringLiteral(" s on s.k=a.typeid"));
    for (size_t i = 0; i < desc_.moreFacts.size(); ++i) {
        const TreeLevelDesc::Source& src = desc_.moreFacts[i];
        sql.append(QStringLiteral(" left join "));
        sql.append(summed(src.from, src.key, src.where, src.figures, {}, src.sums, {}));
        sql.append(QStringLiteral(" s%1 on s%1.k=a.typeid").arg(i + 1));
    }
    // The node's children through the parent index, then sorted: a level
    // holds few rows, where reading them in code order scans the whole tree.
    sql.append(QStringLiteral(" where a.parid=? and a.deleted=0 order by +a.typeid"), {node});
    return sql;
}

// Lists the leaves of the whole tree in code order, with their figures, and keeps those that match
// the kind. The figures come either from the single fact rows or from one sum per leaf, depending
// on leafPerFact.
plat::Sql TTreeLevelFrm::leafStatement(TreeLeaves kind) const
{
    const TreeLevelDesc& d = desc_;
    const plat::Sql where = d.factWhere ? d.factWhere() : plat::Sql();
    QStringList outer;
    for (const TreeFigure& f : d.figures)
        outer << QStringLiteral("coalesce(s.%1,0) as %1").arg(f.name);
    for (const auto& [name, expr] : d.derived) {
        QString e = expr;
        // With single fact rows s holds raw columns and no sums, so a derived figure may have its
        // own expression in factDerived; one without keeps the common expression.
        if (d.leafPerFact)
            for (const auto& [own, ownExpr] : d.factDerived)
                if (own == name) e = ownExpr;
        outer << e + QStringLiteral(" as ") + name;
    }
    plat::Sql sql(QStringLiteral("select ") + fieldList(QStringLiteral("a")) + QStringLiteral(", ") +
                  outer.join(QStringLiteral(", ")) + QStringLiteral(" from ") + d.treeTable + QStringLiteral(" a"));
    // A leaf with three fact rows is listed three times, one without facts once with figures of 0.
    if (d.leafPerFact) {
        // Each fact row of the leaf as it is.
        sql.append(QStringLiteral(" left join ") + d.factFrom + QStringLiteral(" s on s.") + d.factKey +
                   QStringLiteral("=a.typeid"));
        // The filter belongs to the join condition. In the where clause it would drop the leaves
        // without a matching fact, which the lists of zero figures and missing facts need.
        if (!where.isEmpty()) sql.append(QStringLiteral(" and (")).append(where).append(QStringLiteral(")"));
    } else {
        QStringList aggregates;
        for (const TreeFigure& f : d.figures)
            aggregates << f.aggregate + QStringLiteral(" as ") + f.name;
        sql.append(QStringLiteral(" left join (select ") + d.factKey + QStringLiteral(" as k, ") +
                   aggregates.join(QStringLiteral(", ")) + QStringLiteral(" from ") + d.factFrom);
        if (!where.isEmpty()) sql.append(QStringLiteral(" where ")).append(where);
        sql.append(QStringLiteral(" group by ") + d.factKey + QStringLiteral(") s on s.k=a.typeid"));
    }
    // The text ends in "and", so each kind below has to add a condition. The root 00000 is left
    // out even when it counts as having no children.
    sql.append(QStringLiteral(" where a.deleted=0 and a.") +
               (d.leafBySoncount ? QStringLiteral("soncount") : QStringLiteral("sonsum")) +
               QStringLiteral("=0 and a.typeid<>'00000' and "));
    QStringList tested = d.leafFigures;
    // Without named figures the first one decides.
    if (tested.isEmpty() && !d.figures.empty()) tested << d.figures.front().name;
    QStringList test;
    switch (kind) {
    case TreeLeaves::NonZero:
    case TreeLeaves::Zero: {
        // Zero asks that all tested figures are 0, NonZero that at least one is not. With the
        // figures 0 and 5 the first test fails and the second holds, so a row falls into one of
        // the two lists.
        const bool zero = kind == TreeLeaves::Zero;
        for (const QString& f : tested) {
            // A money figure counts at its unit, any other as the books read
            // it: a stored balance or quantity of older books' 5.55e-17 is 0.
            const bool money = std::any_of(d.columns.begin(), d.columns.end(),
                                           [&f](const TreeColumn& c) { return c.money && c.field == f; });
            const QString figure = QStringLiteral("coalesce(s.%1,0)").arg(f);
            test << (money ? AmountSql(figure) + (zero ? QStringLiteral("=0") : QStringLiteral("<>0"))
                           : FigureZeroSql(figure, zero));
        }
        // With nothing to test all figures count as zero: the Zero list keeps every leaf and the
        // NonZero list none.
        sql.append(test.isEmpty() ? (zero ? QStringLiteral("1") : QStringLiteral("0"))
                                  : QStringLiteral("(") +
                           test.join(zero ? QStringLiteral(" and ") : QStringLiteral(" or ")) + QStringLiteral(")"));
        break;
    }
    // These kinds ask for fact rows, not for figures: a leaf whose facts add up to 0 still counts
    // as one with facts.
    case TreeLeaves::WithFacts:
    case TreeLeaves::WithoutFacts: {
        // "not exists", never "not in": a null code must not hide every leaf.
        sql.append((kind == TreeLeaves::WithoutFacts ? QStringLiteral("not ") : QString()) +
                   QStringLiteral("exists (select 1 from ") + d.factFrom + QStringLiteral(" where ") + d.factKey +
                   QStringLiteral("=a.typeid"));
        if (!where.isEmpty()) sql.append(QStringLiteral(" and (")).append(where).append(QStringLiteral(")"));
        // This extra condition narrows only the question whether facts exist; the figures joined
        // above do not follow it.
        if (d.leafFactWhere) {
            const plat::Sql also = d.leafFactWhere();
            if (!also.isEmpty()) sql.append(QStringLiteral(" and (")).append(also).append(QStringLiteral(")"));
        }
        sql.append(QStringLiteral(")"));
        break;
    }
    }
    sql.append(QStringLiteral(" order by a.typeid"));
    return sql;
}

namespace {

// Begins a bulk change of the grid and ends it however the block is left.
struct GridUpdate {
    explicit GridUpdate(plat::StringGrid* g) : sg(g) { sg->beginUpdate(); }
    ~GridUpdate() { sg->endUpdate(); }
    plat::StringGrid* sg;
};

} // namespace

// Reads a level and replaces the grid's rows with it: the statement is built, the old rows go, the
// new ones are read on the read's thread, and then rows, colours, totals and widths are set in one
// bulk change. The current level, the path and the selection move only after a read that ran to
// its end.
void TTreeLevelFrm::LoadLevel(const QString& node)
{
    const int item = CbSortType ? CbSortType->currentIndex() : 0;
    const plat::Sql sql = Statement(node);
    const bool totalRow = !desc_.totalRowColumns.empty();
    // Asked once before the read and handed in, as the read must not touch windows.
    const bool costs = HasRight(RightLookCost);
    // Remembered before the rows are removed, so that an empty result can show as many blank rows
    // as there were.
    const int shown = sg->rowCount() - sg->fixedRows();
    // The rows shown go before the new ones are read, so that a reload
    // never holds two sets; the grid is painted while the read runs.
    sg->setRowCount(sg->fixedRows());
    std::vector<QStringList> rows;
    // The widths from the few longest texts of each column, gathered as the
    // rows are read: the titles first, the rows, then the total row.
    plat::LongestTexts longest(sg->colCount());
    for (int r = 0; r < sg->fixedRows(); ++r)
        longest.addRow(sg->rowTexts(r));
    // A read stopped by the user leaves the level blank, where it was.
    const bool read = RunLongRead(this, [&] { rows = readRows(sql, costs, longest); });
    // A stop asked for just as the read ended leaves complete rows behind; they are dropped as
    // well.
    if (!read) rows.clear();
    {
        GridUpdate update(sg);
        // Taken before the filler or total row is added and the vector is moved away. With 12 rows
        // read and a total row the grid gets 13, but only 12 are coloured.
        const int count = int(rows.size());
        // An empty result keeps the rows there were, blank, or shows the
        // total row alone.
        if (rows.empty())
            rows.resize(desc_.totalOnEmpty && totalRow ? 1 : size_t(std::max(shown, 1)));
        else if (totalRow)
            rows.emplace_back();
        sg->setRows(std::move(rows));
        for (int r = FirstRow(); r < FirstRow() + count; ++r)
            colour(r);
        // Needs the rows in the grid already, since the total goes into the last of them.
        totals(count > 0);
        if (count > 0) {
            // The total row was filled after the read, so its texts join the widths only here; a
            // long total would otherwise be cut off.
            for (int r = FirstRow() + count; r < sg->rowCount(); ++r)
                longest.addRow(sg->rowTexts(r));
            plat::fitColumns(sg, longest);
        } else {
            plat::fitColumns(sg);
        }
        // Runs inside the bulk change and after the totals, also for an empty or stopped load, so
        // an override must cope with blank rows.
        LevelLoaded();
    }
    if (!read) return;

    // Leaf lists leave CurParId alone, so switching the combo back to its first item opens the
    // level that was shown before.
    if (item <= 0) {
        const std::optional<TreeNode> self = nav_->node(node);
        CurParId = self ? self->typeId : node;
    }
    if (desc_.hasPath) LblPath->setText(nav_->pathText(RowParId(FirstRow())));
    SelectRow(FirstRow());
}

// The rows of a statement as the grid shows them, read straight from the
// engine into their texts. A cell whose value repeats the row before's
// shares that row's text.
std::vector<QStringList> TTreeLevelFrm::readRows(const plat::Sql& sql, bool costs, plat::LongestTexts& longest)
{
    // The sums belong to one load. They are filled on the read's thread and used by totals after
    // RunLongRead has returned.
    sums_.clear();
    struct Cell {
        plat::ColumnReader in;
        // Null marks a bookkeeping column, whose text is taken as it is.
        const TreeColumn* col = nullptr;
        int at = 0; // the grid column
        // The text last read and what it was formatted to.
        QString lastIn, out;
        plat::num::DecimalSum* sum = nullptr; // the column's exact total
    };
    const int book = desc_.bookColumn();
    const int width = book + 4;
    const int folder = desc_.bookColumn(desc_.folderBySoncount ? QStringLiteral("soncount") : QStringLiteral("sonsum"));
    std::vector<Cell> cells;
    std::vector<QStringList> rows;
    bool first = true;
    const QString star = QStringLiteral("*");
    AppDb().each(sql, [&](const plat::Cursor& c) {
        // The result's columns are looked up once, on the first row, and kept for the others. An
        // empty result never gets here and leaves the sums empty.
        if (first) {
            first = false;
            for (int i = 0; i < 4; ++i) {
                const int k = c.indexOf(desc_.bookFields[i]);
                Q_ASSERT_X(k >= 0, "TTreeLevelFrm", "no bookkeeping column");
                cells.push_back({plat::ColumnReader(k), nullptr, book + i, {}, {}});
            }
            for (size_t i = 0; i < desc_.columns.size(); ++i) {
                const TreeColumn& col = desc_.columns[i];
                if (col.field.isEmpty()) continue;
                const int k = c.indexOf(col.field);
                Q_ASSERT_X(k >= 0, "TTreeLevelFrm", qPrintable(QStringLiteral("no result column %1").arg(col.field)));
                cells.push_back({plat::ColumnReader(k), &col, int(i) + 1, {}, {}});
                // A cost the user may not see gets no sum, so its total cannot give it away.
                if (col.format != TreeFormat::Text && !(col.cost && !costs)) cells.back().sum = &sums_[int(i) + 1];
            }
        }
        QStringList row(width);
        const int number = int(rows.size()) + 1;
        for (Cell& cell : cells) {
            QString& text = row[cell.at];
            if (!cell.col || cell.col->format == TreeFormat::Text) {
                text = cell.in.text(c);
                continue;
            }
            // Tested before the figure is read or added: neither the cell nor the total learns the
            // cost.
            if (cell.col->cost && !costs) {
                text = star;
                continue;
            }
            // The figure's text as formatted for the row before, when it
            // reads the same.
            const QString& in = cell.in.text(c);
            // Null must not take the shortcut: QString treats null and empty as equal and lastIn
            // starts as null, so a null in the first row would show an empty text instead of its
            // formatted figure.
            if (in.isNull() || in != cell.lastIn) {
                cell.lastIn = in;
                switch (cell.col->format) {
                case TreeFormat::Text:
                    break;
                case TreeFormat::Number:
                case TreeFormat::Price:
                    cell.out = figureText(*cell.col, cell.col->format, c.number(cell.in.column()));
                    break;
                case TreeFormat::Amount:
                    cell.out = cell.col->money ? figureText(*cell.col, TreeFormat::Amount, c.number(cell.in.column()))
                                               : amountText(in, c.number(cell.in.column()));
                    break;
                }
            }
            text = cell.out;
            // Added for each row, also when the text was reused, and from the figure itself:
            // adding the formatted texts would add up their rounding.
            if (cell.sum) cell.sum->add(BookFigureValue(c.number(cell.in.column())));
        }
        const QString& sons = row.at(folder);
        // A count of sons other than "0" marks the row as a folder. The number is the place in the
        // result, from 1.
        row[0] = TreeNavigator::numberText(number, sons != QLatin1String("0"));
        // Measured before the row is moved away.
        longest.addRow(row);
        rows.push_back(std::move(row));
    });
    return rows;
}

// Judges the text shown, not the value: a quantity turns blue only when its cell reads exactly 0.
// A hidden cost shown as a star stays black.
void TTreeLevelFrm::colour(int row)
{
    if (desc_.quantityColumn < 0) return;
    // Blue for "0", red for "-..."; other rows keep the grid's black.
    const QString q = sg->cell(desc_.quantityColumn, row);
    const QColor c = q == QLatin1String("0") ? QColor(Qt::blue)
        : q.startsWith(QLatin1Char('-'))     ? QColor(Qt::red)
                                             : QColor();
    if (!c.isValid()) return;
    for (int col : desc_.colouredColumns)
        sg->setCellFontColor(col, row, c);
}

// A column that was not summed, such as a text or a hidden cost, gives an empty sum, so callers
// need no test of their own.
plat::num::DecimalSum TTreeLevelFrm::ColumnTotal(int col) const
{
    const auto it = sums_.find(col);
    return it == sums_.end() ? plat::num::DecimalSum() : it->second;
}

// Writes the sums gathered by readRows to the status panels and the total row; nothing is added up
// from the cells.
void TTreeLevelFrm::totals(bool hasRows)
{
    const bool totalRow = !desc_.totalRowColumns.empty();
    auto sum = [&](int col) { return ColumnTotal(col); };
    auto column = [&](int col) -> const TreeColumn& { return desc_.columns[size_t(col - 1)]; };
    // Panel 0 keeps its own text; the totals take panels 1 and 2.
    for (size_t i = 0; i < desc_.statusTotals.size() && i < 2; ++i) {
        const auto& [label, col] = desc_.statusTotals[i];
        stb[i + 1]->setText(label + totalText(column(col), TreeFormat::Number, sum(col)));
        QFont f = stb[i + 1]->font();
        f.setBold(true);
        stb[i + 1]->setFont(f);
    }
    // The same condition under which LoadLevel made a total row. Without it the label would land
    // in a blank filler row.
    if (totalRow && (hasRows || desc_.totalOnEmpty)) {
        const int row = sg->rowCount() - 1;
        sg->setCell(0, row, QStringLiteral("合计"));
        for (int col : desc_.totalRowColumns)
            sg->setCell(col, row, totalText(column(col), desc_.totalFormat, sum(col)));
        sg->setRowColor(row, kTotalRow);
    }
}

// Opens a folder as the new level and leaves any other row to LeafAction.
void TTreeLevelFrm::DoubleClick()
{
    const int row = CurrentRow();
    const QString mark = sg->cell(0, row);
    // A row without a number is a blank filler of an empty level, with nothing to open.
    if (mark.isEmpty()) return;
    if (const std::optional<QString> folder = nav_->into(row))
        LoadLevel(*folder);
    else
        LeafAction();
}

// The button and the Enter key share these rules. Folder ignores leaves, while Row treats either
// kind as a double click does.
void TTreeLevelFrm::open(TreeOpen rule)
{
    switch (rule) {
    case TreeOpen::Nothing:
        return;
    case TreeOpen::Folder:
        if (IsFolderRow(CurrentRow())) DoubleClick();
        return;
    case TreeOpen::Row:
        DoubleClick();
        return;
    }
}

void TTreeLevelFrm::LevelDown()
{
    open(desc_.downButton);
}

void TTreeLevelFrm::EnterPressed()
{
    open(desc_.enterKey);
}

// The way up is found from a row on show: its parent code names the present level, and the
// navigator looks for the folder above that.
void TTreeLevelFrm::LevelUp()
{
    const bool totalRow = !desc_.totalRowColumns.empty();
    // The last data row, not the total: with one title row, 12 rows and a total the grid has 14
    // rows, and 14 - 2 = 12 is the last data row.
    const int row = desc_.upFromLastRow ? sg->rowCount() - (totalRow ? 2 : 1) : FirstRow();
    // A blank row has no code, so the parent stays empty and the step counts as being at the top.
    const QString par = row >= FirstRow() && !RowTypeId(row).isEmpty() ? RowParId(row) : QString();
    const TreeNavigator::UpStep step = par.isEmpty() ? TreeNavigator::UpStep{TreeNavigator::Up::Top, {}} : nav_->up(par);
    switch (step.kind) {
    case TreeNavigator::Up::Top:
        if (desc_.upClosesAtTop) reject();
        return;
    case TreeNavigator::Up::Gone:
        if (desc_.upMissingCloses)
            reject();
        else
            ShowMessage(QStringLiteral("没有找见父值!"));
        return;
    case TreeNavigator::Up::Folder:
        LoadLevel(step.folder);
        return;
    }
}

// Decides by the description's rule whether Esc closes the window or goes up. Up looks at the
// remembered level, FirstRowUp at the parent code in the first row, and Close always closes.
void TTreeLevelFrm::EscapePressed()
{
    bool top = true;
    switch (desc_.escKey) {
    case TreeEsc::Close:
        break;
    case TreeEsc::Up:
        top = CurParId == TreeNavigator::kRoot;
        break;
    case TreeEsc::FirstRowUp:
        top = RowParId(FirstRow()) == TreeNavigator::kRoot;
        break;
    }
    if (top)
        reject();
    else
        LevelUp();
}

void TTreeLevelFrm::SortBy(int col)
{
    // Neither the number column nor the hidden bookkeeping columns can be sorted.
    if (col < 1 || col >= desc_.bookColumn()) return;
    // A first click on a column sorts ascending and a second one on the same column descending; a
    // click on another column starts ascending again.
    sortAscending_ = col == sortCol_ ? !sortAscending_ : true;
    sortCol_ = col;
    const bool totalRow = !desc_.totalRowColumns.empty();
    const int last = sg->rowCount() - (totalRow ? 2 : 1);
    plat::sortGridColumn(sg, col, sortAscending_, sg->hasTotalRow());
    // The numbers stay in place; the folder marks follow the folder rows.
    for (int r = FirstRow(); r <= last; ++r) {
        QString mark = sg->cell(0, r);
        // The old mark goes first, so it cannot be doubled. When a folder moves from row 1 to row
        // 3, row 1 loses the mark and row 3 gets it.
        mark.remove(kFolderMark);
        if (IsFolderRow(r)) mark += kFolderMark;
        sg->setCell(0, r, mark);
    }
}

// Hands over the live grid, so the print sees the rows in the order they are sorted in now.
void TTreeLevelFrm::Print()
{
    PrintRequest req;
    req.key = desc_.printKey;
    req.pairs = PrintPairs();
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}

// Never a title row: with no current row, or one among the titles, the first data row is meant, so
// an action always has a row to work on.
int TTreeLevelFrm::CurrentRow() const
{
    const int r = sg->currentRow();
    return r < FirstRow() ? FirstRow() : r;
}

void TTreeLevelFrm::SelectRow(int row)
{
    // Grid rows count the titles, view rows do not: with one title row, grid row 1 is view row 0,
    // hence the subtraction below.
    sg->setCurrentCell(1, row);
    sg->selectRow(row - sg->fixedRows());
}

QString TTreeLevelFrm::RowTypeId(int row) const
{
    return nav_->typeId(row);
}

QString TTreeLevelFrm::RowParId(int row) const
{
    return nav_->parId(row);
}

QString TTreeLevelFrm::RowSonSum(int row) const
{
    return nav_->sonSum(row);
}

// The description chooses which count decides, the same choice readRows makes for the folder
// marks.
bool TTreeLevelFrm::IsFolderRow(int row) const
{
    return nav_->isFolder(row, desc_.folderBySoncount);
}

// Takes Enter, F1 and Esc before the watched widget sees them, and lets a right click in the grid
// go up a level. Other events pass through.
bool TTreeLevelFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RunGuarded([this] { EnterPressed(); });
            // The key ends here; passed on, it could reach the handlers mapped in the constructor
            // and act twice.
            return true;
        }
        if (k->key() == Qt::Key_F1) {
            if (!desc_.helpTopic.isEmpty()) ShowHelpTopic(desc_.helpTopic);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            RunGuarded([this] { EscapePressed(); });
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && o == sg->viewport() &&
               static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // The row under the mouse does not matter, as LevelUp picks its row itself.
        RunGuarded([this] { LevelUp(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

QLabel* NewFilterLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: blue"));
    return l;
}

QString FilterLabelText(const QLabel* label)
{
    // A missing label reads like an empty one, so callers can pass a label that was never made.
    return label ? label->text().trimmed() : QString();
}
