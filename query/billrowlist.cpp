/*
 * Fills a dialog's grid with one row per bill from an SQL statement and derives running balances,
 * totals, red rows and column alignment from the same pass. Showing the window sets titles and
 * widths, runs Opening(), then LoadList(), which first works out the balances at the begin date,
 * reads the rows into a packed buffer and only afterwards swaps them into the grid. What a window
 * shows comes from its descriptor, with virtual hooks for what differs. The number of listed rows
 * and the per-column sums are shared state: the totals, the sorting and the current-row lookups
 * rely on them, so they must be set before those run.
 */
#include "query/billrowlist.h"

#include "common/amounts.h"
#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/rights.h"
#include "platform/gridfit.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/longread.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace {

const QColor kBillRowsTotalColor(0xFF, 0xFF, 0x95); // $95FFFF

bool isEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// Column titles of texts made of digits that are no quantities.
bool titleOfCodes(const QString& title)
{
    // A title counts when the word stands anywhere in it, so "商品编号" is a title of codes just as
    // "编号" is.
    for (const char* word : {"编号", "编码", "代码", "日期", "时间", "电话", "手机", "号码"})
        if (title.contains(QString::fromUtf8(word))) return true;
    return false;
}

QString formatted(ListFormat f, double v)
{
    v = BookFigureValue(v); // older books' binary leftovers at their unit
    if (f == ListFormat::Amount) return FormatAmount(v);
    if (f == ListFormat::Price) return FormatPrice(v);
    if (f == ListFormat::Money) return MoneyText(v);
    // Adding +0.0 turns a negative zero into a plain zero and leaves other values as they are.
    return plat::num::plainText(v + 0.0); // never "-0"
}

// A column's total as formatted() writes its cells, from the exact sum of
// its figures, rounded once.
QString formattedSum(ListFormat f, const plat::num::DecimalSum& sum)
{
    if (f == ListFormat::Amount) return FormatAmount(sum.text());
    if (f == ListFormat::Price) return FormatPrice(sum.text());
    // A money total is written with at least two decimals, or with more when the main window asks
    // for more; without a main window two are used. The padding zeros are then trimmed.
    if (f == ListFormat::Money)
        return plat::num::trimZeros(sum.fixed(std::max(2, MainFrm ? MainFrm->totalDecimals() : 0)));
    return sum.text();
}

} // namespace

QString UnitAmountText(double v)
{
    return BookDecimal(v).roundedTo(4).text();
}

// The field and journal names go into the statement as plain text, so they must be fixed names and
// not user input. coalesce gives 0 when no row matches, since a sum over no rows is NULL. The
// empty upper bound leaves the range open, so moves after the list's end date are counted too.
plat::Sql JournalSumSince(const QString& journal, const QString& field, plat::Sql where, const QString& begin)
{
    plat::Sql s(QStringLiteral("select coalesce(decsum(") + field + QStringLiteral("),0) from ") + journal +
                QStringLiteral(" where "));
    where.andWhere(dm->adocon.rangeCondition(journal, QStringLiteral("billdate"), begin, QVariant()));
    s.append(where);
    return s;
}

ListColumn::ListColumn(const char* title, const char* field, int width, ListFormat format, bool cost)
    : title(QString::fromUtf8(title)), field(QString::fromUtf8(field)), width(width), format(format), cost(cost)
{
}

// The field stays empty and the format stays Text, so LoadList never reads a result field for such
// a column; its total is added up from the texts the function returns.
ListColumn::ListColumn(const char* title, CellText text, int width, bool cost)
    : title(QString::fromUtf8(title)), width(width), cost(cost), text(std::move(text))
{
}

