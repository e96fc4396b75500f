/*
 * Holds a table row and its cells: text, calculated value, merging, measuring, drawing and
 * storage. A cell's source is Memo; Calculate evaluates it into ValueText, and a changed value
 * passes through CalcHeight to find the height it needs. The row takes the largest need in
 * UpdateLine, sets its cells side by side and has CalcTextRect derive the rectangles the drawing
 * reads, so heights must be settled before rectangles. Merged cells point to one master that holds
 * the text of the whole area. Merge links are stored as row and cell numbers, so a linked cell
 * must exist before the link is loaded.
 */
#include "qelcell.h"

#include "qeldraw.h"
#include "qellayout.h"
#include "qelpagebase.h"
#include "qelpagestore.h"
#include "qelstream.h"
#include "qeluibase.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/common/qelthreads.h"
#include "report/common/qelutils.h"

#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <vector>

// ---- Border and diagonal records

TQelCellBorder ReadCellBorder(QIODevice& s)
{
    TQelCellBorder b;
    b.Width = ReadByte(s);
    b.Style = ReadByte(s);
    // Two filler bytes bring the record to 8 bytes; SaveToStream writes them as a zero int16
    // between the style and the colour.
    SkipBytes(s, 2);
    b.Color = ReadInt32(s);
    return b;
}

// The order differs from a border's: both integers come first, then width, style and two filler
// bytes, 12 bytes in all.
TQelCellDiagonal ReadCellDiagonal(QIODevice& s)
{
    TQelCellDiagonal d;
    d.Lines = ReadInt32(s);
    d.Color = ReadInt32(s);
    d.Width = ReadByte(s);
    d.Style = ReadByte(s);
    SkipBytes(s, 2);
    return d;
}

// The inheritance test is what makes the static_cast valid. A class without a create function or
// outside the cell family gives nullptr: AssignLine then falls back to a plain cell, and
// ChangeCellClass leaves the row as it was. The caller owns the new cell.
TQelReportCell* CreateCellOfClass(const TQelClass& cls)
{
    if (!cls.create || !cls.InheritsFrom(TQelReportCell::StaticClass())) return nullptr;
    return static_cast<TQelReportCell*>(cls.create());
}

// ---- TQelReportCell

QEL_DEFINE_CLASS(TQelReportCell, TQelView)

namespace {

// Free blocks the size of a plain cell, linked through their first bytes;
// taken from slabs that live as long as the program.
class CellPool {
public:
    // Hands out raw memory with no object in it. An empty list is refilled by grow under the same
    // lock, so a failure to get a slab leaves here as an exception with the list still empty.
    void* take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_free) grow();
        Block* b = m_free;
        m_free = b->next;
        return b;
    }
    // The block goes back to the free list, not to the system, and is the next one take hands out.
    void give(void* p)
    {
        std::lock_guard lock(m_mutex);
        push(p);
    }

private:
    struct Block {
        Block* next;
    };
    // The size is rounded up to a multiple of the strictest alignment, so that blocks laid end to
    // end in a slab stay aligned. With an alignment of 16, a size of 1000 becomes (1000 + 15) / 16
    // * 16 = 1008.
    static constexpr std::size_t kBlock =
        (sizeof(TQelReportCell) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    // Slabs of 2 MB, aligned so that the system may back each with one
    // large page: thousands of cells then cost one page fault, not hundreds.
    static constexpr std::size_t kSlab = std::size_t(2) << 20;
    // The link overwrites the first bytes of the block, so the cell in it must already be
    // destroyed.
    void push(void* p)
    {
        auto* b = static_cast<Block*>(p);
        b->next = m_free;
        m_free = b;
    }
    static char* newSlab()
    {
        // aligned_alloc wants a size that is a multiple of the alignment; here the two are equal.
        auto* slab = static_cast<char*>(std::aligned_alloc(kSlab, kSlab));
        if (!slab) throw std::bad_alloc();
#ifdef __linux__
        // This is only a hint. Its result is ignored because the slab works just as well on
        // ordinary pages.
        madvise(slab, kSlab, MADV_HUGEPAGE);
#endif
        return slab;
    }
    // The next slab is taken from the system and its pages touched on a
    // thread of its own while the cells before it are used: the system
    // clears 2 MB on the first touch, which the preparing thread would
    // otherwise wait for.
    // The thread is left to end by itself: the pool lives as long as the
    // program, and a slab made at its end is not waited for.
    void prepareNext()
    {
        // With m_next left without a state, the next grow takes its slab itself.
        if (qelthreads::detail::StartRefused()) {
            m_next = {};
            return;
        }
        try {
            std::promise<char*> made;
            // The future must be taken before the promise moves into the thread. A future made
            // from a promise does not wait when it is destroyed or replaced, unlike one from
            // std::async.
            m_next = made.get_future();
            std::thread([made = std::move(made)]() mutable {
                try {
                    char* slab = newSlab();
                    // One write for every 4096 bytes makes 512 writes for the slab. The volatile
                    // access keeps the compiler from dropping stores whose values are not read.
                    for (std::size_t at = 0; at < kSlab; at += 4096)
                        static_cast<volatile char*>(slab)[at] = 0;
                    made.set_value(slab);
                } catch (...) {
                    // An exception that left the thread function would end the program. Passed
                    // through the promise, it is thrown again by get() in grow, on the thread that
                    // needs the cell.
                    made.set_exception(std::current_exception());
                }
            }).detach();
        } catch (const std::system_error&) {
            m_next = {}; // no thread: the next slab is taken when needed
        }
    }
    void grow()
    {
        // Runs with m_mutex held by take. get() waits if the thread has not finished, and leaves
        // m_next without a state even when it throws, so a later grow falls back to newSlab.
        char* slab = m_next.valid() ? m_next.get() : newSlab();
        prepareNext();
        // Pushing from the last block to the first leaves the lowest address on top, so cells made
        // one after another lie next to each other. The division rounds down, and the rest of the
        // slab stays unused.
        for (std::size_t i = kSlab / kBlock; i-- > 0;)
            push(slab + i * kBlock);
    }
    std::mutex m_mutex;
    Block* m_free = nullptr;
    std::future<char*> m_next;
};

CellPool& cellPool()
{
    // The pool is not deleted, so cells destroyed while the program's static objects go away can
    // still return their blocks.
    static CellPool* pool = new CellPool;
    return *pool;
}

} // namespace

// Address checking sees each cell as the heap's own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_CELLS_ON_HEAP
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QEL_CELLS_ON_HEAP)
constexpr bool kCellPool = false;
#else
constexpr bool kCellPool = true;
#endif

// Only an object of exactly the plain cell's size fits a block. A derived kind with fields of its
// own is larger and comes from the heap.
void* TQelReportCell::operator new(std::size_t size)
{
    return kCellPool && size == sizeof(TQelReportCell) ? cellPool().take() : ::operator new(size);
}

// The test must stay the same as in operator new; otherwise a heap block would enter the free list
// or a pool block would reach the heap.
void TQelReportCell::operator delete(void* p, std::size_t size)
{
    if (!p) return;
    if (kCellPool && size == sizeof(TQelReportCell))
        cellPool().give(p);
    else
        ::operator delete(p); // unsized: compilers without sized deallocation take it too
}

TQelReportCell::TQelReportCell() : LogFont(QelDefaultCellFont())
{
    Width = 130;
    Height = 22;
    FillColor = clWhite;
    BaseName = QStringLiteral("Cell");
    KindCode = 0;
}

