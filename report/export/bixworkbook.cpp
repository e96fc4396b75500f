/*
 * Holds a workbook in memory: sheets made of cell rectangles, with columns, rows, pictures and
 * page breaks. A sheet hands out ranges, and the caller sets value and look on them. A range keeps
 * just small indexes for font, borders, number format and formula; the lists behind them belong to
 * the workbook, so a range is usable only while its sheet and workbook live. Each sheet keeps its
 * ranges sorted by top row with no two sharing a cell, and the searches depend on that order.
 * Range objects are recycled, so a pointer to one is good until that range is replaced or its rows
 * are dropped.
 */
#include "report/export/bixworkbook.h"

#include "report/model/qellayout.h"

#include <QFont>
#include <algorithm>
#include <cmath>

namespace {

int mulDiv(long long a, long long b, long long c)
{
    // Rounds to the nearest whole number, halves away from zero: mulDiv(5, 1, 2) is 3. `c` must
    // not be zero.
    return int(std::llround(double(a) * double(b) / double(c)));
}

// The index of v in the list, appended when new; `last` is the index
// found the time before, which neighbouring cells mostly share.
template <typename T> quint16 intern(QList<T>& list, const T& v, quint16& last)
{
    // Entries are compared by value and found by a linear search, so the shortcut matters when
    // thousands of cells are set in turn.
    if (last < list.size() && list.at(last) == v) return last;
    qsizetype i = list.indexOf(v);
    if (i < 0) {
        list.append(v);
        i = list.size() - 1;
    }
    last = quint16(i);
    return last;
}

} // namespace

int BixAverageCharWidth()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(mulDiv(10, BixPixelsPerInch, 72));
    static const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The sample has 52 letters: a measured width of 312 pixels gives 6, and the added one makes
    // 7.
    return mulDiv(QelMeasurer().TextWidth(f, sample), 1, sample.size()) + 1;
}

QString BixTooManyColumnsText(int columns)
{
    return QString::fromUtf8("共%1列, 超过了.xls文件每个工作表最多256列的限制, 请导出为.html文件!").arg(columns);
}

QString BixTextsCutText(int cells)
{
    // Each arg call fills the lowest-numbered marker left, so the cell count must come first; the
    // limit then goes into both places of %2.
    return QString::fromUtf8("有%1个单元格的文字超过了.xls文件每个单元格最多%2个字符的限制, 已截断为%2个字符")
        .arg(cells)
        .arg(BixMaxTextLength);
}

QString BixCleanText(QString text)
{
    for (QChar& c : text)
        if (BixIsControl(c.unicode())) c = QChar(QChar::ReplacementCharacter);
    return text;
}

// ---- range

void TBixXLSRange::SetValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        SetValue(value.typeId() == QMetaType::QString ? *static_cast<const QString*>(value.constData())
                                                      : value.toString());
    else
        value_ = value;
}

void TBixXLSRange::SetValue(QString text)
{
    // One look at the characters: most texts hold no CR and no control.
    bool cr = false, control = false;
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    for (const char16_t* end = c + text.size(); c != end; ++c) {
        // The subtraction wraps in 16 bits: a line feed, 0x0A, becomes 0xFFEA and goes on to the
        // checks below, while 0x20 to 0x7E give 0 to 0x5E and pass.
        const char16_t u = *c;
        // Printable ASCII, and all from U+00A0 on, pass with one test.
        if (char16_t(u - 0x20) < 0x5F || u >= 0xA0) continue;
        cr = cr || u == u'\r';
        control = control || BixIsControl(u);
    }
    // Pairs are joined before controls are replaced: a CR replaced first would no longer match as
    // half of a pair.
    if (cr) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (control) text = BixCleanText(std::move(text));
    if (value_.isValid()) {
        value_ = QVariant(text);
        return;
    }
    // A range mostly has no value yet: an invalid variant holds nothing to
    // release, and a variant of no text made in its place takes the
    // characters over.
    new (&value_) QVariant(QString());
    static_cast<QString*>(const_cast<void*>(value_.constData()))->swap(text);
}

TBixXLSRange::Kind TBixXLSRange::kind() const
{
    // A formula outranks the value, but one set to empty text falls back to it. Types outside the
    // list, such as dates, booleans and a value not yet set, count as text.
    if (formula_ && !FormulaText().isEmpty()) return Formula;
    switch (value_.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return Number;
    default:
        return Text;
    }
}

const QString& TBixXLSRange::FormulaText() const
{
    return sheet_->Workbook()->formulas_[qsizetype(formula_)];
}
void TBixXLSRange::SetFormulaText(const QString& formula)
{
    QList<QString>& list = sheet_->Workbook()->formulas_;
    // Formulas are not shared the way fonts are: the first one set appends an entry for this
    // range, and later ones overwrite that entry, so no other range's formula changes.
    if (formula_) {
        list[qsizetype(formula_)] = formula;
    } else {
        list.append(formula);
        formula_ = quint32(list.size() - 1);
    }
}