TBillRowListFrm::TBillRowListFrm(QWidget* parent, BillRowListDesc desc) : QDialog(parent), desc_(std::move(desc))
{
    // Column 0 is the row number, so the listed columns start at 1 and the grid needs at least one
    // column more than the list has: ten listed columns need a colCount of 11 or above. The
    // parameter has been moved from by now, so the body reads desc_ alone.
    Q_ASSERT(desc_.colCount > int(desc_.columns.size()));
    Q_ASSERT(desc_.select && !desc_.orderBy.isEmpty());
    for (const RunningBalance& b : desc_.balances)
        Q_ASSERT(b.column > 0 && b.column < desc_.colCount && b.live && b.journalWhere);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    if (!desc_.caption.isEmpty()) setWindowTitle(desc_.caption);
    resize(desc_.size);

    auto* v = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    v->addLayout(line);
    for (const ListLabel& l : desc_.labels) {
        if (*l.caption) line->addWidget(new QLabel(QString::fromUtf8(l.caption), this));
        auto* named = new QLabel(QString::fromUtf8(l.text), this);
        named->setObjectName(QString::fromLatin1(l.name));
        line->addWidget(named);
    }
    // Created before the layout is decided, because its place differs: on one line it goes ahead
    // of the red filter, on two lines it opens the second line.
    LabDate = new QLabel(this);
    LabDate->setObjectName(QStringLiteral("LabDate"));
    QHBoxLayout* second = line;
    if (desc_.twoLines) {
        second = new QHBoxLayout;
        v->addLayout(second);
    } else {
        line->addWidget(LabDate);
    }
    if (!desc_.redItems.isEmpty()) {
        line->addWidget(new QLabel(desc_.redCaption, this));
        CbSearchType = new QComboBox(this);
        CbSearchType->setObjectName(QStringLiteral("CbSearchType"));
        CbSearchType->addItems(desc_.redItems);
        line->addWidget(CbSearchType);
        // Connected after the items are added: the first item moves the index from -1 to 0 and
        // would otherwise start a load while the grid does not exist yet.
        connect(CbSearchType, &QComboBox::currentIndexChanged, this,
                [this] { RunGuarded([this] { FilterChanged(); }); });
    }
    if (desc_.twoLines) {
        line->addStretch();
        second->addWidget(LabDate);
    }
    if (desc_.openingName) {
        second->addWidget(new QLabel(desc_.openingCaption, this));
        openingLabel_ = new QLabel(this);
        openingLabel_->setObjectName(QString::fromLatin1(desc_.openingName));
        second->addWidget(openingLabel_);
    }
    second->addStretch();
    for (const ListButton& b : desc_.buttons) {
        QPushButton* p = plat::addButton(this, second, b.name, b.caption);
        switch (b.role) {
        case ListButtonRole::Open:
            connect(p, &QPushButton::clicked, this, Guarded([this] { OpenCurrent(); }));
            break;
        case ListButtonRole::Print:
            connect(p, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
            break;
        case ListButtonRole::Close:
            // Closing by the button goes through reject() and so through done(), where the column
            // widths are saved.
            connect(p, &QPushButton::clicked, this, &QDialog::reject);
            break;
        // Left unconnected here; a window finds the button by its name through button() and
        // connects it itself.
        case ListButtonRole::Own:
            break;
        }
    }

    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    {
        // Rows of no colour of their own show in black.
        QPalette p = sg->palette();
        p.setColor(QPalette::Text, Qt::black);
        sg->setPalette(p);
    }
    sg->setColCount(desc_.colCount);
    // The title row and one blank row, until the first load.
    sg->setRowCount(2);
    sg->setTotalRow(!desc_.totalColumns.empty());
    if (desc_.numberWidth >= 0) sg->setColWidth(0, desc_.numberWidth);
    for (size_t i = 0; i < desc_.columns.size(); ++i)
        if (desc_.columns[i].width >= 0) sg->setColWidth(int(i) + 1, desc_.columns[i].width);
    // No rows are read yet, so only the columns that stand right whatever they hold are aligned.
    alignNumbers({});
    // The filter sees Enter and F1 before the grid does, which is how they work while the grid has
    // the focus.
    sg->installEventFilter(this);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { OpenCurrent(); }); });
    if (desc_.sortable)
        connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) {
            // Fewer than two listed rows need no sorting, and the row number column is no sort
            // key. The grid is told of the total row so that it is not sorted among the bills.
            if (billRows_ < 2 || col < 1) return;
            plat::sortGridColumn(sg, col, sort_.next(col), sg->hasTotalRow());
        });
    v->addWidget(sg, 1);

    if (!desc_.statusTotals.empty()) {
        auto* bar = new QHBoxLayout;
        for (size_t i = 0; i < desc_.statusTotals.size(); ++i) {
            const auto& [caption, col] = desc_.statusTotals[i];
            // A panel with a column starts at 0; one with -1 shows its caption alone and is never
            // rewritten later.
            auto* l = new QLabel(col >= 0 ? caption + QStringLiteral("0") : caption, this);
            l->setObjectName(QStringLiteral("stb%1").arg(i));
            bar->addWidget(l, 1);
            status_.push_back(l);
        }
        v->addLayout(bar);
    }
}