// Cuts the merge links in both directions so that no pointer to this cell stays behind in them.
// The row's Cells list is not touched: whoever deletes a cell must take it out of the list first,
// as ~TQelReportLine and ChangeCellClass do.
TQelReportCell::~TQelReportCell()
{
    if (Master) Master->Merged.removeAll(this);
    for (TQelReportCell* m : std::as_const(Merged))
        if (m->Master == this) m->Master = nullptr;
}

QString TQelReportCell::GetText() const
{
    // One line trims to the same as the line with its line end.
    if (Memo.size() == 1) return QelTrim(Memo.front());
    return QelTrim(QelLinesText(Memo));
}

// Clearing DataMemo marks the new text as source again, so one that begins with = is evaluated.
// Calculate may throw EQelError, and by then Memo already holds the new text.
void TQelReportCell::SetText(const QString& s)
{
    if (s == GetText()) return;
    Memo = QelTextLines(s);
    DataMemo.clear();
    Calculate();
}

// Empties the fields directly, without a calculation or a new height; the heights and rectangles
// stay as they were.
void TQelReportCell::ClearContents()
{
    DataMemo.clear();
    ValueText.clear();
    DisplayFormat.clear();
    Memo.clear();
}

void TQelReportCell::SetValue(const QVariant& value)
{
    SetAsText(QelIsNull(value) ? QString() : QelValueText(value));
}

// Values are compared and stored trimmed. An unchanged value returns before CalcHeight, so a
// change of font, width or border has to ask for the height itself.
void TQelReportCell::SetAsText(const QString& s)
{
    const QString text = QelTrim(s);
    if (text == QelTrim(ValueText)) return;
    ValueText = text;
    CalcHeight();
}

QVariant TQelReportCell::GetValue()
{
    return QelTrim(ValueText);
}

QString TQelReportCell::GetAsText()
{
    return QelTrim(ValueText);
}

// Only a cell of exactly the plain class that stands in a row shows its calculated value. Here a
// derived kind or an object placed freely on a page shows its memo text.
QString TQelReportCell::GetDisplayText()
{
    if (Line && &ClassType() == &TQelReportCell::StaticClass()) return QelTrim(ValueText);
    return GetText();
}

// LineIndex is trusted only when the page really has this row there. If it says 5 but a row was
// inserted above, Rows.at(5) is another row and the search finds 6. A row that its page does not
// list, or one without a page, answers LineIndex, and a cell without a row -1.
int TQelReportCell::RowIndex() const
{
    if (!Line) return -1;
    if (const TQelPageBase* page = Line->Page) {
        // The row's own index while it holds: a page of many merged rows is
        // written without searching its rows for each.
        const int at = Line->LineIndex;
        if (at >= 0 && at < page->Rows.size() && page->Rows.at(at) == Line) return at;
        const int i = int(page->Rows.indexOf(Line));
        if (i >= 0) return i;
    }
    return Line->LineIndex;
}

// Rows and cells are counted from 1 for the reader: row index 0 and cell index 2 are reported as
// row 1, cell 3.
QString TQelReportCell::ErrorPlace() const
{
    if (Line)
        return QString::fromUtf8("\r\n单元格[%1行,%2格] 表达式: ")
            .arg(RowIndex() + 1)
            .arg(Line->Cells.indexOf(const_cast<TQelReportCell*>(this)) + 1);
    return QString::fromUtf8("\r\n对象:") + Name + QString::fromUtf8(",表达式: ");
}

namespace {

// A text a calculation would take as a formula or a field reference.
bool readsAsExpression(const QString& text)
{
    return text.startsWith(QLatin1Char('=')) || text.startsWith(QLatin1Char('\''));
}

// Restores the current object when a calculation ends.
struct CurCellScope {
    // The object that was current before. A calculation started inside another one gives the outer
    // cell back, and the destructor does so even when the evaluation throws.
    rpt::QelScriptObject* saved;
    explicit CurCellScope(TQelView* cell) : saved(rpt::EvalContext().cell) { rpt::EvalContext().cell = &cell->ScriptObject(); }
    ~CurCellScope() { rpt::EvalContext().cell = saved; }
};

} // namespace

// Runs the cell's script if one is due, then decides whether the memo is empty, a formula, a field
// reference or plain text, and stores the result as the value. While a report is prepared, a
// result also replaces the memo, so the formula is gone afterwards. Evaluation errors leave as
// EQelError with the cell's place; an error while storing the value only sets ValueError.
void TQelReportCell::Calculate()
{
    TQelPageBase* page = GetReport();
    TQelPageBase* root = page ? page->RootReport() : nullptr;
    const bool preparing = root && (root->State & psPreparing);
    const bool secondPass = root && (root->State & psSecondPass);

    // The script runs in the first pass only, and before the memo is read, because it may change
    // the cell. Afterwards it is cleared, so a further calculation of this cell does not run it
    // again; a script that throws is kept.
    if (preparing && !secondPass && !QelTrim(QelLinesJoined(Script)).isEmpty()) {
        {
            CurCellScope scope(this);
            try {
                if (QelEngine().runScript) QelEngine().runScript(this, Script);
            } catch (const std::runtime_error& e) {
                throw EQelError(QString::fromUtf8(e.what()) + ErrorPlace());
            }
        }
        ScriptCode.clear();
        Script.clear();
    }

    const QString text = GetText();
    if (text.isEmpty()) {
        SetAsText(QString());
        return;
    }
    // Data left by an earlier calculation is text, whatever it begins with.
    const bool data = !DataMemo.isEmpty() && text == DataMemo;
    const bool formula = !data && text.startsWith(QLatin1Char('='));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // A quote alone does not make a reference; a dot with something after it is needed. "'ds.name"
    // has its dot at 3 of 8 characters and counts, while "'ds." ends with its dot and stays text.
    const bool reference = !data && text.startsWith(QLatin1Char('\'')) && dot >= 0 && dot < text.size() - 1;
    // The mark must be followed by at least two characters: "=12" is evaluated, "=1" is shown as
    // it stands.
    if (text.size() > 2 && (formula || reference)) {
        const QString expr = text.mid(1);
        QVariant value;
        {
            CurCellScope scope(this);
            try {
                value = QelEvaluate(expr);
            } catch (const std::runtime_error& e) {
                // Parser, value and conversion errors alike.
                throw EQelError(QString::fromUtf8(e.what()) + ErrorPlace() + expr);
            }
        }
        try {
            // SetValue also measures the cell, so this can fail after a successful evaluation. The
            // flag makes Paint show the error mark or nothing in place of the text.
            SetValue(value);
            ValueError = false;
        } catch (const std::exception&) {
            ValueError = true;
        }
        if (preparing) {
            // The page macros hold no letters: no case to fold.
            const bool pageRef = std::any_of(Memo.cbegin(), Memo.cend(), [](const QString& line) {
                return line.contains(u"页码#") || line.contains(u"总页数#");
            });
            // A memo with a page macro keeps its formula through the first pass and is evaluated
            // again in the second, where the result replaces it. Other memos are replaced at once.
            if (!pageRef || secondPass) {
                Memo = QelTextLines(GetAsText());
                const QString left = GetText();
                // Read from the new memo, so that DataMemo is exactly the text the next
                // calculation compares with.
                DataMemo = readsAsExpression(left) ? left : QString();
            }
        }
        return;
    }
    try {
        SetAsText(text);
        ValueError = false;
    } catch (const std::exception&) {
        ValueError = true;
    }
}