const TBixFont& TBixXLSRange::Font() const
{
    return sheet_->Workbook()->Fonts()[font_];
}
void TBixXLSRange::SetFont(const TBixFont& font)
{
    // Equal fonts share one entry, so a change of font moves this range to another index and
    // leaves the entry alone for the other ranges using it.
    font_ = sheet_->Workbook()->InternFont(font);
}
const TBixXLSBorders& TBixXLSRange::Borders() const
{
    return sheet_->Workbook()->BorderSets()[borders_];
}
void TBixXLSRange::SetBorders(const TBixXLSBorders& borders)
{
    borders_ = sheet_->Workbook()->InternBorders(borders);
}
void TBixXLSRange::SetNumberFormat(const QString& format)
{
    format_ = sheet_->Workbook()->InternFormat(format);
}

// ---- columns and rows

int TBixXLSCol::WidthPixels() const
{
    // Width counts 1/256 of an average character. With an average of 7 pixels, 2560 gives 70
    // pixels; 75 pixels are stored as 2743, which reads back as 75.
    return mulDiv(Width, BixAverageCharWidth(), 256);
}
void TBixXLSCol::SetWidthPixels(int pixels)
{
    Width = mulDiv(pixels, 256, BixAverageCharWidth());
}
int TBixXLSRow::HeightPixels() const
{
    // Height is in twips, 1440 to the inch.
    return mulDiv(Height, BixPixelsPerInch, 1440);
}
void TBixXLSRow::SetHeightPixels(int pixels)
{
    Height = mulDiv(pixels, 1440, BixPixelsPerInch);
}

// ---- sheet

int TBixXLSWorksheet::Index() const
{
    if (!book_) return -1;
    for (int i = 0; i < book_->SheetCount(); ++i)
        if (book_->Sheet(i) == this) return i;
    return -1;
}

void TBixXLSWorksheet::SetName(const QString& name)
{
    // The cut to 31 characters comes before the trim, so leading blanks count towards the limit
    // and a blank left at the cut goes too.
    name_ = BixCleanText(name.left(31)).trimmed();
}

TBixXLSRange* TBixXLSWorksheet::AddRange(int left, int top, int right, int bottom)
{
    // A range with exactly these bounds is returned as it is, value included; any others that
    // overlap are removed first.
    return placeRange(left, top, right, bottom, true);
}

TBixXLSRange* TBixXLSWorksheet::AddNewRange(int left, int top, int right, int bottom)
{
    // Gives null when any cell is already taken, even by a range of the same bounds, and then
    // leaves the sheet unchanged.
    return placeRange(left, top, right, bottom, false);
}

TBixXLSRange* TBixXLSWorksheet::placeRange(int left, int top, int right, int bottom, bool replace)
{
    // Every range one row high: one starting below every range, or right of
    // every range on the last row, shares no cell with any.
    if (tallest_ == 1 && bottom == top && (top > lastTop_ || (top == lastTop_ && left > lastRight_))) {
        // Going last keeps the order by top row, and `tallest_` can stay at 1 since the new range
        // is one row high.
        TBixXLSRange* r = takeRange(left, top, right, bottom);
        ranges_.push_back(r);
        lastRight_ = top > lastTop_ ? right : std::max(lastRight_, right);
        lastTop_ = top;
        extend(left, top, right, bottom);
        return r;
    }
    // No range is taller than `tallest_`, so one starting above `from` ends before `top`. With top
    // 10 and tallest 3, `from` is 8: a range starting at row 7 reaches row 9 at most.
    const int from = top - tallest_ + 1;
    // Ranges mostly arrive in order of rows: one that starts on or below the
    // last range's row goes last, and only the ranges from row `from` on
    // can share a cell with it.
    if (ranges_.empty() || ranges_.back()->Top <= top) {
        bool overlap = false;
        // Walks back from the end. No range here starts below `top`, so the overlap test can leave
        // out the comparison with `bottom`.
        for (size_t k = ranges_.size(); k > 0 && ranges_[k - 1]->Top >= from && !overlap; --k) {
            const TBixXLSRange* s = ranges_[k - 1];
            overlap = s->Left <= right && left <= s->Right && top <= s->Bottom;
        }
        if (overlap && !replace) return nullptr;
        if (!overlap) return newRange(ranges_.size(), false, left, top, right, bottom);
    }
    // Else search the tail first, in growing steps, before the whole list.
    size_t lo = ranges_.size(), step = 8;
    // With 100 ranges `lo` goes to 92, 76, 44, then 0, stopping once the range before it starts
    // above `from`. The binary search then needs to look only from `lo` on.
    while (lo > 0 && ranges_[lo - 1]->Top >= from) {
        lo = lo > step ? lo - step : 0;
        step *= 2;
    }
    auto it = std::lower_bound(ranges_.begin() + std::ptrdiff_t(lo), ranges_.end(), from,
                               [](const TBixXLSRange* r, int t) { return r->Top < t; });
    size_t i = size_t(it - ranges_.begin());
    size_t insertAt = i;
    bool removed = false;
    while (i < ranges_.size() && ranges_[i]->Top <= bottom) {
        TBixXLSRange* s = ranges_[i];
        // Two rectangles overlap when they share any cell.
        const bool overlap = s->Left <= right && left <= s->Right && s->Top <= bottom && top <= s->Bottom;
        if (overlap && !replace) return nullptr;
        if (s->Left == left && s->Top == top && s->Right == right && s->Bottom == bottom) return s;
        if (overlap) {
            // Clearing releases the text now, as the object may wait long for reuse. `i` stays put
            // because the next range slides into its place.
            s->value_.clear();
            free_.push_back(s);
            ranges_.erase(ranges_.begin() + std::ptrdiff_t(i));
            removed = true;
            if (insertAt > i) --insertAt;
            continue;
        }
        // The new range goes behind the last one starting on or above its row, which keeps the
        // list sorted.
        if (s->Top <= top) insertAt = i + 1;
        ++i;
    }
    return newRange(insertAt, removed, left, top, right, bottom);
}