TBillRowListFrm::~TBillRowListFrm() = default;

std::pair<QString, QString> TBillRowListFrm::Dates() const
{
    if (desc_.dates) return desc_.dates();
    return {};
}

QString TBillRowListFrm::DatesText() const
{
    const auto [begin, end] = Dates();
    return QStringLiteral("查询时间：") + begin + QStringLiteral(" 至 ") + end + Spaces(6);
}

// The order matters. Titles come first because LoadList judges by them which columns may hold
// quantities, and widths come before the load because columns of width 0 are neither measured nor
// aligned. Opening() runs last before the load, so it can still change titles and labels or refuse
// the list, which returns false just as an empty list does.
bool TBillRowListFrm::FormShow()
{
    sg->setCell(0, 0, QStringLiteral("序号"));
    for (size_t i = 0; i < desc_.columns.size(); ++i)
        sg->setCell(int(i) + 1, 0, desc_.columns[i].title);
    if (!desc_.widthKey.isEmpty()) LoadColWidths(sg, desc_.widthKey);
    if (desc_.hideFrom > 0)
        for (int c = desc_.hideFrom; c < desc_.colCount; ++c)
            sg->setColWidth(c, 0);
    LabDate->setText(DatesText());
    sg->setFocus();
    if (!Opening()) return false;
    return LoadList() > 0;
}

// An opening is worked backwards: with a live balance of 100 and moves of +30 since the begin
// date, it is 70. The balances without an opening of their own share a single statement that
// returns two values each, the live balance and the journal sum.
void TBillRowListFrm::computeOpenings()
{
    openings_.assign(desc_.balances.size(), 0.0);
    if (desc_.balances.empty()) return;
    // Asked before the statement is built, since a balance that answers here is left out of it.
    std::vector<std::optional<plat::num::Decimal>> own(desc_.balances.size());
    for (size_t i = 0; i < desc_.balances.size(); ++i)
        if (desc_.balances[i].opening) own[i] = desc_.balances[i].opening();
    plat::Sql s(QStringLiteral("select "));
    bool any = false;
    for (size_t i = 0; i < desc_.balances.size(); ++i) {
        const RunningBalance& b = desc_.balances[i];
        if (own[i]) continue;
        if (any) s.append(QStringLiteral(", "));
        any = true;
        s.append(QStringLiteral("("));
        s.append(b.live());
        s.append(QStringLiteral("), ("));
        s.append(JournalSumSince(b.journal, b.journalField, b.journalWhere(), Dates().first));
        s.append(QStringLiteral(")"));
    }
    // The balance now less the moves since the begin date, in decimal.
    const plat::Row r = any ? dm->adocon.query(s).first() : plat::Row();
    // Counts only the balances that are in the statement. If balance 0 has its own opening and
    // balance 1 has not, balance 1 is read from values 0 and 1, not 2 and 3.
    int k = 0;
    for (size_t i = 0; i < openings_.size(); ++i) {
        if (own[i]) {
            openings_[i] = BookDouble(*own[i]);
            continue;
        }
        openings_[i] = BookDouble(BookDecimal(r.value(2 * k).toDouble()) - BookDecimal(r.value(2 * k + 1).toDouble()));
        ++k;
    }
    if (openingLabel_) {
        const ListFormat f = desc_.balances[0].format;
        // An amount balance as the books hold it; a quantity as its column.
        openingLabel_->setText(f == ListFormat::Amount ? UnitAmountText(openings_[0]) : formatted(f, openings_[0]));
    }
}

void TBillRowListFrm::clearRows()
{
    sg->clearAll();
    // The total row's place and the current-row lookups follow this count, so it drops to zero
    // together with the cells.
    billRows_ = 0;
    for (size_t i = 0; i < status_.size(); ++i)
        if (desc_.statusTotals[i].second >= 0) status_[i]->setText(desc_.statusTotals[i].first + QStringLiteral("0"));
}