// Copies look, script and format; copyContent adds the texts, and keepPlace leaves this cell's
// column, size and merging alone. Nothing is recalculated: CellRect is emptied for a new place,
// and the caller has to lay the row out. Cells merged into the source stay with the source.
void TQelReportCell::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    Indent = source.Indent;
    if (!keepPlace) {
        CellIndex = source.CellIndex;
        CellLeft = source.CellLeft;
        CellWidth = source.CellWidth;
        MinHeight = source.MinHeight;
        NeededHeight = source.NeededHeight;
        CellRect = {};
    }
    Borders = source.Borders;
    TextRect = source.TextRect;
    Diagonal = source.Diagonal;
    TextColor = source.TextColor;
    FillColor = source.FillColor;
    HAlign = source.HAlign;
    VAlign = source.VAlign;
    if (copyContent) {
        Memo = source.Memo;
        DataMemo = source.DataMemo;
        ValueText = source.GetAsText();
    }
    ScriptCode = source.ScriptCode;
    Script = source.Script;
    DisplayFormat = source.DisplayFormat;
    TextMode = source.TextMode;
    LogFont = source.LogFont;
    if (!keepPlace && source.Master && source.Master != this) {
        TQelReportCell* master = source.Master;
        // With mergeInsert the copy takes the spot just before the source, so [a, source, b]
        // becomes [a, copy, source, b], and no text moves. Otherwise AddMergedCell appends the
        // copy's text to the master's and empties the copy.
        if (mergeInsert) {
            if (!master->Merged.contains(this)) {
                const qsizetype at = master->Merged.indexOf(&source);
                master->Merged.insert(at < 0 ? master->Merged.size() : at, this);
            }
            Master = master;
        } else {
            master->AddMergedCell(this);
        }
    }
}

void TQelReportCell::SetIndent(qint32 v)
{
    // A value outside 0 to 30 is ignored, not brought into range.
    if (v < 0 || v > 30 || v == Indent) return;
    Indent = v;
    CalcHeight();
    InvalidateCell();
}

// Moves the edge shared with the cell to the left while the right edge stays. For a cell at 100
// with width 80, a new left of 120 gives width 60, and the previous cell is widened to end at 120.
// The width must be changed first because it needs the old CellLeft.
void TQelReportCell::SetCellLeft(qint32 v)
{
    CellWidth -= v - CellLeft;
    CellLeft = v;
    CalcTextRect();
    if (Line) {
        const qsizetype i = Line->Cells.indexOf(this);
        if (i > 0) {
            TQelReportCell* prev = Line->Cells.at(i - 1);
            prev->CellWidth = CellLeft - prev->CellLeft;
            prev->CalcTextRect();
            prev->InvalidateCell();
        }
    }
    InvalidateCell();
}

// Moves the edge shared with the cell to the right. If the width goes from 80 to 100, a next cell
// at 180 with width 60 moves to 200 with width 40, so its right edge stays at 240. The last cell
// has no neighbour to take from, and the row grows.
void TQelReportCell::SetCellWidth(qint32 v)
{
    v = std::max(v, 10);
    // Taken after the minimum of 10 is applied, so the neighbour moves by what this cell really
    // gains.
    const qint32 change = v - CellWidth;
    CellWidth = v;
    CalcHeight();
    CalcTextRect();
    InvalidateCell();
    if (Line) {
        const qsizetype i = Line->Cells.indexOf(this);
        if (i >= 0 && i + 1 < Line->Cells.size()) {
            TQelReportCell* next = Line->Cells.at(i + 1);
            next->CellLeft += change;
            next->CellWidth -= change;
            next->CalcTextRect();
        }
    }
}