TBixXLSRange* TBixXLSWorksheet::takeRange(int left, int top, int right, int bottom)
{
    TBixXLSRange* r;
    constexpr size_t kBlock = 4096;
    if (!free_.empty()) {
        r = free_.back();
        free_.pop_back();
        r->reset(left, top, right, bottom);
    } else {
        // Ranges live in fixed blocks, so adding a block moves none of them and the pointers in
        // `ranges_` and `free_` stay valid. `storeUsed_` counts within the last block.
        if (store_.empty() || storeUsed_ == kBlock) {
            store_.emplace_back(new TBixXLSRange[kBlock]);
            storeUsed_ = 0;
        }
        // Fresh from its block: only the place is set.
        r = &store_.back()[storeUsed_++];
        r->sheet_ = this;
        r->Left = left;
        r->Top = top;
        r->Right = right;
        r->Bottom = bottom;
    }
    return r;
}

TBixXLSRange* TBixXLSWorksheet::newRange(size_t insertAt, bool removed, int left, int top, int right, int bottom)
{
    TBixXLSRange* r = takeRange(left, top, right, bottom);
    if (insertAt == ranges_.size())
        ranges_.push_back(r);
    else
        ranges_.insert(ranges_.begin() + std::ptrdiff_t(insertAt), r);
    if (top > lastTop_) {
        lastTop_ = top;
        lastRight_ = right;
    } else if (top == lastTop_) {
        lastRight_ = std::max(lastRight_, right);
    }
    // A removed range may have been the tallest, so the height is counted anew; otherwise it can
    // only grow. Too small a value would make the searches miss overlaps.
    if (removed) {
        tallest_ = 1;
        for (const auto& s : ranges_)
            tallest_ = std::max(tallest_, s->Bottom - s->Top + 1);
    } else {
        tallest_ = std::max(tallest_, bottom - top + 1);
    }
    extend(left, top, right, bottom);
    return r;
}

TBixXLSCol& TBixXLSWorksheet::Cols(int index)
{
    for (auto& c : cols_)
        if (c.Index == index) return c;
    cols_.push_back(TBixXLSCol{index});
    // A negative FirstCol means that no column exists yet.
    if (FirstCol < 0 || index < FirstCol) FirstCol = index;
    LastCol = std::max(LastCol, index);
    return cols_.back();
}

const TBixXLSCol* TBixXLSWorksheet::FindCol(int index) const
{
    for (const auto& c : cols_)
        if (c.Index == index) return &c;
    return nullptr;
}

TBixXLSRow& TBixXLSWorksheet::Rows(int index)
{
    // The slot holds the row's position in `rows_` plus one, zero meaning no row. Adding rows 5, 8
    // and 3 in turn leaves `rowBase_` at 3 and the slots at 3, 0, 1, 0, 0, 2.
    int& at = rowSlot(index);
    if (at) return rows_[size_t(at - 1)];
    rows_.push_back(TBixXLSRow{index});
    at = int(rows_.size());
    if (FirstRow < 0 || index < FirstRow) FirstRow = index;
    LastRow = std::max(LastRow, index);
    return rows_.back();
}