plat::Sql TBillRowListFrm::Statement() const
{
    plat::Sql sql = desc_.select();
    plat::Sql where = desc_.where ? desc_.where() : plat::Sql();
    // Only the second item filters; the first, and having no filter box, lists red bills as well.
    // The openings do not pass through here and stay the same under either choice.
    if (CbSearchType && CbSearchType->currentIndex() == 1) where.andWhere(plat::Sql(desc_.redFilter));
    if (!where.isEmpty()) {
        sql.append(QStringLiteral(" where "));
        sql.append(where);
    }
    sql.append(QStringLiteral(" ") + desc_.orderBy);
    return sql;
}

int TBillRowListFrm::LoadList()
{
    // Must come first: the running sums below are sized and started from the openings.
    computeOpenings();
    const plat::Sql sql = Statement();

    const bool hideCosts = CostsHidden();
    // Each balance adds its moves to its opening in exact digits.
    std::vector<plat::num::DecimalSum> running(openings_.size());
    for (size_t b = 0; b < openings_.size(); ++b)
        running[b].add(BookFigureValue(openings_[b]));
    // The bill's hidden cells may lie beyond the grid's own columns, so a row is made wide enough
    // for them: with a colCount of 10 and an idCol of 12 it has 13 cells.
    int width = sg->colCount();
    for (int col : {desc_.idCol, desc_.typeCol, desc_.redCol})
        width = std::max(width, col + 1);
    for (const RunningBalance& bal : desc_.balances)
        width = std::max(width, bal.column + 1);
    // Whole rows into the grid at once, read straight from the engine; the
    // red marks coloured afterwards.
    // Each row's cells are views of the readers' texts and of the formatted
    // figures, packed into the grid's rows: no string a cell.
    plat::GridRows texts;
    // Views own no text. Whatever they point to, a reader's buffer, a cached string or an entry of
    // made, has to stay unchanged until the row is packed at the end of onRow.
    std::vector<QStringView> cells(static_cast<size_t>(width));
    std::vector<QString> made(static_cast<size_t>(width)); // texts made for this row
    // A cell that reads as the same cell of the row before.
    std::vector<char> same(size_t(width), 0);
    // Room enough, as the largest 64-bit number has 20 digits.
    char16_t rowNumber[24];
    std::vector<char> redRows;
    // A figure's text and the exact value its total adds.
    struct Figure {
        QString text;
        plat::num::Decimal exact;
    };
    // Per column: its field's reader, and the figures and bill types
    // already formatted (a list repeats them down its rows).
    struct Field {
        plat::ColumnReader reader;
        QHash<double, Figure> figures;
        QHash<QString, QString> names;
        QStringView name;
    };
    std::vector<Field> fields(desc_.columns.size());
    sums_.assign(desc_.columns.size(), {});
    // Only the columns a total shows are summed.
    std::vector<char> summed(desc_.columns.size(), 0);
    auto sumOf = [&](int col) {
        // A total over a column that is not in the list, such as a balance column, is skipped
        // here; writeTotals adds it up from the grid's cells.
        if (col >= 1 && size_t(col - 1) < summed.size()) summed[size_t(col - 1)] = 1;
    };
    for (int col : desc_.totalColumns)
        sumOf(col);
    for (const auto& [caption, col] : desc_.statusTotals)
        sumOf(col);
    plat::ColumnReader id, type, red;
    std::vector<int> moves;
    // Building the whole row copies each field of each record, so it is done only when some
    // function needs it.
    bool rowNeeded = false; // a column formats itself from the whole row
    for (const ListColumn& c : desc_.columns)
        rowNeeded = rowNeeded || bool(c.text);
    for (const RunningBalance& b : desc_.balances)
        rowNeeded = rowNeeded || bool(b.rowMove);
    // The widths from the few longest texts of each shown column, and which
    // columns hold numbers alone, gathered as the rows are made: the titles
    // first, the rows, then the total row. Hidden columns are not fitted.
    const int shownCols = sg->colCount();
    plat::LongestTexts longest(shownCols);
    for (int r = 0; r < sg->fixedRows(); ++r)
        longest.addRow(sg->rowTexts(r));
    std::vector<int> measured;
    for (int k = 0; k < shownCols; ++k)
        if (sg->colWidth(k) != 0) measured.push_back(k);
    // Columns that stand right whatever they hold are not looked at.
    std::vector<char> numbers = numberCandidates(), anyNumber(numbers.size(), 0);
    const std::vector<char> fixed = fixedNumberColumns();
    for (size_t k = 0; k < numbers.size() && k < fixed.size(); ++k)
        if (fixed[k]) numbers[k] = 0;
    // Each whole row holds a pointer to these names, so they live outside the row handler.
    QStringList names;
    std::vector<plat::ColumnReader> wholeFields; // the whole row's, repeats shared
    const QString star = QStringLiteral("*");
    auto onRow = [&](const plat::Cursor& c) {
        {
            // The row's columns are read under the connection's lock, taken once.
            const plat::Cursor::Held held(c);
            // True for the first record alone, since a row is appended only at the end of the
            // handler. Field positions are thus looked up once, and not at all for an empty
            // result.
            if (texts.empty()) {
                // A field missing from the result is reported by name.
                auto at = [&c](const QString& name) {
                    const int i = c.indexOf(name);
                    if (i < 0) throw plat::DbError(QStringLiteral("no column %1").arg(name));
                    return i;
                };
                for (size_t i = 0; i < desc_.columns.size(); ++i)
                    if (!desc_.columns[i].text && !desc_.columns[i].field.isEmpty())
                        fields[i].reader = plat::ColumnReader(at(desc_.columns[i].field), true);
                // Looked up even for a balance with a rowMove function, so move has to name a
                // result field there too.
                for (const RunningBalance& bal : desc_.balances)
                    moves.push_back(at(bal.move));
                if (desc_.idCol >= 0) id = plat::ColumnReader(at(QStringLiteral("billid")), true);
                if (desc_.typeCol >= 0) type = plat::ColumnReader(at(QStringLiteral("billtype")), true);
                // Read for each list, even one without a red column, so the statement must always
                // select redword.
                red = plat::ColumnReader(at(QStringLiteral("redword")), true);
                if (rowNeeded)
                    for (int i = 0; i < c.count(); ++i) {
                        names << c.name(i);
                        wholeFields.emplace_back(i, true);
                    }
            }
            plat::Row whole;
            if (rowNeeded) {
                QVariantList values;
                values.reserve(c.count());
                // Functions given the whole row see each field as text, and a NULL as an invalid
                // value.
                for (int i = 0; i < c.count(); ++i)
                    values << (c.isNull(i) ? QVariant() : QVariant(wholeFields[size_t(i)].text(c)));
                whole = plat::Row(&names, std::move(values));
            }
            {
                // to_chars writes narrow digits, which are then widened to the UTF-16 the views
                // need. The buffer is used again for the next row, whose number is the count of
                // packed rows plus one.
                char digits[24];
                const auto r = std::to_chars(digits, digits + sizeof digits, qulonglong(texts.size() + 1));
                std::copy(digits, r.ptr, rowNumber);
                cells[0] = QStringView(rowNumber, r.ptr - digits);
                same[0] = 0;
            }
            for (size_t i = 0; i < desc_.columns.size(); ++i) {
                const ListColumn& col = desc_.columns[i];
                Field& f = fields[i];
                QStringView t;
                bool unchanged = false;
                const plat::num::Decimal* figure = nullptr; // the cell's exact figure
                if (col.text) {
                    // Kept in made because the cell is only a view; a temporary string would be
                    // gone before the row is packed.
                    made[i + 1] = col.text(whole);
                    t = made[i + 1];
                } else if (f.reader.column() >= 0) {
                    switch (col.format) {
                    case ListFormat::Text:
                        t = f.reader.view(c);
                        unchanged = !f.reader.changed();
                        break;
                    case ListFormat::Date:
                        t = f.reader.view(c).left(10);
                        unchanged = !f.reader.changed();
                        break;
                    case ListFormat::BillType: {
                        const QStringView code = f.reader.view(c);
                        unchanged = !f.reader.changed();
                        if (!unchanged) {
                            // The lookup borrows the reader's characters without copying them. The
                            // insertion takes a real copy, as a borrowed key would change with the
                            // next record.
                            auto it = f.names.constFind(QString::fromRawData(code.data(), code.size()));
                            if (it == f.names.cend())
                                it = f.names.insert(code.toString(), BillTypeName(code.toString()));
                            f.name = it.value();
                        }
                        t = f.name;
                        break;
                    }
                    case ListFormat::NumberOrBlank:
                        // Leaving here keeps the cell blank and the figure unset.
                        if (c.isNull(f.reader.column())) break;
                        [[fallthrough]];
                    case ListFormat::Amount:
                    case ListFormat::Price:
                    case ListFormat::Number:
                    case ListFormat::Money: {
                        const double v = c.number(f.reader.column());
                        auto it = f.figures.constFind(v);
                        if (it == f.figures.cend()) {
                            // Bounds the memory of a column with many different figures. Earlier
                            // rows are already packed and each column has its own cache, so no
                            // view still needed points into the one being emptied.
                            if (f.figures.size() > 4096) f.figures.clear();
                            it = f.figures.insert(
                                v, {formatted(col.format, v), plat::num::Decimal::fromDouble(BookFigureValue(v), 15)});
                        }
                        t = it->text;
                        figure = &it->exact;
                        break;
                    }
                    }
                }
                // A starred cell is also left out of the sum, so the column's total does not give
                // away the costs its cells hide.
                if (col.cost && hideCosts && !t.isEmpty()) {
                    t = star;
                } else if (summed[i]) {
                    if (figure)
                        sums_[i].add(*figure);
                    else if (!col.text && f.reader.column() >= 0 && col.format != ListFormat::Text &&
                             col.format != ListFormat::Date && col.format != ListFormat::BillType)
                        sums_[i].add(BookFigureValue(c.number(f.reader.column())));
                    else
                        sums_[i].addCell(t);
                }
                cells[i + 1] = t;
                same[i + 1] = unchanged;
            }
            // With an opening of 70, moves of +20 and -5 show 90 and then 85. The sum runs on even
            // when the cell shows a star. These cells are written after the listed columns and
            // replace what a column at the same place had put there.
            for (size_t b = 0; b < desc_.balances.size(); ++b) {
                const RunningBalance& bal = desc_.balances[b];
                if (bal.rowMove)
                    running[b].addCell(bal.rowMove(whole).text());
                else
                    running[b].add(BookFigureValue(c.number(moves[b])));
                QString& m = made[size_t(bal.column)];
                m = bal.cost && hideCosts ? star : formatted(bal.format, running[b].value());
                cells[size_t(bal.column)] = m;
                same[size_t(bal.column)] = 0;
            }
            // With a column of -1 the text is returned without being stored, which is how the red
            // mark is known when no cell keeps it.
            auto readInto = [&](int col, plat::ColumnReader& r) {
                const QStringView t = r.view(c);
                if (col >= 0) {
                    cells[size_t(col)] = t;
                    same[size_t(col)] = !r.changed();
                }
                return t;
            };
            if (desc_.idCol >= 0) readInto(desc_.idCol, id);
            if (desc_.typeCol >= 0) readInto(desc_.typeCol, type);
            redRows.push_back(readInto(desc_.redCol, red) == u"1" ? 1 : 0);
        }
        for (int k : measured)
            longest.add(k, cells[size_t(k)]);
        for (int k = 0; k < shownCols; ++k) {
            // A text read as the row before's was looked at.
            if (!numbers[size_t(k)] || same[size_t(k)]) continue;
            const QStringView v = cells[size_t(k)].trimmed();
            if (v.isEmpty() || v == u"*") continue;
            anyNumber[size_t(k)] = 1;
            numbers[size_t(k)] = plat::num::isNumber(v);
        }
        texts.append(cells.data(), qsizetype(cells.size()));
        if (texts.size() % 8192 == 0) LongReadStep(QStringLiteral("已读出%1行").arg(texts.size()));
    };
    // Stopped by the user: the rows of the earlier load stay.
    // The lines of a year look their goods, warehouses and people up at
    // random: a cache of 64 MiB reads each of those pages once.
    const plat::WideCache cache(dm->adocon, 65536);
    // Nothing in the grid has been touched at this point. The caller gets the earlier load's
    // count, and Loaded() is not called.
    if (!RunLongRead(this, [&] { dm->adocon.each(sql, onRow); })) return billRows_;
    if (texts.empty()) {
        if (desc_.empty != EmptyResult::Kept) clearRows();
        plat::fitColumns(sg); // the titles show whole
        // Runs before the notice, so the window is up to date behind the message box.
        Loaded();
        if (!desc_.emptyNotice.isEmpty()) plat::ui::info(QStringLiteral("提示"), desc_.emptyNotice);
        return 0;
    }
    // Counted before the blank total row is appended, so it covers bills only.
    const int n = int(texts.size());
    if (!desc_.totalColumns.empty()) texts.appendEmpty();
    sg->beginUpdate();
    clearRows();
    sg->setRowCount(sg->fixedRows());
    sg->setPackedRows(std::move(texts));
    // The red rows in red; the others show in the grid's text colour, black.
    if (desc_.redRows)
        for (int i = 0; i < n; ++i) {
            if (!redRows[size_t(i)]) continue;
            // Record i stands in grid row i + 1, below the title row.
            sg->setRowFontColor(i + 1, QColor(Qt::red));
            if (desc_.redNumber) sg->setCellFontColor(0, i + 1, QColor(Qt::red));
        }
    // Set again after clearRows zeroed it and before writeTotals, which puts the total row right
    // below this many rows.
    billRows_ = n;
    writeTotals();
    // The total row is measured once its sums are written, as a sum is often longer than the
    // figures above it.
    if (!desc_.totalColumns.empty()) longest.addRow(sg->rowTexts(n + 1));
    for (size_t k = 0; k < numbers.size(); ++k)
        numbers[k] = numbers[k] && anyNumber[k];
    alignNumbers(numbers);
    // Texts show whole, long ones up to the cap.
    plat::fitColumns(sg, longest);
    sg->endUpdate();
    Loaded();
    return n;
}