void TQelReportCell::SetLeft(qint32 v)
{
    TQelView::SetLeft(v);
    // CalcTextRect returns early for an object with neither row nor page, so the rectangle is set
    // here first. The three setters that follow do the same.
    CellRect = {GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    CalcTextRect();
}

void TQelReportCell::SetTop(qint32 v)
{
    TQelView::SetTop(v);
    CellRect = {GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    CalcTextRect();
}

void TQelReportCell::SetWidth(qint32 v)
{
    TQelView::SetWidth(v);
    CellRect = {GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    CalcTextRect();
}

void TQelReportCell::SetHeight(qint32 v)
{
    TQelView::SetHeight(v);
    CellRect = {GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    CalcTextRect();
}

void TQelReportCell::SetMemo(const QStringList& lines)
{
    // Must come before Calculate, or new lines equal to the old DataMemo would be taken as data
    // and not evaluated.
    DataMemo.clear();
    TQelView::SetMemo(lines);
    Calculate();
}

// Left and right borders are shared with the neighbour, which gets the same border through this
// method. The neighbour calls back, finds its border equal and returns, which ends the recursion;
// so the border must be stored before it is passed on. Top and bottom borders are not passed to
// other rows.
void TQelReportCell::SetBorder(int side, const TQelCellBorder& border)
{
    if (side < 0 || side > 3 || Borders[side] == border) return;
    Borders[side] = border;
    CalcHeight();
    CalcTextRect();
    InvalidateCell();
    if (!Line || (side != sdLeft && side != sdRight)) return;
    const qsizetype i = Line->Cells.indexOf(this);
    if (side == sdLeft && i > 0) Line->Cells.at(i - 1)->SetBorder(sdRight, border);
    if (side == sdRight && i >= 0 && i + 1 < Line->Cells.size()) Line->Cells.at(i + 1)->SetBorder(sdLeft, border);
}

TQelRect TQelReportCell::GetRect(int kind) const
{
    // The borders are indexed left, top, right, bottom. With a left edge of 100 and a border of 2,
    // the inner rectangle starts at 102 and the frame at 98; another kind gives CellRect itself.
    // The sums are done in 64 bits so that extreme coordinates do not overflow.
    TQelRect r = CellRect;
    if (kind == crInner)
        r = {QelPixels(qint64(r.Left) + Borders[0].Width), QelPixels(qint64(r.Top) + Borders[1].Width),
             QelPixels(qint64(r.Right) - Borders[2].Width), QelPixels(qint64(r.Bottom) - Borders[3].Width)};
    else if (kind == crFrame)
        r = {QelPixels(qint64(r.Left) - Borders[0].Width), QelPixels(qint64(r.Top) - Borders[1].Width),
             QelPixels(qint64(r.Right) + Borders[2].Width), QelPixels(qint64(r.Bottom) + Borders[3].Width)};
    return r;
}

TQelRect TQelReportCell::PaintRect() const
{
    if (Line) return GetRect(crInner);
    return {GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
}

TQelRect TQelReportCell::GetFrameRect() const
{
    return GetRect(crFrame);
}

void TQelReportCell::SetDisplayFormat(const QString& f)
{
    if (f == DisplayFormat) return;
    DisplayFormat = f;
    InvalidateCell();
}

void TQelReportCell::SetTextMode(quint8 mode)
{
    if (mode == TextMode) return;
    TextMode = mode;
    CalcHeight();
}

void TQelReportCell::SetLogFont(const TQelLogFont& f)
{
    LogFont = f;
    CalcHeight();
}

TQelPageBase* TQelReportCell::GetReport() const
{
    // AddCell clears Page, so a cell in a row finds its page through the row and follows it when
    // the row's Page changes.
    if (Page) return Page;
    return Line ? Line->Page : nullptr;
}

bool TQelReportCell::IsEditing() const
{
    TQelPageBase* page = GetReport();
    return page && page->IsEditingCell(this);
}

void TQelReportCell::InvalidateCell()
{
    // The frame rectangle includes the border widths outside CellRect, so they are repainted too.
    if (TQelPageBase* page = GetReport()) page->InvalidateRect(GetFrameRect());
}

qint32 TQelReportCell::GetLineHeight() const
{
    return Line ? Line->GetHeight() : 0;
}

qint32 TQelReportCell::GetLineTop() const
{
    return Line ? Line->Top : 0;
}

qint32 TQelReportCell::GetRowNeededHeight() const
{
    return Line ? std::max(NeededHeight, MinHeight) : 0;
}

void TQelReportCell::Edit()
{
    if (Line) {
        if (TQelPageBase* page = GetReport()) page->BeginCellEdit(this);
    } else if (QelUiOffers(TQelUi::MemoEditor)) {
        QelUi().EditMemo(this);
    }
}

// Takes the cell from its former master, appends its text to this memo and empties it.
// MergedNeededHeight is not measured anew here; ChangeCellClass calls Calculate afterwards for
// that.
void TQelReportCell::AddMergedCell(TQelReportCell* cell)
{
    if (!cell || cell == this || Merged.contains(cell)) return;
    if (cell->Master && cell->Master != this) cell->Master->Merged.removeAll(cell);
    // Set before SetText, whose recalculation then treats the cell as merged and does not measure
    // it by itself.
    cell->Master = this;
    Memo = QelTextLines(QelLinesText(Memo) + cell->GetText());
    cell->SetText(QString());
    Merged.append(cell);
    // Cells merged into the new one move here as well, which keeps merging one level deep. The
    // list is copied because the original is cleared before the loop.
    const QList<TQelReportCell*> inner = cell->Merged;
    cell->Merged.clear();
    for (TQelReportCell* m : inner) {
        if (m == this || Merged.contains(m)) continue;
        m->Master = this;
        Merged.append(m);
    }
}

void TQelReportCell::ReleaseMerged()
{
    const QList<TQelReportCell*> cells = Merged;
    Merged.clear();
    for (TQelReportCell* m : cells) {
        // The link is cut before CalcHeight; with a master still set, the cell would lay out the
        // merge instead of measuring its own text. The joined text stays with the master.
        m->Master = nullptr;
        m->CalcHeight();
    }
}

void TQelReportCell::RemoveMerged(TQelReportCell* cell)
{
    if (!cell) return;
    Merged.removeAll(cell);
    if (cell->Master == this) cell->Master = nullptr;
}

// ---- Layout

namespace {

qint32 emptyHeight(const TQelReportCell& c)
{
    // Both borders and 5 pixels: with borders of 1 and 1 the height is 7.
    return c.Borders[sdTop].Width + c.Borders[sdBottom].Width + 5;
}

// Rows holding cells merged into a master, other than the master's row,
// each once.
QList<TQelReportLine*> mergedRows(const TQelReportCell& master)
{
    QList<TQelReportLine*> rows;
    for (const TQelReportCell* m : master.Merged)
        if (m->Line && m->Line != master.Line && !rows.contains(m->Line)) rows << m->Line;
    return rows;
}

// The merged cells ask for an empty cell's height, except the one in the
// lowest row, which asks for what the master's text still lacks.
void layMerge(TQelReportCell& master)
{
    TQelReportCell* lowest = nullptr;
    for (TQelReportCell* m : std::as_const(master.Merged)) {
        // Puts back any extra height from an earlier layout, so the rows can shrink again when the
        // master's text gets shorter. Rows with the same Top are told apart by their row index.
        m->NeededHeight = emptyHeight(*m);
        if (!m->Line) continue;
        if (!lowest || m->Line->Top > lowest->Line->Top ||
            (m->Line->Top == lowest->Line->Top && m->RowIndex() > lowest->RowIndex()))
            lowest = m;
    }
    const QList<TQelReportLine*> rows = mergedRows(master);
    qint64 sum = 0;
    for (TQelReportLine* row : rows) {
        // The row height must be taken after the needs were reset, or the old extra height would
        // count as space already there.
        row->UpdateLine();
        sum += row->GetHeight();
    }
    const qint32 masterRow = master.GetLineHeight();
    if (lowest && sum + masterRow < master.MergedNeededHeight) {
        // Suppose the text needs 100, the master's row has 30 and two merged rows have 20 each. 70
        // is too little, so the lowest cell asks for 20 + 100 - 40 - 30 = 50, and the rows add up
        // to 100. If the merged cells share the master's row, the sum is 0 and the lowest asks for
        // the full 100.
        lowest->NeededHeight = QelPixels(qint64(lowest->GetLineHeight()) + master.MergedNeededHeight - sum - masterRow);
        lowest->Line->UpdateLine();
    }
}

// Trunc(x + 0.5) toward zero.
qint64 halfShift(qint64 space)
{
    // A space of 7 gives 4 and a space of 6 gives 3; a negative space of -7 gives -3.
    return qint64(std::trunc(double(space) / 2.0 + 0.5));
}

void shiftRect(TQelRect& r, qint64 by)
{
    r.Top = QelPixels(r.Top + by);
    r.Bottom = QelPixels(r.Bottom + by);
}

// Expects TextRect freshly set at the top of the cell, since the shift is added to what is there.
// For a cell of 40 and a text of 20, alignment 1 moves it down by 10 and 2 by 20; other values
// leave it at the top. A text taller than the cell moves up.
void alignText(TQelReportCell& c, qint64 cellHeight, qint64 textHeight)
{
    if (c.VAlign == 1)
        shiftRect(c.TextRect, halfShift(cellHeight - textHeight));
    else if (c.VAlign == 2)
        shiftRect(c.TextRect, cellHeight - textHeight);
}

} // namespace

void TQelReportCell::CalcHeight()
{
    const qint32 topW = Borders[sdTop].Width, botW = Borders[sdBottom].Width;
    // The indent is taken from both sides; when it uses up the width there is nothing to measure
    // the text in.
    if (2 * Indent >= CellWidth) {
        NeededHeight = emptyHeight(*this);
        return;
    }
    // A merged cell is not measured; its need follows from the master's text.
    if (Master) {
        layMerge(*Master);
        return;
    }
    QString text = GetDisplayText();
    // An empty cell is measured with one character so that it gets the height of a line.
    if (text.isEmpty()) text = QString::fromUtf8("汉");
    const QFont font = GetFont();
    const TQelTextMeasurer& m = QelMeasurer();
    const int lineHeight = m.LineHeight(font);
    // Measured at the width the text is drawn at (see CalcTextRect).
    const int drawWidth = CellWidth - 2 * Indent - (Merged.isEmpty() ? 2 : 1);
    int h = lineHeight * QelCountLines(m, font, text, std::max(1, drawWidth), TextMode == 0);
    if (text.size() > 1 && text.endsWith(QLatin1String("\r\n"))) h += lineHeight;
    if (h <= 0) h = 3;
    if (Merged.isEmpty()) {
        // The 2 is one pixel above and one below the text. With borders of 1 and a line of 16 the
        // cell needs 20, and CalcTextRect places the text from 2 to 18.
        NeededHeight = topW + h + botW + 2;
        return;
    }
    MergedNeededHeight = topW + h + botW + 2;
    // The master asks its own row for an empty cell's height only. That row must be updated before
    // layMerge, which subtracts its height from what the text needs.
    NeededHeight = emptyHeight(*this);
    if (Line) Line->UpdateLine();
    layMerge(*this);
}

void TQelReportCell::CalcTextRect()
{
    const qint32 topW = Borders[sdTop].Width, botW = Borders[sdBottom].Width;
    if (!Line) {
        if (!Page) return;
        CellRect = {Left, Top, QelPixels(qint64(Left) + Width), QelPixels(qint64(Top) + Height)};
        QString text = GetDisplayText();
        if (QelTrim(text).isEmpty()) text = GetText();
        if (text.isEmpty()) text = QString::fromUtf8("汉Aa");
        const qint32 th = QelMeasurer().LineHeight(GetFont());
        TextRect = {QelPixels(qint64(CellRect.Left) + Indent + 1), QelPixels(qint64(CellRect.Top) + topW + 1),
                    QelPixels(qint64(CellRect.Right) - Indent), QelPixels(qint64(CellRect.Top) + th - botW + 3)};
        alignText(*this, qint64(CellRect.Bottom) - CellRect.Top, th);
        return;
    }
    const qint32 top = Line->Top;
    // Built from the row's Top and height, so this must run again whenever either changes; SetTop
    // and UpdateLine see to it.
    CellRect = {CellLeft, top, QelPixels(qint64(CellLeft) + CellWidth), QelPixels(qint64(top) + Line->GetHeight())};
    if (!Merged.isEmpty()) {
        // The area grows by the height of each further row once, however many merged cells stand
        // in it. The text is then aligned within the whole area.
        for (const TQelReportLine* row : mergedRows(*this))
            CellRect.Bottom = QelPixels(qint64(CellRect.Bottom) + row->GetHeight());
        TextRect = {QelPixels(qint64(CellRect.Left) + Indent + 1), QelPixels(qint64(top) + topW + 1),
                    QelPixels(qint64(CellRect.Right) - Indent),
                    QelPixels(qint64(top) + MergedNeededHeight - botW - 1)};
        alignText(*this, qint64(CellRect.Bottom) - CellRect.Top, MergedNeededHeight);
        return;
    }
    TextRect = {QelPixels(qint64(CellRect.Left) + Indent + 1), QelPixels(qint64(top) + topW + 1),
                QelPixels(qint64(CellRect.Right) - Indent - 1), QelPixels(qint64(top) + NeededHeight - botW - 1)};
    alignText(*this, qint64(CellRect.Bottom) - CellRect.Top, NeededHeight);
}

// ---- Drawing

namespace {

// The pen of a border: the few a page has are made once.
const QPen& borderPen(TQelColor color, int width)
{
    // The returned reference points into the vector and holds only until the next call, which may
    // clear or move its elements; DrawCellFrame copies the pen at once. The list is kept per
    // thread, so it needs no lock.
    struct Made {
        TQelColor color;
        int width;
        QPen pen;
    };
    thread_local std::vector<Made> made;
    for (const Made& m : made)
        if (m.color == color && m.width == width) return m.pen;
    if (made.size() >= 16) made.clear();
    made.push_back({color, width, QPen(QelToQColor(color), width)});
    return made.back().pen;
}

} // namespace

void DrawCellFrame(TQelReportCell& cell, QPainter& p, bool printing)
{
    // The area of a merged cell belongs to its master, whose CellRect covers it.
    if (cell.Master) return;
    cell.PrintMode = printing;
    TQELDraw& draw = QelDraw();
    draw.Canvas = &p;
    // A painter that carries a cell state is used without save and restore; any other is saved
    // here and restored at the end.
    QelCellState* state = QelCellState::of(p);
    if (state)
        state->touch();
    else
        p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    const TQelRect& r = cell.CellRect;
    if (cell.FillColor != clWhite || cell.GridSelected) QelFlushRules(p, QRectF(QelToQRect(r)).adjusted(-1, -1, 2, 2));
    if (cell.FillColor != clWhite) p.fillRect(QelToQRect(r), QelToQColor(cell.FillColor));
    if (cell.GridSelected) ShadeRect(p, r);

    const QPoint corners[4][2] = {{{r.Left, r.Top}, {r.Left, r.Bottom}},
                                  {{r.Left, r.Top}, {r.Right, r.Top}},
                                  {{r.Right, r.Top}, {r.Right, r.Bottom}},
                                  {{r.Left, r.Bottom}, {r.Right, r.Bottom}}};
    for (int side = sdLeft; side <= sdBottom; ++side) {
        const TQelCellBorder& b = cell.Borders[side];
        const bool has = b.Style != lsNone;
        // In print a side without a border is left out; on screen it gets a solid line one pixel
        // wide, so the grid stays visible.
        if (printing && !has) continue;
        draw.GetPen() = has ? borderPen(b.Color, b.Width) : borderPen(0xD5D5D5, 1);
        draw.SetLineStyle(has ? b.Style : quint8(lsSolid));
        draw.MoveTo(corners[side][0].x(), corners[side][0].y());
        draw.LineTo(corners[side][1].x(), corners[side][1].y());
    }

    const TQelCellDiagonal& d = cell.Diagonal;
    if (d.Lines != 0) {
        draw.GetPen() = QPen(QelToQColor(d.Color), d.Width);
        draw.SetLineStyle(d.Style);
        const int midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
        const struct {
            qint32 bit;
            QPoint from, to;
        } lines[] = {
            {1, {r.Left + 1, r.Top + 1}, {r.Right - 1, r.Bottom - 1}},
            {2, {r.Left + 1, r.Top + 1}, {r.Right - 1, midY}},
            {4, {r.Left + 1, r.Top + 1}, {midX, r.Bottom - 1}},
            {0x100, {r.Right - 1, r.Top + 1}, {r.Left + 1, r.Bottom - 1}},
            {0x200, {r.Right - 1, r.Top + 1}, {r.Left + 1, midY}},
            {0x400, {r.Right - 1, r.Top + 1}, {midX, r.Bottom - 1}},
        };
        // The bits combine: Lines of 0x101 holds 1 and 0x100 and draws both full diagonals, a
        // cross. The ends lie one pixel inside the cell.
        for (const auto& line : lines)
            if (d.Lines & line.bit) {
                draw.MoveTo(line.from.x(), line.from.y());
                draw.LineTo(line.to.x(), line.to.y());
            }
    }
    if (!state) p.restore();
    // The draw object outlives this call, so it must not keep a pointer to the caller's painter.
    draw.Canvas = nullptr;
}

void TQelReportCell::DrawFrame(QPainter& p)
{
    DrawCellFrame(*this, p, true);
}

namespace {

// The error mark: a red circle with a white cross, 16 pixels square.
const QImage& errorMark()
{
    static const QImage mark = [] {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        return img;
    }();
    return mark;
}

bool isDesigning(const TQelReportCell& cell)
{
    TQelPageBase* page = cell.GetReport();
    return page && (page->RootReport()->State & psDesigning);
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

void TQelReportCell::Paint(QPainter& p)
{
    // The text of a cell being edited is not painted here. A cell with a failed value shows the
    // mark in the designer and nothing elsewhere.
    if (IsEditing()) return;
    if (ValueError) {
        if (!isDesigning(*this)) return;
        const QImage& mark = errorMark();
        p.drawImage(
            QPoint(CellRect.Left + CellRect.width() / 2 - mark.width(), CellRect.Top + CellRect.height() / 2 - 10),
            mark);
        return;
    }
    DrawContent(p, TextRect);
}

void TQelReportCell::DrawContent(QPainter& p, const TQelRect& rect)
{
    QString text = GetDisplayText();
    if (text.isEmpty()) {
        // Placeholders for an empty display text: an object outside a row shows NULL, and a row
        // cell in the designer tells whether it holds a field or an expression. Any other empty
        // cell draws nothing.
        if (!Line) {
            text = QStringLiteral("NULL");
        } else if (isDesigning(*this)) {
            const QString memo = GetText();
            if (memo.startsWith(QLatin1Char('\'')))
                text = QString::fromUtf8("[字段]");
            else if (memo.startsWith(QLatin1Char('=')))
                text = QString::fromUtf8("[表达式]");
        }
        if (text.isEmpty()) return;
    }
    const TQelTextMeasurer& m = QelMeasurer();
    QFont font = GetFont();
    const QRect r = QelToQRect(rect);
    if (TextMode == 1) {
        const QString line = oneLine(text);
        const int size = FitFontToWidth(LogFont.Size(), r.width(), [&](int points) {
            // The lambda measures the single-line text at a trial size on a copy, so the cell's
            // own font keeps its size.
            TQelLogFont f = LogFont;
            f.SetSize(points);
            return m.TextWidth(LogFontToFont(f), line);
        });
        TQelLogFont f = LogFont;
        f.SetSize(size);
        font = LogFontToFont(f);
    }
    const QList<TQelTextLine> lines = TextMode == 3 ? QelLayoutText(m, font, oneLine(text), r, HAlign, false)
                                                    : QelLayoutText(m, font, text, r, HAlign, true);
    // Clipped only when a line passes the rectangle: a clip costs much in a
    // PDF file.
    const bool inside = TextMode == 3 || std::all_of(lines.begin(), lines.end(), [&r](const TQelTextLine& l) {
                            return l.Text.isEmpty() || r.contains(l.Rect);
                        });
    // A clip has to be undone by restore, or it would also cut the cells drawn after this one, so
    // the shared state is used only when none is set.
    QelCellState* state = inside ? QelCellState::of(p) : nullptr;
    if (state) {
        state->setFont(font);
    } else {
        p.save();
        p.setFont(font);
    }
    p.setPen(QelToQColor(TextColor));
    p.setBackgroundMode(Qt::TransparentMode);
    if (!inside) p.setClipRect(r, Qt::IntersectClip);
    QelDrawTextLines(p, lines);
    if (!state) p.restore();
}

// ---- Cell record

namespace {

// Row and cell index of a row cell on its page; -1, -1 otherwise.
std::pair<qint32, qint32> placeOf(const TQelReportCell* cell)
{
    // The pair -1, -1 stands for no cell in the record; readTail turns it back into nullptr.
    if (!cell || !cell->Line) return {-1, -1};
    return {cell->RowIndex(), qint32(cell->Line->Cells.indexOf(const_cast<TQelReportCell*>(cell)))};
}

bool storesValue(const QString& memoText)
{
    // Plain text is its own value, so only an empty memo or an expression needs the value stored;
    // SetStoredTexts fills in the rest from the memo.
    return memoText.isEmpty() || memoText.startsWith(QLatin1Char('\'')) || memoText.startsWith(QLatin1Char('='));
}

TQelRect readRect(QIODevice& s)
{
    TQelRect r;
    r.Left = ReadInt32(s);
    r.Top = ReadInt32(s);
    r.Right = ReadInt32(s);
    r.Bottom = ReadInt32(s);
    return r;
}

// Set by a row writing its cells with their texts' places: where the cell
// record written next puts its texts.
thread_local QelCellTexts* textsWritten = nullptr;

// The fixed fields of a cell record from the indent to the alignment.
constexpr int kPlaceBlock = 15 * 4 + 4 * 8 + 12 + 4 + 2;

} // namespace

void TQelReportCell::SaveToStream(QIODevice& s)
{
    // Where the texts go, when the row asks (a kind's tail writes none).
    QelCellTexts* texts = std::exchange(textsWritten, nullptr);
    std::pair<qint32, qint32> memoAt;
    // The cell's own fields in one write; a kind's tail after them.
    QelRecordOut rec(s);
    WriteViewRecord(rec, texts ? &memoAt : nullptr);
    // The fixed fields from the indent to the alignment in one piece.
    char block[kPlaceBlock];
    // The block has 110 bytes: 60 for the fifteen integers, 32 for the borders, 12 for the
    // diagonal, 4 for the text colour and 2 for the alignments. A field added here must also be
    // added to kPlaceBlock and, in the same order, to LoadFromStream.
    QelRecordCursor out{block};
    for (qint32 v : {Indent, CellIndex, CellLeft, CellWidth, CellRect.Left, CellRect.Top, CellRect.Right,
                     CellRect.Bottom, TextRect.Left, TextRect.Top, TextRect.Right, TextRect.Bottom, MinHeight,
                     NeededHeight, MergedNeededHeight})
        out.int32(v);
    for (const TQelCellBorder& b : Borders) {
        out.byte(b.Width);
        out.byte(b.Style);
        out.int16(0);
        out.int32(b.Color);
    }
    out.int32(Diagonal.Lines);
    out.int32(Diagonal.Color);
    out.byte(Diagonal.Width);
    out.byte(Diagonal.Style);
    out.int16(0);
    out.int32(TextColor);
    out.byte(HAlign);
    out.byte(VAlign);
    rec.raw(block, kPlaceBlock);
    // The stored texts (StoredTexts) written from the memo's lines: the
    // value where storesValue of the memo's text holds (a text that an
    // empty first line starts with CR LF).
    const qint32 textsFrom = qint32(rec.size());
    rec.lines(Memo);
    const bool withValue = Memo.isEmpty() || Memo.front().startsWith(QLatin1Char('\'')) ||
                           Memo.front().startsWith(QLatin1Char('='));
    rec.string(withValue ? ValueText : QString());
    // Gives the start and end of the memo and then of the value, counted within this cell's
    // record.
    if (texts) *texts = {memoAt.first, memoAt.second, textsFrom, qint32(rec.size())};
    rec.string(DisplayFormat);
    rec.byte(ValueError ? 1 : 0);
    rec.byte(TextMode);
    WriteLogFont(rec, LogFont);
    const auto master = placeOf(Master);
    rec.int32(master.first);
    rec.int32(master.second);
    rec.int32(qint32(Merged.size()));
    for (const TQelReportCell* m : std::as_const(Merged)) {
        const auto place = placeOf(m);
        rec.int32(place.first);
        rec.int32(place.second);
    }
    // The record must be written out before the kind's tail, which writes to the stream itself.
    rec.done();
    SaveKindTail(s);
}

void TQelReportCell::LoadFromStream(QIODevice& s)
{
    // The page's version decides the layout; a cell without a page is read as version 8. From 8
    // on, the fields are read in the order SaveToStream writes them, and older records go through
    // readPlace. Both end with readTail and the kind's own tail.
    TQelPageBase* page = GetReport();
    const int version = page ? page->Version : 8;
    if (version >= 8) {
        QelRecordIn in(s);
        ReadViewRecord(in);
        char block[kPlaceBlock];
        in.raw(block, kPlaceBlock);
        QelRecordCursor at{block};
        Indent = at.readInt32();
        CellIndex = at.readInt32();
        CellLeft = at.readInt32();
        CellWidth = at.readInt32();
        for (TQelRect* r : {&CellRect, &TextRect}) {
            r->Left = at.readInt32();
            r->Top = at.readInt32();
            r->Right = at.readInt32();
            r->Bottom = at.readInt32();
        }
        MinHeight = at.readInt32();
        NeededHeight = at.readInt32();
        MergedNeededHeight = at.readInt32();
        for (TQelCellBorder& b : Borders) {
            b.Width = at.readByte();
            b.Style = at.readByte();
            at.skip(2);
            b.Color = at.readInt32();
        }
        Diagonal.Lines = at.readInt32();
        Diagonal.Color = at.readInt32();
        Diagonal.Width = at.readByte();
        Diagonal.Style = at.readByte();
        at.skip(2);
        TextColor = at.readInt32();
        HAlign = at.readByte();
        VAlign = at.readByte();
        readTail(in, page);
        in.done();
    } else {
        readPlace(s, version);
        QelRecordIn in(s);
        readTail(in, page);
        in.done();
    }
    LoadKindTail(s);
}

void TQelReportCell::readPlace(QIODevice& s, int version)
{
    Indent = ReadInt32(s);
    CellIndex = ReadInt32(s);
    CellLeft = ReadInt32(s);
    CellWidth = ReadInt32(s);
    CellRect = readRect(s);
    TextRect = readRect(s);
    MinHeight = ReadInt32(s);
    NeededHeight = ReadInt32(s);
    MergedNeededHeight = ReadInt32(s);
    if (version >= 4) {
        for (TQelCellBorder& b : Borders)
            b = ReadCellBorder(s);
        Diagonal = ReadCellDiagonal(s);
    } else {
        // Before version 4 a border is four integers, of which only the low byte of the first
        // three counts. One whose shown flag is 0 keeps its width and colour but gets the style
        // lsNone, which stands for no border.
        for (TQelCellBorder& b : Borders) {
            const qint32 shown = ReadInt32(s);
            const qint32 width = ReadInt32(s);
            const qint32 style = ReadInt32(s);
            b.Color = ReadInt32(s);
            b.Width = quint8(width & 0xFF);
            b.Style = (shown & 0xFF) ? quint8(style & 0xFF) : quint8(lsNone);
        }
        Diagonal.Lines = ReadInt32(s);
        Diagonal.Color = ReadInt32(s);
        Diagonal.Width = quint8(ReadInt32(s) & 0xFF);
        Diagonal.Style = quint8(ReadInt32(s) & 0xFF);
    }
    TextColor = ReadInt32(s);
    if (version < 8) FillColor = ReadInt32(s);
    if (version >= 4) {
        HAlign = ReadByte(s);
        VAlign = ReadByte(s);
    } else {
        HAlign = quint8(ReadInt32(s) & 0xFF);
        VAlign = quint8(ReadInt32(s) & 0xFF);
    }
}

std::pair<QString, QString> TQelReportCell::StoredTexts() const
{
    QString memo = QelLinesText(Memo);
    QString value = storesValue(memo) ? ValueText : QString();
    return {std::move(memo), std::move(value)};
}

void TQelReportCell::SetStoredTexts(const QString& memo, const QString& value)
{
    QelSetTextLines(Memo, memo);
    if (ValueText != value) ValueText = value;
    // Undoes the saving of StoredTexts: a plain memo was stored without its value, so the value is
    // the memo again.
    if (ValueText.isEmpty() && !storesValue(memo)) ValueText = memo;
    // A memo that reads as an expression and equals its own value is data a
    // calculation left (prepared pages).
    const QString text = GetText();
    // A memo "=A" with the value "=A" is data and stays text, while "=1+2" with the value "3" is
    // still a formula. ValueText must be settled before this test.
    if (readsAsExpression(text) && QelTrim(ValueText) == text) {
        if (DataMemo != text) DataMemo = text;
    } else if (!DataMemo.isEmpty()) {
        DataMemo = QString();
    }
}

void TQelReportCell::readTail(QelRecordIn& in, TQelPageBase* page)
{
    const QString memo = in.string();
    QString value = ValueText;
    in.string(value);
    SetStoredTexts(memo, value);
    in.string(DisplayFormat);
    ValueError = in.byte() != 0;
    TextMode = in.byte();
    LogFont = ReadLogFont(in);

    const qint32 masterRow = in.int32();
    const qint32 masterCell = in.int32();
    const qint32 count = in.int32();
    if (count < 0) QelStreamError();
    // Checks that the 8 bytes of each link are there before the loop, so a damaged count does not
    // build a huge list.
    in.need(qint64(count) * 8);
    QList<std::pair<qint32, qint32>> merged;
    for (qint32 i = 0; i < count; ++i) {
        const qint32 r = in.int32();
        merged.append({r, in.int32()});
    }
    // The links are read in any case to keep the stream in step, but resolved only for a row cell
    // with a page. Cells named twice are entered once.
    if (Line && page) {
        // A link to a cell that does not exist, or to the cell itself, is damage.
        auto resolve = [&](qint32 r, qint32 c) -> TQelReportCell* {
            if (r == -1 && c == -1) return nullptr;
            TQelReportCell* cell = page->CellAt(r, c);
            if (!cell || cell == this) QelStreamError();
            return cell;
        };
        Master = resolve(masterRow, masterCell);
        Merged.clear();
        for (const auto& [r, c] : merged) {
            TQelReportCell* cell = resolve(r, c);
            if (cell && !Merged.contains(cell)) Merged.append(cell);
        }
    }
}

// ---- Properties

void TQelReportCell::SetPropValue(const QString& name, const QVariant& value)
{
    TQelView::SetPropValue(name, value);
    const QString key = name.toUpper();
    if (key.contains(QLatin1String("FONT"))) {
        TQelLogFont font = LogFont;
        TQelColor color = TextColor;
        SetFontProp(font, color, key, value);
        LogFont = font;
        TextColor = color;
        CalcHeight();
    } else if (key.contains(QLatin1String("MEMO."))) {
        ValueText = QelLinesText(Memo);
    } else if (key == QLatin1String("TEXT")) {
        // Both fields are set to the text itself, so a text beginning with = is not evaluated by
        // this step.
        Memo = QelTextLines(QelValueText(value));
        ValueText = QelLinesText(Memo);
    } else if (key == QLatin1String("COLOR")) {
        FillColor = value.toInt();
    }
    InvalidateCell();
}

QVariant TQelReportCell::GetPropValue(const QString& name)
{
    // The base class answers first; the names below count only where it has no value.
    QVariant v = TQelView::GetPropValue(name);
    if (!QelIsNull(v)) return v;
    const QString key = name.toUpper();
    if (key.startsWith(QLatin1String("FONT."))) return GetFontProp(LogFont, TextColor, key);
    if (key == QLatin1String("COLOR")) return FillColor;
    if (key == QLatin1String("TEXT")) return GetText();
    return {};
}

QVariant TQelReportCell::ExecMethod(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3)
{
    QVariant result = TQelView::ExecMethod(name, p1, p2, p3);
    const QString key = name.toUpper();
    if (key == QLatin1String("SETLINECOLOR")) {
        // The argument is evaluated as an expression, so a script may pass the colour as a
        // formula. It applies to the whole row.
        const TQelColor color = QelEvaluate(QelValueText(p1)).toInt();
        if (Line) Line->SetFillColor(color);
    } else if (key == QLatin1String("CALCRECT")) {
        CalcHeight();
        CalcTextRect();
    } else if (key == QLatin1String("SETVALUE")) {
        ValueText = QelLinesText(Memo);
        CalcHeight();
    }
    return result;
}

void TQelReportCell::BuildPropList()
{
    TQelView::BuildPropList();
    AddProp(QStringLiteral("Font"), pkDialog, QString::fromUtf8("双击此属性可以设置字体"), QelUiEditor(TQelUi::FontEditor), this);
    for (const char* n : {"Font.Name", "Font.Size", "Font.Style", "Font.Color"})
        AddProp(QString::fromLatin1(n), 0);
    AddProp(QStringLiteral("Text"), pkText, QString::fromUtf8("设置对象的文本和计算公式"));
}

// ---- TQelReportLine

TQelReportLine::~TQelReportLine()
{
    // The row owns its cells. Taking one off the list before deleting it means that its destructor
    // does not run while the row still lists it.
    while (!Cells.isEmpty())
        delete Cells.takeLast();
}

// The row takes ownership. Index, position and height are left to UpdateLine.
TQelReportCell* TQelReportLine::AddCell(TQelReportCell* cell)
{
    cell->Line = this;
    cell->Page = nullptr;
    Cells.append(cell);
    return cell;
}

void TQelReportLine::CreateCells(qint32 left, int count, qint32 totalWidth)
{
    if (count <= 0) return;
    // Rounded to the nearest pixel, so the cells may not add up to the total: 200 over 3 cells
    // gives 67 each, 201 together.
    const qint32 w = qint32(std::trunc(double(totalWidth) / count + 0.5));
    for (int i = 0; i < count; ++i) {
        TQelReportCell* cell = AddCell(new TQelReportCell);
        cell->CellIndex = i;
        cell->SetCellLeft(left + w * i);
        // The width comes second because SetCellLeft changes it to keep the right edge in place.
        cell->SetCellWidth(w);
    }
}

// Appends copies to whatever cells the row already has. Top is not copied, so the new row still
// has to be placed.
void TQelReportLine::AssignLine(TQelReportLine& source, bool sameClasses, bool mergeInsert, bool copyContent)
{
    FixedHeight = source.FixedHeight;
    NeededHeight = source.NeededHeight;
    Page = source.Page;
    for (TQelReportCell* from : std::as_const(source.Cells)) {
        TQelReportCell* made = sameClasses ? CreateCellOfClass(from->ClassType()) : nullptr;
        TQelReportCell* cell = AddCell(made ? made : new TQelReportCell);
        cell->AssignCell(*from, copyContent, false, mergeInsert);
    }
}

// Returns the cell now at the index: the old one if it already has the class, nullptr for a bad
// index or a class that is no cell. After a change the old cell is deleted, and pointers to it
// must be dropped.
TQelReportCell* TQelReportLine::ChangeCellClass(int index, const TQelClass& cls)
{
    if (index < 0 || index >= Cells.size()) return nullptr;
    TQelReportCell* old = Cells.at(index);
    if (&old->ClassType() == &cls) return old;
    TQelReportCell* cell = CreateCellOfClass(cls);
    if (!cell) return nullptr;
    cell->Line = this;
    // Must run while the old cell is still in its master's list, because the new one is inserted
    // at that place.
    cell->AssignCell(*old, true, false, true);
    if (old->Master) old->Master->Merged.removeAll(old);
    old->Master = nullptr;
    const QList<TQelReportCell*> merged = old->Merged;
    old->Merged.clear();
    for (qsizetype i = merged.size() - 1; i >= 0; --i) {
        // Cleared first so that AddMergedCell sees a cell without a master and has no former list
        // to correct.
        merged.at(i)->Master = nullptr;
        cell->AddMergedCell(merged.at(i));
    }
    cell->CellIndex = old->CellIndex;
    // The slot is filled before the delete, so the row does not hold a pointer to a deleted cell.
    Cells[index] = cell;
    delete old;
    cell->CalcTextRect();
    cell->Calculate();
    cell->InvalidateCell();
    return cell;
}

void TQelReportLine::SetTop(qint32 v)
{
    if (v == Top) return;
    Top = v;
    for (TQelReportCell* cell : std::as_const(Cells))
        cell->CalcTextRect();
}

void TQelReportLine::UpdateLine()
{
    // The order matters: first the height from the cells' needs, then the left edges, and the
    // rectangles last because they use both.
    NeededHeight = 0;
    for (const TQelReportCell* cell : std::as_const(Cells))
        NeededHeight = std::max(NeededHeight, cell->GetRowNeededHeight());
    for (int i = 0; i < Cells.size(); ++i) {
        TQelReportCell* cell = Cells.at(i);
        cell->CellIndex = i;
        // Each cell starts where the one before it ends: a margin of 50 and widths of 80 and 60
        // give 50, 130 and 190. Without a page the first cell keeps its place.
        if (i > 0)
            cell->CellLeft = QelPixels(qint64(Cells.at(i - 1)->CellLeft) + Cells.at(i - 1)->CellWidth);
        else if (Page)
            cell->CellLeft = Page->GetLeftMarginPixels();
    }
    for (TQelReportCell* cell : std::as_const(Cells))
        cell->CalcTextRect();
}

// Also renumbers the cells and refreshes their rectangles. The result is kept in LineRect, which
// InvalidateLine uses as it was last set.
TQelRect TQelReportLine::GetRect()
{
    qint64 width = 0;
    for (int i = 0; i < Cells.size(); ++i) {
        Cells.at(i)->CellIndex = i;
        Cells.at(i)->CalcTextRect();
        width += Cells.at(i)->CellWidth;
    }
    const qint32 left = Cells.isEmpty() ? 0 : Cells.first()->CellLeft;
    LineRect = {left, Top, QelPixels(left + width), QelPixels(qint64(Top) + GetHeight())};
    return LineRect;
}

void TQelReportLine::InvalidateLine()
{
    if (Page) Page->InvalidateRect({LineRect.Left - 3, LineRect.Top - 3, LineRect.Right + 3, LineRect.Bottom + 3});
}

void TQelReportLine::SetFillColor(TQelColor c)
{
    for (TQelReportCell* cell : std::as_const(Cells))
        cell->SetFillColor(c);
    InvalidateLine();
}

// Calculates from right to left, then lets each cell replace the row. After true the row no longer
// exists: neither this loop nor the caller may touch it or its cells again.
bool TQelReportLine::CalculateCells()
{
    for (qsizetype i = Cells.size() - 1; i >= 0; --i)
        Cells.at(i)->Calculate();
    for (TQelReportCell* cell : std::as_const(Cells))
        if (cell->ReplaceRowAfterCalculate()) return true; // this row is gone
    return false;
}

void TQelReportLine::ClearCells()
{
    for (TQelReportCell* cell : std::as_const(Cells)) {
        // SetText goes first because it recalculates the height of the emptied cell, which
        // ClearContents does not.
        cell->SetText(QString());
        cell->ClearContents();
    }
}

void TQelReportLine::SaveToStream(QIODevice& s)
{
    SaveToStream(s, nullptr);
}

void TQelReportLine::SaveToStream(QIODevice& s, std::vector<std::pair<qint64, qint64>>* cellSpans,
                                  std::vector<QelCellTexts>* cellTexts)
{
    QelRecordOut head(s);
    for (qint32 v : {LineIndex, NeededHeight, FixedHeight, Top, LineRect.Left, LineRect.Top, LineRect.Right,
                     LineRect.Bottom})
        head.int32(v);
    // The eight integers of the head must reach the stream before the cells, which write to it
    // directly and whose positions are taken from it.
    head.done();
    for (TQelReportCell* cell : std::as_const(Cells)) {
        const qint64 start = cellSpans ? s.pos() : 0;
        if (cellTexts) {
            QelCellTexts texts;
            textsWritten = &texts;
            // The pointer leads to a local variable, so it is cleared even when saving throws.
            const auto reset = qScopeGuard([] { textsWritten = nullptr; });
            cell->SaveToStream(s);
            cellTexts->push_back(texts);
        } else {
            cell->SaveToStream(s);
        }
        if (cellSpans) cellSpans->emplace_back(start, s.pos());
    }
}

void TQelReportLine::LoadFromStream(QIODevice& s)
{
    LineIndex = ReadInt32(s);
    NeededHeight = ReadInt32(s);
    FixedHeight = ReadInt32(s);
    Top = ReadInt32(s);
    LineRect = readRect(s);
    // The row's record holds no cell count: the caller must have created the cells, in the right
    // number and classes, before loading.
    for (TQelReportCell* cell : std::as_const(Cells))
        cell->LoadFromStream(s);
}