const TBixXLSRow* TBixXLSWorksheet::FindRow(int index) const
{
    const qint64 at = qint64(index) - rowBase_;
    if (at < 0 || at >= qint64(rowAt_.size()) || !rowAt_[size_t(at)]) return nullptr;
    return &rows_[size_t(rowAt_[size_t(at)] - 1)];
}

int& TBixXLSWorksheet::rowSlot(int index)
{
    if (rowAt_.empty()) {
        rowBase_ = index;
    } else if (index < rowBase_) {
        rowAt_.insert(rowAt_.begin(), size_t(qint64(rowBase_) - index), 0);
        rowBase_ = index;
    }
    const size_t at = size_t(qint64(index) - rowBase_);
    if (at >= rowAt_.size()) rowAt_.resize(at + 1, 0);
    return rowAt_[at];
}

TBixImage& TBixXLSWorksheet::AddImage(int col, int row, const QImage& picture, int bottomRow, int rightCol)
{
    TBixImage img;
    img.Left = col;
    img.Top = row;
    img.Right = rightCol;
    img.Bottom = bottomRow;
    img.Picture = picture;
    Pictures.append(img);
    // The reference is good until the next picture is added, as the list may then move.
    return Pictures.last();
}

void TBixXLSWorksheet::AddPageBreak(int row)
{
    // The set filters out repeats, while the list keeps the breaks in the order they were added.
    if (breakRows_.insert(row).second) breaks_.append(row);
}

int TBixXLSWorksheet::FirstRangeFrom(int row) const
{
    // Gives the number of ranges when none starts at `row` or below. A taller range that starts
    // above and reaches into `row` is not counted.
    return int(std::partition_point(ranges_.begin(), ranges_.end(), [&](const TBixXLSRange* r) { return r->Top < row; }) -
               ranges_.begin());
}

void TBixXLSWorksheet::DropRowsBefore(int row)
{
    const auto end = std::partition_point(ranges_.begin(), ranges_.end(), [&](const TBixXLSRange* r) { return r->Top < row; });
    // Those that reach `row` stay, in their order.
    auto kept = ranges_.begin();
    for (auto it = ranges_.begin(); it != end; ++it) {
        TBixXLSRange* r = *it;
        if (r->Bottom >= row) {
            *kept++ = r;
        } else {
            r->value_.clear();
            free_.push_back(r);
        }
    }
    ranges_.erase(kept, end);
    // With a scaled picture present the row records all stay, though the ranges above are already
    // gone.
    if (std::any_of(Pictures.cbegin(), Pictures.cend(), [](const TBixImage& p) { return p.ScaleY > 0; })) return;
    std::erase_if(rows_, [&](const TBixXLSRow& r) { return r.Index < row; });
    if (row > rowBase_) {
        rowAt_.erase(rowAt_.begin(), rowAt_.begin() + std::ptrdiff_t(std::min<qint64>(qint64(row) - rowBase_, qint64(rowAt_.size()))));
        rowBase_ = row;
    }
    // Erasing rows shifted the positions in `rows_`, so the slots are renumbered: for rows 0 to 4
    // cut at 3, the slots left are 4 and 5 and become 1 and 2.
    for (size_t i = 0; i < rows_.size(); ++i)
        rowAt_[size_t(rows_[i].Index - rowBase_)] = int(i + 1);
}

int TBixXLSWorksheet::DefaultColWidthPixels() const
{
    return BixAverageCharWidth() * 9;
}

int TBixXLSWorksheet::DefaultRowHeightPixels() const
{
    return mulDiv(285, BixPixelsPerInch, 1440);
}

// ---- workbook

TBixXLSWorkbook::TBixXLSWorkbook()
{
    // Entry 0 of each list is the default. For formulas it also stands for none: without the blank
    // entry the first formula would get index 0 and be taken as missing.
    fonts_.append(TBixFont());
    borders_.append(TBixXLSBorders());
    formats_.append(QString());
    formulas_.append(QString());
}

TBixXLSWorkbook::~TBixXLSWorkbook() = default;

TBixXLSWorksheet* TBixXLSWorkbook::AddSheet()
{
    auto* s = new TBixXLSWorksheet(this);
    s->name_ = QStringLiteral("Sheet%1").arg(sheets_.size() + 1);
    sheets_.emplace_back(s);
    return s;
}

int TBixXLSWorkbook::IndexOfSheet(const QString& name) const
{
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->Name() == name) return int(i);
    return -1;
}

quint16 TBixXLSWorkbook::InternFont(const TBixFont& f)
{
    return intern(fonts_, f, lastFont_);
}
quint16 TBixXLSWorkbook::InternBorders(const TBixXLSBorders& b)
{
    return intern(borders_, b, lastBorders_);
}
quint16 TBixXLSWorkbook::InternFormat(const QString& f)
{
    return intern(formats_, f, lastFormat_);
}