std::vector<char> TBillRowListFrm::numberCandidates() const
{
    // Hidden columns show nothing, and titles of codes are no quantities.
    std::vector<char> c(size_t(std::max(sg->colCount(), 1)), 0);
    for (int k = 1; k < sg->colCount(); ++k)
        c[size_t(k)] = sg->colWidth(k) > 0 && !titleOfCodes(sg->cell(k, 0));
    return c;
}

std::vector<char> TBillRowListFrm::fixedNumberColumns() const
{
    // Formatted amounts and prices, summed columns and balances.
    std::vector<char> fixed(size_t(std::max(sg->colCount(), 1)), 0);
    auto mark = [&](int col) {
        if (col >= 0 && size_t(col) < fixed.size()) fixed[size_t(col)] = 1;
    };
    for (size_t i = 0; i < desc_.columns.size(); ++i)
        if (desc_.columns[i].format != ListFormat::Text && desc_.columns[i].format != ListFormat::Date &&
            desc_.columns[i].format != ListFormat::BillType)
            mark(int(i) + 1);
    for (int col : desc_.totalColumns)
        mark(col);
    for (const RunningBalance& b : desc_.balances)
        mark(b.column);
    return fixed;
}

void TBillRowListFrm::alignNumbers(const std::vector<char>& numberCols)
{
    // Numbers stand right: the fixed columns, and any other column whose
    // filled cells are all numbers.
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const std::vector<char> fixed = fixedNumberColumns();
    for (int c = 1; c < sg->colCount(); ++c) {
        // Columns of numbers alone, as the rows were read.
        const bool numbers = fixed[size_t(c)] != 0 || (size_t(c) < numberCols.size() && numberCols[size_t(c)]);
        if (numbers) sg->setColAlignment(c, right);
    }
}

void TBillRowListFrm::writeTotals()
{
    // The exact sum of a column's figures, rounded once as its cells are.
    const auto total = [this](int col) {
        // Listed columns use the exact sums kept by the load, numbered from 0 where the grid
        // counts from 1. Other columns are added up from the cells of rows 1 to billRows_, which
        // leaves out the total row.
        if (col >= 1 && size_t(col - 1) < sums_.size()) {
            const size_t c = size_t(col - 1);
            return formattedSum(desc_.columns[c].format, sums_[c]);
        }
        return plat::num::plainText(plat::columnSum(sg, col, 1, billRows_).value());
    };
    if (!desc_.totalColumns.empty()) {
        const int row = billRows_ + 1;
        sg->setCell(0, row, QStringLiteral("合计"));
        for (int col : desc_.totalColumns)
            sg->setCell(col, row, total(col));
        sg->setRowColor(row, kBillRowsTotalColor);
    }
    for (size_t i = 0; i < status_.size(); ++i)
        if (desc_.statusTotals[i].second >= 0)
            status_[i]->setText(desc_.statusTotals[i].first + total(desc_.statusTotals[i].second));
}

bool TBillRowListFrm::CostsHidden() const
{
    return !HasRight(RightLookCost);
}

void TBillRowListFrm::selectRow(int row)
{
    // Accepts the total row as well, unlike currentCell, which answers only for listed bills.
    if (row < 1 || row >= sg->rowCount()) return;
    sg->setCurrentCell(1, row);
}

QString TBillRowListFrm::currentCell(int col) const
{
    const int r = sg->currentRow();
    if (r < 1 || r > billRows_) return QString();
    return sg->cell(col, r);
}

// The range check admits the total row, whose bill cells are blank, so ShowBill finds no id there
// and opens nothing.
QString TBillRowListFrm::RowBillId(int row) const
{
    return desc_.idCol >= 0 && row >= 1 && row < sg->rowCount() ? sg->cell(desc_.idCol, row) : QString();
}

QString TBillRowListFrm::RowBillType(int row) const
{
    return desc_.typeCol >= 0 && row >= 1 && row < sg->rowCount() ? sg->cell(desc_.typeCol, row) : QString();
}

void TBillRowListFrm::ShowBill()
{
    const int row = sg->currentRow();
    const QString id = RowBillId(row);
    if (id.isEmpty()) return;
    OpenBill(id, RowBillType(row), bfmView);
}

QPushButton* TBillRowListFrm::button(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

QLabel* TBillRowListFrm::label(const char* name) const
{
    return findChild<QLabel*>(QString::fromLatin1(name));
}

std::vector<std::pair<QString, QString>> TBillRowListFrm::PrintPairs() const
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const auto& [name, source] : desc_.printPairs) {
        // A null source means the window's caption. A name that matches no label stops a debug
        // build, and otherwise prints as an empty text.
        const QLabel* l = source ? label(source) : nullptr;
        Q_ASSERT(!source || l);
        pairs.emplace_back(name, source ? (l ? l->text().trimmed() : QString()) : windowTitle());
    }
    return pairs;
}

void TBillRowListFrm::PrintClick()
{
    PrintRequest req;
    req.key = PrintKey();
    if (req.key.isEmpty()) return;
    req.grid = sg;
    req.pairs = PrintPairs();
    RunPrintFrontEnd(this, req);
}

void TBillRowListFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not read the list again. A window with loadOnShow that is opened through
    // ShowBillRowList would list twice.
    if (desc_.loadOnShow && !e->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TBillRowListFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1 && !desc_.helpTopic.isEmpty()) {
        ShowHelpTopic(desc_.helpTopic);
        return;
    }
    // QDialog would press a default button on Enter, and its push buttons can become that by
    // taking the focus.
    if (isEnter(e)) return;    // no default button
    QDialog::keyPressEvent(e); // Esc closes
}

bool TBillRowListFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (isEnter(k) && desc_.enterOpens) {
            RunGuarded([this] { OpenCurrent(); });
            // Returning true keeps the key from the grid. Where Enter does not open a bill, it
            // goes on to the grid as usual.
            return true;
        }
        if (k->key() == Qt::Key_F1 && !desc_.helpTopic.isEmpty()) {
            ShowHelpTopic(desc_.helpTopic);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TBillRowListFrm::done(int r)
{
    // Accepting, rejecting and Esc all end here. The save is guarded so that an error in it does
    // not keep the dialog from closing.
    if (desc_.saveWidths && !desc_.widthKey.isEmpty()) RunGuarded([this] { SaveColWidths(sg, desc_.widthKey); });
    QDialog::done(r);
}

// The list is loaded before the window appears, so a failed load shows no window at all. When
// Opening() refuses, that counts as nothing listed, and a ClosedAtOpening list stays closed then
// too.
void ShowBillRowList(TBillRowListFrm& f)
{
    bool listed = false;
    if (!RunGuarded([&] { listed = f.FormShow(); })) return;
    if (!listed && f.Desc().empty == EmptyResult::ClosedAtOpening) return;
    plat::ui::execModal(&f);
}
