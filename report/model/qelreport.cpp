// The report page: value resolution, life cycle, storage, design, grid
// operations (building, copying, moving and deleting rows and cells,
// merging, row layout and calculation) and preparation (dialog pages,
// generation by the page's style, sub-pages, columns, the second pass, the
// paper height of the last page and the header and footer copies).

#include "qelreport.h"

#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/largebuffer.h"
#include "platform/ui.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/expr/environment.h"
#include "report/expr/functions.h"
#include "report/model/qelcell.h"
#include "report/model/qelprinter.h"
#include "report/model/qelregistry.h"
#include "report/model/qelstream.h"
#include "report/model/qeluibase.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {
// Designers open, oldest first.
std::vector<TQelDesigner*>& qelReportOpenDesigners()
{
    static std::vector<TQelDesigner*> open;
    return open;
}
} // namespace

TQelDesigner* QelOpenDesigner()
{
    const auto& open = qelReportOpenDesigners();
    // The designer opened last counts as the current one; null when none is open.
    return open.empty() ? nullptr : open.back();
}

TQelDesignerOpen::TQelDesignerOpen(TQelDesigner& designer) : m_designer(&designer)
{
    qelReportOpenDesigners().push_back(m_designer);
}

TQelDesignerOpen::~TQelDesignerOpen()
{
    auto& open = qelReportOpenDesigners();
    // Searches from the newest entry, so a designer listed twice loses its latest entry. A reverse
    // iterator's base() is one past its element, hence the std::next before it to erase the
    // element found.
    const auto it = std::find(open.rbegin(), open.rend(), m_designer);
    if (it != open.rend()) open.erase(std::next(it).base());
}

QString QelUnknownCellClassText()
{
    return QString::fromUtf8("本报表含有未加载的单元格对象，无法打开模板！");
}

namespace {

// Tenths of a millimetre as millimetres, every digit kept ("214748364.7").
QString mm(qint32 tenths)
{
    // Widened first, because the smallest 32-bit value has no positive counterpart in 32 bits.
    // 2105 gives "210.5", 2100 gives "210" and -50 gives "-5".
    const qint64 t = tenths;
    const qint64 a = t < 0 ? -t : t;
    return (t < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10) +
           (a % 10 ? QStringLiteral(".") + QString::number(a % 10) : QString());
}

QString marginFault(qint32 width, qint32 height, qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    return QString::fromUtf8("页边距(左%1、上%2、右%3、下%4毫米)超出纸张尺寸(宽%5毫米，高%6毫米)，无法打印!")
        .arg(mm(left), mm(top), mm(right), mm(bottom), mm(width), mm(height));
}

} // namespace

QString QelPaperFault(qint32 width, qint32 height, qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    // The size is judged before the margins, so a margin message always speaks of a paper that is
    // itself within range.
    if (width <= 0 || height <= 0 || width > QelMaxPaperTenths || height > QelMaxPaperTenths)
        return QString::fromUtf8("纸张尺寸设置错误(宽%1毫米，高%2毫米)，无法打印!").arg(mm(width), mm(height));
    const qint32 margins[] = {left, top, right, bottom};
    const bool outOfRange =
        std::any_of(std::begin(margins), std::end(margins), [](qint32 m) { return m < 0 || m > QelMaxPaperTenths; });
    // The sums are taken in 64 bits, and at least a tenth must remain: a width of 2100 with
    // margins of 1050 and 1050 is refused, with 1050 and 1049 it passes.
    if (outOfRange || qint64(left) + right >= width || qint64(top) + bottom >= height)
        return marginFault(width, height, left, top, right, bottom);
    return {};
}

QString QelPaperFault(const TQelReport& page)
{
    const QString fault = QelPaperFault(page.PaperWidth, page.PaperHeight, page.LeftMargin, page.TopMargin,
                                        page.RightMargin, page.BottomMargin);
    if (!fault.isEmpty()) return fault;
    // Sizes in tenths that leave room may still round to no pixel.
    const auto& m = page.MarginPixels;
    if (page.PageWidth - m[0] - m[2] <= 0 || page.PageHeight - m[1] - m[3] <= 0)
        return marginFault(page.PaperWidth, page.PaperHeight, page.LeftMargin, page.TopMargin, page.RightMargin,
                           page.BottomMargin);
    return {};
}

// The integer form of toPixels for the largest paper: tenths * pixels / 254 + 0.5, with both parts
// doubled so that the half stays whole. Changing the paper limit or the resolution without the
// pixel limit stops the build here.
static_assert(QelMaxSizePixels == (qint64(QelMaxPaperTenths) * QelPixelsPerInch * 2 + 254) / 508,
              "the largest size is the largest paper's side in pixels");

QString QelSizeFault(const TQelReport& page)
{
    // Only a sub-page is named in the message; for the main page the prefix is empty.
    const QString where = page.Parent ? QString::fromUtf8("页面“%1”").arg(page.PageName) : QString();
    const auto outOfRange = [&](const QString& what, qint64 value) {
        return where + QString::fromUtf8("%1(%2像素)超出允许的范围(0至%3像素)，无法打印!")
                           .arg(what)
                           .arg(value)
                           .arg(QelMaxSizePixels);
    };
    const auto inRange = [](qint64 v) { return v >= 0 && v <= QelMaxSizePixels; };
    qint64 height = 0;
    for (int r = 0; r < page.Rows.size(); ++r) {
        const TQelReportLine* line = page.Rows.at(r);
        // The place's text only for a fault: a form has many cells.
        const auto row = [r] { return QString::fromUtf8("第%1行").arg(r + 1); };
        if (!inRange(line->FixedHeight)) return outOfRange(row() + QString::fromUtf8("的行高"), line->FixedHeight);
        if (!inRange(line->NeededHeight)) return outOfRange(row() + QString::fromUtf8("的高度"), line->NeededHeight);
        // Added in 64 bits: each cell may be within range while the sum of a long row is not, and
        // a 32-bit sum could wrap back into the range.
        qint64 width = 0;
        for (int c = 0; c < line->Cells.size(); ++c) {
            const TQelReportCell* cell = line->Cells.at(c);
            const auto at = [&] { return row() + QString::fromUtf8("第%1格").arg(c + 1); };
            if (!inRange(cell->CellWidth)) return outOfRange(at() + QString::fromUtf8("的宽度"), cell->CellWidth);
            if (!inRange(cell->MinHeight)) return outOfRange(at() + QString::fromUtf8("的最小高度"), cell->MinHeight);
            for (qint32 h : {cell->NeededHeight, cell->MergedNeededHeight})
                if (!inRange(h)) return outOfRange(at() + QString::fromUtf8("的高度"), h);
            width += cell->CellWidth;
        }
        if (width > QelMaxSizePixels)
            return where + QString::fromUtf8("%1各单元格的宽度合计%2像素，超出允许的范围(至多%3像素)，无法打印!")
                               .arg(row())
                               .arg(width)
                               .arg(QelMaxSizePixels);
        // A row counts with the greater of its two heights. A row with a fixed height of 20 and a
        // needed height of 35 adds 35.
        height += std::max({line->FixedHeight, line->NeededHeight});
    }
    if (height > QelMaxSizePixels)
        return where + QString::fromUtf8("各行的高度合计%1像素，超出允许的范围(至多%2像素)，无法打印!")
                           .arg(height)
                           .arg(QelMaxSizePixels);
    return {};
}

namespace {

// The smallest cell record of any version and the fixed part of a row record.
constexpr qint64 kMinCellRecord = 100;
// Together with kMinCellRecord this lets readBody work out the least number of bytes a grid must
// still have before it makes any rows.
constexpr qint64 kRowRecord = 32;

qint32 toPixels(qint32 tenthsOfMm)
{
    // An inch is 254 tenths of a millimetre. Adding a half before truncating rounds to the nearest
    // pixel, so 254 tenths give exactly QelPixelsPerInch.
    return qint32(std::trunc(double(tenthsOfMm) * QelPixelsPerInch / 254 + 0.5));
}

QSize desktopSize()
{
    // Without a GUI application there is no screen to ask, and a report can still be constructed
    // with the size below.
    if (qGuiApp)
        if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return {1024, 768};
}

qint32 roundEven(double v)
{
    // Beyond 32 bits (or not a number) the size is out of range: kept so,
    // not wrapped, for the paper checks to refuse.
    if (!(v == v)) return 0;
    // The clamp comes before the cast, since converting a double outside the range of the integer
    // type is undefined. Under the default rounding mode nearbyint takes halves to the even side:
    // 2.5 gives 2 and 3.5 gives 4.
    return qint32(std::clamp(std::nearbyint(v), double(std::numeric_limits<qint32>::min()),
                             double(std::numeric_limits<qint32>::max())));
}

// Refuses a template that leaves no printable area or whose grid sizes are
// out of range: the warning, and the page emptied onto the default paper.
bool refuseUnprintable(TQelReport& page)
{
    // The page and its sub-pages at every depth are checked, and one fault in any of them refuses
    // the whole template.
    QList<TQelReport*> pages;
    page.GetAllPages(pages);
    for (TQelReport* p : std::as_const(pages)) {
        QString fault = QelSizeFault(*p);
        // A dialog page is not printed on paper, so only its grid sizes are checked.
        if (fault.isEmpty() && p->Type != ptDialog) fault = QelPaperFault(*p);
        if (fault.isEmpty()) continue;
        // Clear empties the contents but leaves paper and margins as they were read; Loaded then
        // puts the default ones back. The message comes last, when the page is already in a usable
        // state.
        page.Clear();
        page.Loaded();
        MsgWarning(fault);
        return true;
    }
    return false;
}

} // namespace

QEL_DEFINE_CLASS(TQelReport, TQelPageBase)
QEL_DEFINE_CLASS(TQelPage, TQelReport)

TQelReport::TQelReport() : PageName(QString::fromUtf8("主页面"))
{
    SetStyle(new TQELStyleLabel);
    Version = QelTemplateVersion;
    Loaded();
    // Has to follow Loaded, which sets the colour to white.
    Color = clBtnFace;
    const QSize desk = desktopSize();
    // A desktop of 1920 x 1080 gives a window of 800 x 450, placed at (1920 - 800) / 2 - 50 = 510
    // from the left and (1080 - 450) / 2 - 30 = 285 from the top.
    Width = qint32(std::trunc(desk.width() / 2.4));
    Height = qint32(std::trunc(desk.height() / 2.4));
    Left = (desk.width() - Width) / 2 - 50;
    Top = (desk.height() - Height) / 2 - 30;
}

TQelReport::~TQelReport()
{
    // The control is told first, while the page still has its rows. The parent's list and the
    // evaluation context are cleared of this page at the end, as both hold plain pointers that
    // would otherwise outlive it.
    if (GridControl) GridControl->PageDestroyed(this);
    ClearPreparedPages();
    ClearPage();
    if (Parent) Parent->SubPages.removeAll(this);
    if (rpt::EvalContext().report == this) rpt::EvalContext().report = nullptr;
    if (rpt::EvalContext().page == &m_pageHost) rpt::EvalContext().page = nullptr;
}

// ---- Value resolution

rpt::TQelVariants& TQelReport::Variables()
{
    // A sub-page passes the request up, so the whole tree works on the root's variables. A
    // sub-page's own m_variants is not looked at while it has a parent; the data list below
    // follows the same rule.
    if (TQelReport* parent = ParentPage()) return parent->Variables();
    return *m_variants;
}

rpt::TQelDataList& TQelReport::DataList()
{
    if (TQelReport* parent = ParentPage()) return parent->DataList();
    return *m_dataList;
}

void TQelReport::ShareDataOf(TQelReport& other)
{
    // Taken from the root, because that is the page whose lists are in use. For the same reason
    // the sharing takes effect only when this page has no parent, as with prepared pages in the
    // second pass.
    TQelReport* root = other.Root();
    m_variants = root->m_variants;
    m_dataList = root->m_dataList;
}

rpt::QelScriptObject* TQelReport::FindScriptObject(const QString& name)
{
    TQelView* view = Root()->FindObject(name);
    return view ? &view->ScriptObject() : nullptr;
}

rpt::QelScriptObject* TQelReport::PageByNumber(int n)
{
    // Numbers start at 1 and follow the order of GetAllPages: a main page with sub-pages A and B,
    // where A has a sub-page C, counts main 1, A 2, C 3, B 4.
    QList<TQelReport*> pages;
    Root()->GetAllPages(pages);
    return n >= 1 && n <= pages.size() ? &pages.at(n - 1)->PageHost() : nullptr;
}

bool TQelReport::CellValue(int row, int col, rpt::Variant& value)
{
    // Scripts count rows and columns from 1, the grid from 0. Where there is no cell, value is
    // left untouched and the result is false.
    TQelReportCell* cell = CellAt(row - 1, col - 1);
    if (!cell) return false;
    value = rpt::Variant::fromQVariant(cell->GetValue());
    return true;
}

QString TQelPageScript::objectName() const
{
    return Page->PageName;
}

bool TQelPageScript::FindProp(const QString& name) const
{
    // The lookup works on the property list, which is built on demand, so it has to exist before
    // the name is searched.
    Page->BuildPropsIfEmpty();
    return Page->TQelObject::FindProp(name) != nullptr;
}

rpt::Variant TQelPageScript::GetPropValue(const QString& name) const
{
    return rpt::Variant::fromQVariant(Page->GetPropValue(name));
}

void TQelPageScript::SetPropValue(const QString& name, const rpt::Variant& value)
{
    Page->SetPropValue(name, value.toQVariant());
}

bool TQelPageScript::ExecMethod(const QString& name, const rpt::Variant& p1, const rpt::Variant& p2,
                                const rpt::Variant& p3, rpt::Variant& result)
{
    // The call reports true whatever the page's method yields; a caller learns the outcome from
    // result alone.
    result = rpt::Variant::fromQVariant(Page->ExecMethod(name, p1.toQVariant(), p2.toQVariant(), p3.toQVariant()));
    return true;
}

int TQelPageScript::pixelWidth() const
{
    return Page->PageWidth;
}

int TQelPageScript::pixelHeight() const
{
    return Page->PageHeight;
}

bool TQelPageScript::isDialogPage() const
{
    return Page->Type == ptDialog;
}

void TQelPageScript::setModalResult(int result)
{
    Page->ModalResult = result;
}

TQelPageBase* QelCurPage()
{
    // The cast gives null both when no page is being evaluated and when the context holds a page
    // host of another type.
    auto* binding = dynamic_cast<TQelPageScript*>(rpt::EvalContext().page);
    return binding ? binding->Page : nullptr;
}

void TQelReport::Loaded()
{
    Zoom = 100;
    LeftMargin = TopMargin = RightMargin = BottomMargin = 200;
    Color = clWhite;
    TwoPass = false;
    AdjustGridLines = true;
    EditInPreview = 0;
    PaperSize = 9;
    PaperWidth = 2100;
    PaperHeight = 2970;
    Orientation = 0;
    // Comes after the paper and margins, since the pixel sizes are worked out from them.
    UpdatePageSize();
    StopFlag = 0;
    CancelFlag = 0;
}

void TQelReport::SetState(int flags)
{
    // Sub-pages are reached only when this page's own flags change. Flags set directly on one
    // sub-page therefore stay when the parent is set to the value it already has.
    if (State == flags) return;
    State = flags;
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (auto* page = dynamic_cast<TQelReport*>(sub)) page->SetState(flags);
}

bool TQelReport::GetPageOption(int index) const
{
    // Index 0 is TwoPass and 1 is AdjustGridLines. Other indexes read as false and are ignored by
    // SetPageOption.
    if (index == 0) return TwoPass;
    if (index == 1) return AdjustGridLines;
    return false;
}

void TQelReport::SetPageOption(int index, bool value)
{
    if (index == 0) TwoPass = value;
    if (index == 1) AdjustGridLines = value;
}

// ---- Pages and objects

TQelReport* TQelReport::ParentPage() const
{
    return dynamic_cast<TQelReport*>(Parent);
}

TQelReport* TQelReport::Root()
{
    return dynamic_cast<TQelReport*>(RootReport());
}

void TQelReport::AddPage(TQelPage* page)
{
    if (!page || SubPages.contains(page)) return;
    // The page leaves its former parent first, so it does not stand in the lists of two parents at
    // once.
    if (page->Parent) page->Parent->SubPages.removeAll(page);
    page->Parent = this;
    SubPages.append(page);
}

void TQelReport::RemovePage(TQelPage* page)
{
    if (!page || !SubPages.removeAll(page)) return;
    // The page is detached, not deleted; whoever removed it now has to keep or free it.
    page->Parent = nullptr;
}

TQelPage* TQelReport::FindPage(const QString& name) const
{
    for (TQelPageBase* sub : SubPages) {
        // An unchecked cast: it relies on SubPages holding only TQelPage objects, which is what
        // AddPage and readBody put there.
        auto* page = static_cast<TQelPage*>(sub);
        if (page->PageName.compare(name, Qt::CaseInsensitive) == 0) return page;
    }
    return nullptr;
}

void TQelReport::GetAllPages(QList<TQelReport*>& list)
{
    list.append(this);
    for (TQelPageBase* sub : std::as_const(SubPages))
        static_cast<TQelReport*>(sub)->GetAllPages(list);
}

void TQelReport::SetPageName(const QString& name)
{
    if (TQelReport* parent = ParentPage()) {
        // Siblings are compared without regard to case, as FindPage does, because two names
        // differing only in case could not be told apart there. On a clash the old name stays.
        // Reading a record assigns PageName directly and does not pass this check.
        for (TQelPageBase* sub : std::as_const(parent->SubPages)) {
            auto* sibling = static_cast<TQelReport*>(sub);
            if (sibling != this && sibling->PageName.compare(name, Qt::CaseInsensitive) == 0) {
                MsgWarning(QString::fromUtf8("已经存在一个名称为") + name + QString::fromUtf8("的页面!"));
                return;
            }
        }
    }
    PageName = name;
}

int TQelReport::IndexOfObjectId(qint32 id) const
{
    for (int i = 0; i < Objects.size(); ++i)
        if (Objects.at(i)->ObjectId == id) return i;
    return -1;
}

void TQelReport::DeleteObject(int index)
{
    if (index < 0 || index >= Objects.size()) return;
    delete Objects.takeAt(index);
}

void TQelReport::ApplyObjectNames()
{
    // Loading fills the name field only; sending it through the property setter lets whatever the
    // setter does with a name happen for loaded objects too.
    for (TQelView* obj : std::as_const(Objects))
        obj->SetPropValue(QStringLiteral("Name"), obj->Name);
}

void TQelReport::Clear()
{
    // Paper, margins, page type and page name are not reset here. A caller that wants the default
    // paper calls Loaded afterwards, as refuseUnprintable does.
    ClearPage();
    SetStyle(new TQELStyleLabel);
    Columns = 1;
    Header.ClearText();
    Footer.ClearText();
    Background.clear();
}

void TQelReport::SetStyle(TQelStyle* style)
{
    // The page takes ownership of the style. Null is replaced by the label style, so the pointer
    // is set after this call, and the style gets its way back to the page.
    Style.reset(style ? style : new TQELStyleLabel);
    Style->Report = this;
}

void TQelReport::CopyFrom(TQelReport& source, bool withPages, bool withRows)
{
    // The copy passes through a complete record, which is written before this page is cleared; a
    // page may therefore even be its own source.
    CopyFromRecord(source.CopyRecord(withPages, withRows));
}

QByteArray TQelReport::CopyRecord(bool withPages, bool withRows)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeRecord(out, withPages, nullptr, withRows);
    return bytes;
}

void TQelReport::CopyFromRecord(const QByteArray& record)
{
    Clear();
    QBuffer in;
    in.setData(record);
    in.open(QIODevice::ReadOnly);
    LoadFromStream(in);
}

// ---- Page setup

void TQelReport::SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    LeftMargin = left;
    TopMargin = top;
    RightMargin = right;
    BottomMargin = bottom;
    // All four with the horizontal resolution.
    MarginPixels = {toPixels(left), toPixels(top), toPixels(right), toPixels(bottom)};
}

void TQelReport::UpdatePageSize()
{
    // The pixel sizes are derived values: code that changes PaperWidth, PaperHeight or a margin
    // field directly has to call this, or layout goes on with the old pixels.
    PageWidth = toPixels(PaperWidth);
    PageHeight = toPixels(PaperHeight);
    SetMargins(LeftMargin, TopMargin, RightMargin, BottomMargin);
}

void TQelReport::SetPaper(qint32 code, qint32 width, qint32 height, quint8 orientation, qint32 bin)
{
    // Stores the values as given, without asking the printer and without swapping width and height
    // for landscape. QelSetReportPaper is the way that goes through the printer.
    PaperSize = code;
    PaperWidth = width;
    PaperHeight = height;
    Orientation = orientation;
    Bin = bin;
    UpdatePageSize();
}

void TQelReport::SetBackground(const TQelPicture* picture)
{
    // An empty picture counts as none, so the old background is removed rather than replaced by an
    // empty one.
    if (!picture || picture->isEmpty())
        Background.clear();
    else
        Background = *picture;
    InvalidateRect({0, 0, PageWidth, PageHeight});
}

// ---- The page record

void TQelReport::writeRecord(QIODevice& s, bool withPages, QelGridLayout* layout, bool withRows)
{
    // The order of the writes is the file format: readBody takes the same fields in the same
    // order, so the two have to change together, with a new version number for any added field.
    // Without withRows the grid is written with a count of 0 and the record is still complete.
    const QList<TQelReportLine*> none;
    const QList<TQelReportLine*>& rows = withRows ? Rows : none;
    // The version is stored as an offset from the first version's magic: version 3 would be magic
    // + 2, and readRecord gets (magic + 2) - magic + 1 = 3 back.
    WriteInt16(s, qint16(QelMagicOfVersion1 + QelTemplateVersion - 1));
    // Changes the page itself, not just the record: saving puts its zoom back to 100.
    Zoom = 100;
    WriteInt32(s, Zoom);
    WriteInt32(s, PageWidth);
    WriteInt32(s, PageHeight);
    WriteString(s, PrinterName);
    WriteByte(s, UseDefaultPrinter);
    WriteByte(s, EditInPreview);
    WriteInt32(s, PaperSize);
    WriteInt32(s, PaperWidth);
    WriteInt32(s, PaperHeight);
    WriteByte(s, Orientation);
    WriteByte(s, AutoPaperHeight);
    for (qint32 px : MarginPixels)
        WriteInt32(s, px);
    for (qint32 m : {LeftMargin, TopMargin, RightMargin, BottomMargin})
        WriteInt32(s, m);
    WriteInt32(s, Columns);
    WriteBool(s, TwoPass);
    WriteBool(s, AdjustGridLines);
    WriteByte(s, BackgroundMode);
    // The position is in the record only for mode 2, and the reader makes the same test, so the
    // fields after it stay aligned.
    if (BackgroundMode == 2) {
        WriteInt32(s, BackgroundX);
        WriteInt32(s, BackgroundY);
    }
    WritePictureBlock(s, Background);
    WriteString(s, QelTrim(QelLinesJoined(PageScript)));

    WriteInt32(s, Style->StyleId());
    Style->SaveToStream(s);
    Header.SaveToStream(s);
    Footer.SaveToStream(s);

    if (layout) *layout = {};
    // The grid: each row's cells by class, one write; a page's cells are
    // mostly of one class, its id worked out once.
    QelRecordOut grid(s);
    grid.int32(qint32(rows.size()));
    const TQelClass* lastClass = nullptr;
    qint16 lastId = 0;
    for (const TQelReportLine* line : rows) {
        grid.int32(qint32(line->Cells.size()));
        for (const TQelReportCell* cell : line->Cells) {
            // Descriptors are compared by address, which is cheaper than working out an id from
            // the class name for every cell.
            if (&cell->ClassType() != lastClass) {
                lastClass = &cell->ClassType();
                lastId = ClassIdOf(cell->ClassName());
            }
            grid.int16(lastId);
        }
    }
    // The grid has to be finished before the position is read, so that rowsStart points behind it
    // at the first row's data.
    grid.done();
    if (layout) layout->rowsStart = s.pos();
    for (TQelReportLine* line : rows) {
        // One start is kept per row and one end for the last, so row i runs from rowStarts[i] to
        // rowStarts[i + 1], and the last one to rowsEnd.
        if (layout) layout->rowStarts.push_back(s.pos());
        line->SaveToStream(s, layout ? &layout->cells : nullptr, layout ? &layout->texts : nullptr);
    }
    if (layout) layout->rowsEnd = s.pos();

    WriteInt16(s, Type);
    if (Type == ptDialog) {
        WriteInt32(s, Left);
        WriteInt32(s, Top);
        WriteInt32(s, Width);
        WriteInt32(s, Height);
        WriteByte(s, Position);
        WriteByte(s, BorderStyle);
        WriteString(s, Caption);
    }
    WriteInt32(s, Color);
    WriteInt32(s, qint32(Objects.size()));
    for (TQelView* obj : std::as_const(Objects)) {
        // The class id goes ahead of the object's data, because the reader must make the object
        // before it can let it load itself.
        WriteInt16(s, ClassIdOf(obj->ClassName()));
        obj->SaveToStream(s);
    }

    WriteString(s, PageName);
    // A count of 0 stands in for omitted sub-pages, so the reader needs no special case. The calls
    // below hand on neither the layout nor withRows: the layout describes this page's rows alone.
    WriteInt32(s, withPages ? qint32(SubPages.size()) : 0);
    if (withPages)
        for (TQelPageBase* sub : std::as_const(SubPages))
            static_cast<TQelReport*>(sub)->writeRecord(s, true);
}

void TQelReport::SaveToStream(QIODevice& s)
{
    writeRecord(s, true);
}

void TQelReport::SaveToStream(QIODevice& s, QelGridLayout& layout)
{
    writeRecord(s, true, &layout);
}

bool TQelReport::LoadFromStream(QIODevice& s)
{
    return readRecord(s, 0);
}

bool TQelReport::ReloadFromStream(QIODevice& s)
{
    // With the flag set, clearForReading puts the present rows aside and readBody reuses those
    // that fit, which spares making the cells again. Both ways out reset the flag and free the
    // rows left over. A record of a wrong version is refused before anything is cleared.
    m_keepRows = true;
    try {
        const bool read = readRecord(s, 0);
        m_keepRows = false;
        freeSpareRows();
        return read;
    } catch (...) {
        m_keepRows = false;
        freeSpareRows();
        throw;
    }
}

void TQelReport::clearForReading()
{
    // Page name, type, colour, page script, dialog settings, background
    // mode and AutoPaperHeight stay: an older record lacks them.
    if (m_keepRows) {
        freeSpareRows();
        // Rows is left empty by the exchange, so the Clear below finds no rows to delete and the
        // spare ones survive it.
        m_spareRows = std::exchange(Rows, {});
    }
    Clear();
}

void TQelReport::freeSpareRows()
{
    // Links are cut in all spare rows before the first is deleted, since a merge may run from one
    // row to another and a cell must not point at one already gone. A null entry is a row that
    // takeSpareRow has handed out.
    for (TQelReportLine* line : std::as_const(m_spareRows))
        for (TQelReportCell* cell : line ? line->Cells : QList<TQelReportCell*>()) {
            cell->Master = nullptr;
            cell->Merged.clear();
        }
    qDeleteAll(m_spareRows);
    m_spareRows.clear();
}

TQelReportLine* TQelReport::takeSpareRow(int index, const QList<const TQelClass*>& classes)
{
    // A spare row is taken only for the same row number, the same number of cells and plain cells
    // throughout. If the old row 2 had 4 cells and the record has 5, that row is made new while
    // its neighbours may still be reused.
    if (index >= m_spareRows.size()) return nullptr;
    TQelReportLine* line = m_spareRows.at(index);
    if (!line || line->Cells.size() != classes.size()) return nullptr;
    const TQelClass* plain = &TQelReportCell::StaticClass();
    for (qsizetype c = 0; c < classes.size(); ++c)
        if (classes.at(c) != plain || &line->Cells.at(c)->ClassType() != plain) return nullptr;
    // Marks the row as taken, so that freeSpareRows does not delete a row that is back on the
    // page.
    m_spareRows[index] = nullptr;
    // What the record does not hold goes back to a new cell's.
    for (TQelReportCell* cell : std::as_const(line->Cells)) {
        cell->Master = nullptr;
        cell->Merged.clear();
        cell->GridSelected = false;
        cell->PrintMode = false;
        cell->Selected = false;
        cell->WorkMemo.clear();
        cell->DrawRect = {};
    }
    return line;
}

bool TQelReport::readRecord(QIODevice& s, int depth)
{
    // The subtraction is done in int, so a value below the magic gives a version below 1 and is
    // refused instead of wrapping to a large number.
    const int version = int(quint16(ReadInt16(s))) - quint16(QelMagicOfVersion1) + 1;
    if (version < 1 || version > QelTemplateVersion) {
        // The outer record cannot be read on past a sub-page of unknown format, so there the whole
        // load fails. For the outermost page the user is warned and the page keeps its contents.
        if (depth > 0) QelStreamError();
        MsgWarning(QelBadFormatText());
        return false;
    }
    if (version != QelTemplateVersion && (State & psDesigning))
        MsgInfo(QString::fromUtf8("您要打开的报表文档是旧版本的格式，将被转换为最新的存储格式!"));
    Version = version;
    clearForReading();
    try {
        readBody(s, depth);
    } catch (...) {
        // A half-read page is not kept: it is emptied, its version put back, and the error goes on
        // to the caller.
        Version = QelTemplateVersion;
        Clear();
        throw;
    }
    Version = QelTemplateVersion;
    ApplyObjectNames();
    // The pixel sizes read from the record are replaced by ones worked out from its tenths of a
    // millimetre, so both agree at this program's resolution.
    UpdatePageSize();
    Style->UpdateBands();
    return true;
}

void TQelReport::readBody(QIODevice& s, int depth)
{
    // Fields were added over the versions: Columns from 2, AutoPaperHeight from 5, page name and
    // sub-pages from 6, the two options from 7, and background, script, type and objects from 8.
    // Each test must match the version that began to write the field, or the fields after it are
    // read from the wrong place.
    const int v = Version;
    Zoom = ReadInt32(s);
    PageWidth = ReadInt32(s);
    PageHeight = ReadInt32(s);
    PrinterName = ReadString(s);
    UseDefaultPrinter = ReadByte(s);
    EditInPreview = ReadByte(s);
    PaperSize = ReadInt32(s);
    PaperWidth = ReadInt32(s);
    PaperHeight = ReadInt32(s);
    Orientation = ReadByte(s);
    if (v >= 5) AutoPaperHeight = ReadByte(s);
    for (qint32& px : MarginPixels)
        px = ReadInt32(s);
    LeftMargin = ReadInt32(s);
    TopMargin = ReadInt32(s);
    RightMargin = ReadInt32(s);
    BottomMargin = ReadInt32(s);
    // Set before the test, so an older record gets one column instead of keeping the number of the
    // page loaded before.
    Columns = 1;
    if (v >= 2) Columns = ReadInt32(s);
    TwoPass = false;
    AdjustGridLines = true;
    if (v >= 7) {
        TwoPass = ReadByte(s) != 0;
        AdjustGridLines = ReadByte(s) != 0;
    }
    if (v >= 8) {
        BackgroundMode = ReadByte(s);
        if (BackgroundMode == 2) {
            BackgroundX = ReadInt32(s);
            BackgroundY = ReadInt32(s);
        }
        ReadPictureBlock(s, Background);
        PageScript = QelTextLines(ReadString(s));
    }

    SetStyle(CreateStyleOfClass(StyleClassOfId(ReadInt32(s))));
    Style->LoadFromStream(s);
    Header.LoadFromStream(s);
    Footer.LoadFromStream(s);

    // The grid layout. Counts are checked against what the rest of the
    // record needs before anything is made of them.
    const qint32 rowCount = ReadInt32(s);
    if (rowCount < 0) QelStreamError();
    // Each row needs 4 bytes for its cell count and 32 for its fixed part: a count of 10 asks for
    // 360 bytes before any row is made.
    NeedBytes(s, qint64(rowCount) * (4 + kRowRecord));
    qint64 totalCells = 0;
    qint16 lastId = 0;
    const TQelClass* lastClass = nullptr;
    for (qint32 r = 0; r < rowCount; ++r) {
        const qint32 cellCount = ReadInt32(s);
        if (cellCount < 0) QelStreamError();
        totalCells += cellCount;
        // Asks for this row's ids, the later rows' counts, the fixed row parts and the least size
        // of the cells so far. With 3 rows and 5 cells in the first that is 10 + 8 + 96 + 500 =
        // 614 bytes. A large false count thus fails before memory is reserved for it.
        NeedBytes(s,
                  qint64(cellCount) * 2 + qint64(rowCount - 1 - r) * 4 + qint64(rowCount) * kRowRecord +
                      totalCells * kMinCellRecord);
        QList<const TQelClass*> classes;
        classes.reserve(cellCount);
        for (qint32 c = 0; c < cellCount; ++c) {
            // Cells of a record are nearly all of one class: the last one
            // found is taken again without a search.
            const qint16 id = ReadInt16(s);
            if (id != lastId || !lastClass) {
                lastClass = FindCellClass(id);
                lastId = id;
                // Being a known class is not enough: the id of an insertable object that is no
                // cell must not end up in the grid.
                if (!lastClass || !lastClass->create || !lastClass->InheritsFrom(TQelReportCell::StaticClass()))
                    throw EQelError(QelUnknownCellClassText());
            }
            classes.append(lastClass);
        }
        if (TQelReportLine* kept = takeSpareRow(r, classes)) {
            Rows.append(kept);
            continue;
        }
        auto* line = new TQelReportLine(this);
        // The row joins the page before its cells are made, so that if one fails, readRecord's
        // Clear finds the row and it is not lost.
        Rows.append(line);
        for (const TQelClass* cls : std::as_const(classes)) {
            TQelReportCell* cell = CreateCellOfClass(*cls);
            if (!cell) throw EQelError(QelUnknownCellClassText());
            line->AddCell(cell);
        }
    }
    // The rows' data follows the whole grid, so all cells exist when the first row is read and a
    // merge may refer to any of them. The check of the links waits until the last row is in for
    // the same reason.
    for (TQelReportLine* line : std::as_const(Rows))
        line->LoadFromStream(s);
    QelCheckMergeLinks(*this);

    if (v >= 8) {
        Type = quint8(ReadInt16(s));
        if (Type == ptDialog) {
            Left = ReadInt32(s);
            Top = ReadInt32(s);
            Width = ReadInt32(s);
            Height = ReadInt32(s);
            Position = ReadByte(s);
            BorderStyle = ReadByte(s);
            Caption = ReadString(s);
        }
        Color = ReadInt32(s);
        const qint32 count = ReadInt32(s);
        if (count < 0) QelStreamError();
        // Each object takes at least the two bytes of its class id, which bounds the count before
        // anything is created.
        NeedBytes(s, qint64(count) * 2);
        for (qint32 i = 0; i < count; ++i) {
            const TQelClass* cls = FindCellClass(ReadInt16(s));
            TQelObject* made = cls && cls->create ? cls->create() : nullptr;
            auto* obj = dynamic_cast<TQelView*>(made);
            if (!obj) {
                delete made;
                throw EQelError(QelUnknownCellClassText());
            }
            // Listed before it reads itself, so the page owns the object when the reading fails.
            Objects.append(obj);
            if (auto* cell = dynamic_cast<TQelReportCell*>(obj)) cell->SetPage(this);
            obj->LoadFromStream(s);
        }
    }

    if (v >= 6) {
        PageName = ReadString(s);
        const qint32 count = ReadInt32(s);
        if (count < 0) QelStreamError();
        NeedBytes(s, qint64(count) * 2);
        // The outermost page has depth 0. Sub-pages whose depth would reach QelMaxPageDepth are
        // refused, so a record nested without end cannot exhaust the stack.
        if (count > 0 && depth + 1 >= QelMaxPageDepth) QelStreamError();
        for (qint32 i = 0; i < count; ++i) {
            auto* page = new TQelPage;
            page->Parent = this;
            // Set before reading, because readRecord looks at the designing flag to decide on its
            // message about old formats.
            page->State = State;
            SubPages.append(page);
            page->readRecord(s, depth + 1);
        }
    }
}

// ---- Files and blobs

void TQelReport::SaveToFile(const QString& fileName)
{
    try {
        // The whole record is built in memory before the file is touched, so an error while
        // writing the record leaves the file as it was. FileName changes only after the file has
        // been written.
        plat::WriteFileWhole(fileName, SaveToBlob());
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
    FileName = fileName;
}

bool TQelReport::LoadFromFile(const QString& fileName)
{
    QByteArray bytes;
    try {
        bytes = plat::ReadUserFile(fileName);
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // The printing checks run only on a template that was read. In either failure FileName keeps
    // its old value, so a later Save does not go to the refused file.
    if (!LoadFromStream(in) || refuseUnprintable(*this)) return false;
    FileName = fileName;
    return true;
}

QByteArray TQelReport::SaveToBlob()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeRecord(out, true);
    return bytes;
}

void TQelReport::SaveToBlob(TQelBlobField& field)
{
    field.Write(SaveToBlob());
}

bool TQelReport::LoadFromBlob(const QByteArray& blob)
{
    // A null array means there is no blob, and the page is left alone. An empty but non-null one
    // goes on to the reader like any other record.
    if (blob.isNull()) return false;
    QByteArray bytes = blob;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return LoadFromStream(in) && !refuseUnprintable(*this);
}

bool TQelReport::LoadFromBlob(TQelBlobField& field)
{
    return LoadFromBlob(field.Read());
}

bool TQelReport::Save()
{
    // The blob field wins over the file name, and the user is asked only when neither is set.
    if (BlobField) {
        SaveToBlob(*BlobField);
        BlobField->Post();
        return true;
    }
    if (!FileName.isEmpty()) {
        SaveToFile(FileName);
        return true;
    }
    QString name = plat::ui::saveFileName(nullptr, QString::fromUtf8("保存Zelquin软件报表"), QString(),
                                          QString::fromUtf8("Zelquin报表文件 (*.spt);;所有文件(*.*)"));
    if (name.isEmpty()) return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // A dot counts only behind the last slash: in "a.b/report" the dot at 1 lies before the slash
    // at 3, so ".spt" is added. "report.txt" has another ending and becomes "report.txt.spt".
    if (dot <= slash || name.mid(dot) != QLatin1String(".spt")) name += QStringLiteral(".spt");
    SaveToFile(name);
    return true;
}

// ---- Designing

void TQelReport::Design()
{
    if (!QelUiOffers(TQelUi::Designer)) throw EQelError(QString::fromUtf8("报表设计器没有安装!"));
    if (BeforeDesign) BeforeDesign(this);
    // A template is fetched only for an empty grid; rows already on the page are designed as they
    // are, even if the file has changed since.
    if (Rows.isEmpty()) {
        if (BlobField)
            LoadFromBlob(*BlobField);
        else if (!FileName.isEmpty() && QFile::exists(FileName))
            LoadFromFile(FileName);
    }
    {
        std::unique_ptr<TQelDesigner> designer = QelUi().NewDesigner();
        if (!designer) return;
        designer->SetReport(this);
        // Undoes the designing state also when the dialog throws. Locals go in reverse order:
        // first the entry in the open designers, then this, then the designer itself, so the
        // designer is still alive when its report is taken away.
        struct Restore {
            TQelReport* report;
            TQelDesigner* designer;
            rpt::QelReportHost* savedReport;
            ~Restore()
            {
                report->SetState(report->State & ~psDesigning);
                designer->SetReport(nullptr);
                rpt::EvalContext().report = savedReport;
            }
        } restore{this, designer.get(), rpt::EvalContext().report};
        SetState(State | psDesigning);
        TQelDesignerOpen open(*designer);
        // The expression engine resolves names through the current report.
        rpt::EvalContext().report = this;
        designer->ShowModal();
    }
    // Runs after the designer is gone and the old report context is back; when no designer was
    // made or an error was raised it is not called.
    if (AfterDesign) AfterDesign(this);
}

void TQelReport::EditPageScript()
{
    QStringList lines = PageScript;
    // The editor works on a copy, and the page's script changes only when the editor reports
    // acceptance.
    if (QelUi().EditPageScript(lines)) PageScript = lines;
}

// ---- Properties

void TQelReport::BuildPropList()
{
    ClearProps();
    AddEnumProp(QStringLiteral("Type"), QStringLiteral("ptReport;ptDialog"), QString::fromUtf8("页面类型,该属性只读"),
                {0, 1});
    QelPropEditor scriptEditor = [](TQelObject* owner) {
        if (auto* page = dynamic_cast<TQelReport*>(owner)) page->EditPageScript();
    };
    // The list depends on the page type: the same names Width and Height mean the paper on a
    // report page and the window on a dialog page, as in SetPropValue and GetPropValue.
    if (Type == ptReport) {
        // The current printer's paper list gives the names and codes.
        QVariantList codes;
        for (int code : QelPrinter().GetPaperCodes())
            codes.append(code);
        AddEnumProp(QStringLiteral("Size"), QelPrinter().GetPaperNames(), QString::fromUtf8("设置纸张类型"), codes);
        AddProp(QStringLiteral("Width"), pkDimension);
        AddProp(QStringLiteral("Height"), pkDimension);
        AddProp(QStringLiteral("LeftMargin"), pkDimension, QString::fromUtf8("左边距"));
        AddProp(QStringLiteral("TopMargin"), pkDimension, QString::fromUtf8("上边距"));
        AddProp(QStringLiteral("RightMargin"), pkDimension, QString::fromUtf8("右边距"));
        AddProp(QStringLiteral("BottomMargin"), pkDimension, QString::fromUtf8("下边距"));
        AddEnumProp(QStringLiteral("Orientation"), QStringLiteral("poPortrait;poLandscape"),
                    QString::fromUtf8("纸张方向"), {0, 1});
        AddProp(QStringLiteral("Columns"), pkInteger, QString::fromUtf8("设置报表栏数"));
        AddProp(QStringLiteral("OnBeforePrint"), pkDialog | pkSingleOnly, QString::fromUtf8("设置页面脚本代码"),
                scriptEditor, this);
    } else {
        AddEnumProp(QStringLiteral("BorderStyle"), QStringLiteral("bsDialog;bsSizeable"),
                    QString::fromUtf8("设置窗口样式"), {3, 2});
        AddProp(QStringLiteral("Caption"), pkText, QString::fromUtf8("设置窗口标题"));
        AddProp(QStringLiteral("Color"), pkColor, QString::fromUtf8("设置窗颜色"));
        AddProp(QStringLiteral("Left"), pkDimension);
        AddProp(QStringLiteral("Top"), pkDimension);
        AddProp(QStringLiteral("Width"), pkInteger);
        AddProp(QStringLiteral("Height"), pkInteger);
        AddEnumProp(QStringLiteral("Position"), QStringLiteral("poDesigned;poScreenCenter"), QString(), {0, 4});
        AddProp(QStringLiteral("OnActivate"), pkDialog | pkSingleOnly, QString::fromUtf8("窗口激活时执行的脚本"),
                scriptEditor, this);
    }
}

void TQelReport::SetPropValue(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    const bool dialog = Type == ptDialog;
    const int i = value.toInt();
    if (key == QLatin1String("LEFT")) {
        if (dialog) Left = i;
    } else if (key == QLatin1String("TOP")) {
        if (dialog) Top = i;
    } else if (key == QLatin1String("WIDTH")) {
        // For paper the property counts 18 units to 5 mm, so value * 10 * 5 / 18 gives tenths of a
        // millimetre: 756 * 50 / 18 = 2100. A dialog takes the number as it is.
        if (dialog)
            Width = i;
        else
            SetPaper(PaperSize, roundEven(value.toDouble() * 10 * 5 / 18), PaperHeight, Orientation, Bin);
    } else if (key == QLatin1String("HEIGHT")) {
        if (dialog)
            Height = i;
        else
            SetPaper(PaperSize, PaperWidth, roundEven(value.toDouble() * 10 * 5 / 18), Orientation, Bin);
    } else if (key == QLatin1String("BORDERSTYLE")) {
        BorderStyle = quint8(i);
    } else if (key == QLatin1String("CAPTION")) {
        Caption = value.toString();
    } else if (key == QLatin1String("NAME")) {
        Name = value.toString();
    } else if (key == QLatin1String("COLOR")) {
        Color = i;
    } else if (key == QLatin1String("POSITION")) {
        Position = quint8(i);
    } else if (key == QLatin1String("SIZE")) {
        PaperSize = i;
    } else if (key == QLatin1String("LEFTMARGIN")) {
        SetMargins(i, TopMargin, RightMargin, BottomMargin);
    } else if (key == QLatin1String("TOPMARGIN")) {
        SetMargins(LeftMargin, i, RightMargin, BottomMargin);
    } else if (key == QLatin1String("RIGHTMARGIN")) {
        SetMargins(LeftMargin, TopMargin, i, BottomMargin);
    } else if (key == QLatin1String("BOTTOMMARGIN")) {
        SetMargins(LeftMargin, TopMargin, RightMargin, i);
    } else if (key == QLatin1String("ORIENTATION")) {
        Orientation = quint8(i);
    } else if (key == QLatin1String("COLUMNS")) {
        Columns = i;
    } else if (key == QLatin1String("VISIBLE")) {
        Visible = value.toBool();
    }
}

QVariant TQelReport::GetPropValue(const QString& name)
{
    const QString key = name.toUpper();
    const bool dialog = Type == ptDialog;
    if (key == QLatin1String("LEFT")) return dialog ? QVariant(Left) : QVariant();
    if (key == QLatin1String("TOP")) return dialog ? QVariant(Top) : QVariant();
    // The reverse of the conversion in SetPropValue: a paper width of 2100 gives 210 * 18 / 5 =
    // 756, and a height of 2970 gives 1069.2, rounded to 1069.
    if (key == QLatin1String("WIDTH")) return dialog ? Width : roundEven(PaperWidth / 10.0 * 18 / 5);
    if (key == QLatin1String("HEIGHT")) return dialog ? Height : roundEven(PaperHeight / 10.0 * 18 / 5);
    if (key == QLatin1String("TYPE")) return int(Type);
    if (key == QLatin1String("BORDERSTYLE")) return int(BorderStyle);
    if (key == QLatin1String("CAPTION")) return Caption;
    if (key == QLatin1String("NAME")) return Name;
    if (key == QLatin1String("COLOR")) return Color;
    if (key == QLatin1String("POSITION")) return int(Position);
    if (key == QLatin1String("SIZE")) return PaperSize;
    if (key == QLatin1String("LEFTMARGIN")) return LeftMargin;
    if (key == QLatin1String("TOPMARGIN")) return TopMargin;
    if (key == QLatin1String("RIGHTMARGIN")) return RightMargin;
    if (key == QLatin1String("BOTTOMMARGIN")) return BottomMargin;
    if (key == QLatin1String("ORIENTATION")) return int(Orientation);
    if (key == QLatin1String("COLUMNS")) return Columns;
    if (key == QLatin1String("VISIBLE")) return Visible;
    return {};
}

// ---- Options

void TQelPreviewOptions::Assign(const TQelPreviewOptions& source)
{
    PreviewFormTitle = source.PreviewFormTitle;
    Modal = source.Modal;
    ShowProgress = source.ShowProgress;
}

void TQelPaperInfo::refresh()
{
    // The members are only a working copy of the page's values. Each getter and each setter calls
    // this first, so changes made to the page by other means are seen and not overwritten.
    m_code = m_page->PaperSize;
    m_width = m_page->PaperWidth;
    m_height = m_page->PaperHeight;
    m_orient = m_page->Orientation ? poLandscape : poPortrait;
    m_margins[0] = m_page->LeftMargin;
    m_margins[1] = m_page->TopMargin;
    m_margins[2] = m_page->RightMargin;
    m_margins[3] = m_page->BottomMargin;
}

void TQelPaperInfo::apply()
{
    m_page->SetMargins(m_margins[0], m_margins[1], m_margins[2], m_margins[3]);
    // Sends the full set, of which a setter has changed one value. The printer side may settle on
    // another size than asked for, which is why the next access reads the page again.
    QelSetReportPaper(*m_page, m_code, m_width, int(m_orient), -1, m_height);
}

int TQelPaperInfo::PaperSize()
{
    refresh();
    // Codes above 255 are reported as custom and those below 1 as default. SetPaperSize does the
    // reverse for custom and stores 256, the code of the custom paper.
    if (m_code > 255) return qelCustom;
    if (m_code >= 1) return m_code;
    return qelDefault;
}

int TQelPaperInfo::PaperWidth()
{
    refresh();
    return m_width;
}

int TQelPaperInfo::PaperHeight()
{
    refresh();
    return m_height;
}

TPrinterOrientation TQelPaperInfo::Orient()
{
    refresh();
    return m_orient;
}

int TQelPaperInfo::Margin(int index)
{
    refresh();
    return index >= 0 && index < 4 ? m_margins[index] : 0;
}

void TQelPaperInfo::SetPaperSize(int v)
{
    refresh();
    m_code = v == qelCustom ? 256 : v;
    apply();
}

void TQelPaperInfo::SetPaperWidth(int v)
{
    refresh();
    m_width = v;
    apply();
}

void TQelPaperInfo::SetPaperHeight(int v)
{
    refresh();
    m_height = v;
    apply();
}

void TQelPaperInfo::SetOrient(TPrinterOrientation v)
{
    refresh();
    m_orient = v;
    apply();
}

void TQelPaperInfo::SetMargin(int index, int v)
{
    if (index < 0 || index > 3) return;
    refresh();
    m_margins[index] = v;
    apply();
}

void TQelPaperInfo::Assign(TQelPaperInfo& source)
{
    // Only the source is refreshed: each of this object's working values is overwritten before it
    // is applied to its own page.
    source.refresh();
    m_code = source.m_code;
    m_width = source.m_width;
    m_height = source.m_height;
    m_orient = source.m_orient;
    std::copy(std::begin(source.m_margins), std::end(source.m_margins), std::begin(m_margins));
    apply();
}

// ---- Grid operations

namespace {

qint32 roundHalfEven(double v)
{
    // Unlike roundEven this does not clamp, so it is for values known to fit 32 bits.
    return qint32(std::nearbyint(v));
}

TQelReportCell* copyCell(TQelReportCell& source, TQelReportLine* line)
{
    TQelReportCell* cell = CreateCellOfClass(source.ClassType());
    // A class that cannot create a cell gives a plain one, so the copied row keeps its number of
    // cells.
    if (!cell) cell = new TQelReportCell;
    cell->Line = line;
    cell->AssignCell(source, true, false, true);
    return cell;
}

// Takes the cell out of any merge it joined.
void leaveMerge(TQelReportCell* cell)
{
    // Handles the cell as a member of a merge only. If it is itself a master, the cells in its own
    // Merged list are the caller's concern.
    if (cell->Master) cell->Master->Merged.removeAll(cell);
    cell->Master = nullptr;
}

void joinMerge(TQelReportCell* master, TQelReportCell* cell)
{
    // Leaving the old merge first keeps the two sides in step: a cell stands in the Merged list of
    // the one master it points to.
    leaveMerge(cell);
    cell->Master = master;
    if (!master->Merged.contains(cell)) master->Merged.append(cell);
}

// Copies of the rows from..to (not yet on the page); copyOf maps each cell
// to its copy.
QList<TQelReportLine*> copyRows(TQelReport& page, int from, int to, QHash<TQelReportCell*, TQelReportCell*>& copyOf)
{
    QList<TQelReportLine*> copies;
    copies.reserve(to - from + 1);
    for (int i = from; i <= to; ++i) {
        TQelReportLine* source = page.Rows.at(i);
        auto* line = new TQelReportLine(&page);
        line->FixedHeight = source->FixedHeight;
        line->NeededHeight = source->NeededHeight;
        for (TQelReportCell* cell : std::as_const(source->Cells))
            copyOf.insert(cell, line->AddCell(copyCell(*cell, line)));
        copies.append(line);
    }
    return copies;
}

} // namespace

void TQelReport::UpdateLines(int from, int to)
{
    const int count = int(Rows.size());
    if (count == 0) return;
    to = std::min(to, count - 1);
    from = std::max(from, 0);
    // Masters come first, because the rows' heights worked out next may depend on what a merged
    // cell needs.
    for (int i = from; i <= to; ++i)
        for (TQelReportCell* cell : std::as_const(Rows.at(i)->Cells))
            if (!cell->Merged.isEmpty()) cell->CalcHeight();
    for (int i = from; i <= to; ++i)
        Rows.at(i)->UpdateLine();
    // Runs to the last row, not just to the given end: a changed height moves everything below.
    // With a top margin of 60 and heights 20 and 30 the tops are 60, 80 and 110.
    for (int i = from; i < count; ++i) {
        TQelReportLine* line = Rows.at(i);
        line->LineIndex = i;
        const qint32 top =
            i == 0 ? MarginPixels[1] : QelPixels(qint64(Rows.at(i - 1)->Top) + Rows.at(i - 1)->GetHeight());
        if (line->Top != top) {
            // Invalidated before and after the move, so that both the place the row leaves and the
            // one it takes are redrawn.
            line->InvalidateLine();
            line->SetTop(top);
            line->InvalidateLine();
        }
    }
    if (!(State & psPreparing) && Style) Style->UpdateBands();
}

void TQelReport::UpdateView()
{
    InvalidateRect({0, 0, PageWidth, PageHeight});
}

void TQelReport::NewTable(int cols, int rows)
{
    ClearPage();
    if (cols > 0 && rows > 0) {
        const qint32 printable = PageWidth - MarginPixels[0] - MarginPixels[2];
        // Each column gets the same rounded width, so the table may miss the printable width by a
        // few pixels: 700 over 3 columns gives 233 each, 699 in all.
        const qint32 w = roundHalfEven(double(printable) / cols);
        auto* line = new TQelReportLine(this);
        line->Top = MarginPixels[1];
        for (int i = 0; i < cols; ++i) {
            TQelReportCell* cell = line->AddCell(new TQelReportCell);
            cell->CellIndex = i;
            cell->SetCellLeft(MarginPixels[0] + w * i);
            cell->SetCellWidth(w);
        }
        Rows.append(line);
        line->UpdateLine();
        for (int r = 1; r < rows; ++r)
            AddLine();
    }
    RecalcLines();
    UpdateView();
    // The new table is no longer the template that was loaded, so saving by file name must not
    // write over that file.
    FileName.clear();
}

static TQelReportLine* emptyCopyOf(TQelReportLine& source, TQelPageBase* page)
{
    auto* line = new TQelReportLine(page);
    line->FixedHeight = source.FixedHeight;
    for (TQelReportCell* from : std::as_const(source.Cells)) {
        TQelReportCell* cell = line->AddCell(new TQelReportCell);
        cell->AssignCell(*from, false, false, false);
        // The new row stands alone: a copy must not stay in a merge of the row it was taken from.
        leaveMerge(cell);
    }
    line->UpdateLine();
    return line;
}

void TQelReport::AddLine()
{
    if (Rows.isEmpty()) return;
    TQelReportLine* last = Rows.last();
    TQelReportLine* line = emptyCopyOf(*last, this);
    // Only the new row is placed; merges and the rest of the layout are left to the caller, as
    // NewTable does with RecalcLines at its end.
    line->Top = QelPixels(qint64(last->Top) + last->GetHeight());
    line->LineIndex = int(Rows.size());
    Rows.append(line);
}

void TQelReport::InsertLine(int index)
{
    if (index < 0 || index >= Rows.size()) return;
    Rows.insert(index, emptyCopyOf(*Rows.at(index), this));
    // Only the inserted row is measured, but UpdateLines gives every row after it a new index and
    // top.
    UpdateLines(index, index);
}

void TQelReport::InsertLines(int index, QList<TQelReportLine*>& list)
{
    if (index < 0) index = 0;
    if (index > Rows.size()) index = int(Rows.size());
    for (int i = 0; i < list.size(); ++i) {
        list.at(i)->Page = this;
        Rows.insert(index + i, list.at(i));
    }
    // The rows belong to the page now; emptying the list keeps the caller from using them as its
    // own. No layout is done here.
    list.clear();
}

void TQelReport::AppendLines(QList<TQelReportLine*>& list)
{
    for (TQelReportLine* line : std::as_const(list)) {
        line->Page = this;
        Rows.append(line);
    }
    list.clear();
}

void TQelReport::InsertLineCopies(int from, int to, bool recalc)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    const int n = to - from + 1;
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    const QList<TQelReportLine*> copies = copyRows(*this, from, to, copyOf);
    for (int i = from; i <= to; ++i)
        for (TQelReportCell* master : std::as_const(Rows.at(i)->Cells)) {
            if (master->Merged.isEmpty()) continue;
            TQelReportCell* masterCopy = copyOf.value(master);
            // A merge large enough against the n copied rows takes in the master's copy and so
            // grows; otherwise the copies form a merge of their own. For n = 1 a MergedCount of 1
            // is enough (2 >= 2), for n = 2 it takes 3.
            if (master->MergedCount() + 1 >= 2 * n) {
                joinMerge(master, masterCopy);
                continue;
            }
            for (TQelReportCell* m : std::as_const(master->Merged))
                if (TQelReportCell* c = copyOf.value(m)) joinMerge(masterCopy, c);
        }
    for (int i = 0; i < n; ++i)
        Rows.insert(from + i, copies.at(i));
    // Starts one row above, so a merged cell there that reaches into the changed rows is measured
    // again; UpdateLines turns -1 into 0.
    if (recalc) UpdateLines(from - 1, int(Rows.size()) - 1);
}

void TQelReport::CopyLinesAfter(int from, int to)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    const QList<TQelReportLine*> copies = copyRows(*this, from, to, copyOf);
    // A link is rebuilt between two copies only when both the cell and its master were copied.
    for (auto it = copyOf.cbegin(); it != copyOf.cend(); ++it)
        if (it.key()->Master && copyOf.contains(it.key()->Master))
            joinMerge(copyOf.value(it.key()->Master), it.value());
    for (int i = 0; i < copies.size(); ++i)
        Rows.insert(to + 1 + i, copies.at(i));
    UpdateLines(from - 1, int(Rows.size()) - 1);
}

void TQelReport::CopyRangeBefore(const TQelRect& range)
{
    QList<TQelReportCell*> cells;
    GetCellsInRect(cells, range, false);
    CopyCells(cells, true);
}

void TQelReport::InsertCellCopies(QList<TQelReportCell*> cells, QList<TQelReportCell*>* newCells, bool before,
                                  bool layOut)
{
    // The size is read anew on each turn, so cells added here are looked at as well. Whoever
    // copies a master copies its whole merge.
    for (qsizetype i = 0; i < cells.size(); ++i)
        for (TQelReportCell* m : std::as_const(cells.at(i)->Merged))
            if (!cells.contains(m)) cells.append(m);
    // Where each row receives its copies.
    QHash<TQelReportLine*, int> at;
    for (TQelReportCell* cell : std::as_const(cells)) {
        if (!cell->Line) continue;
        const int index = int(cell->Line->Cells.indexOf(cell));
        auto it = at.find(cell->Line);
        // Copies of a row stay together: for listed cells at 2 and 4 they go in at 2 when placed
        // before, and at 5 when placed after.
        if (it == at.end())
            at.insert(cell->Line, before ? index : index + 1);
        else
            *it = before ? std::min(*it, index) : std::max(*it, index + 1);
    }
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    auto place = [&](TQelReportCell* source) {
        TQelReportLine* line = source->Line;
        TQelReportCell* copy = copyCell(*source, line);
        leaveMerge(copy);
        int& index = at[line];
        // The position moves on with each copy, so several copies in one row keep the order in
        // which they are made.
        line->Cells.insert(index++, copy);
        copyOf.insert(source, copy);
        if (newCells) newCells->append(copy);
        return copy;
    };
    for (TQelReportCell* cell : std::as_const(cells)) {
        // A merged cell is copied along with its master below, which also links the two copies.
        // One whose master is not in the list is left out.
        if (!cell->Line || cell->Master) continue;
        TQelReportCell* copy = place(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            if (m->Line) joinMerge(copy, place(m));
    }
    if (layOut) RecalcLines();
}

void TQelReport::DeleteLines(int from, int to)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    // From the bottom up, so that removing a row does not shift those still to be deleted.
    for (int i = to; i >= from; --i) {
        TQelReportLine* line = Rows.at(i);
        line->InvalidateLine();
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            // Merges may reach rows that stay. A merged cell signs off from its master, and a
            // master frees its cells, before the row is deleted and their pointers go bad.
            if (cell->Master) cell->Master->RemoveMerged(cell);
            if (!cell->Merged.isEmpty()) cell->ReleaseMerged();
        }
        Rows.removeAt(i);
        delete line;
    }
    UpdateLines(from - 1, int(Rows.size()) - 1);
}

int TQelReport::BandFirst(const QelBandRange& band) const
{
    return band.FirstLine ? int(Rows.indexOf(band.FirstLine)) : -1;
}

int TQelReport::BandLast(const QelBandRange& band) const
{
    return band.LastLine ? int(Rows.indexOf(band.LastLine)) : -1;
}

void TQelReport::DeleteBandLines(QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) DeleteLines(first, last);
    // The band's row pointers now refer to deleted rows, so it is reset even when it was not found
    // on the page.
    band = {};
}

void TQelReport::DeleteCells(QList<TQelReportCell*>& cells, bool layOut)
{
    // Linear in the cells: a set of the doomed, each row cleared in one pass.
    QList<TQelReportCell*> doomed;
    QSet<TQelReportCell*> seen;
    auto doom = [&](TQelReportCell* cell) {
        if (seen.contains(cell)) return;
        seen.insert(cell);
        doomed.append(cell);
    };
    for (TQelReportCell* cell : std::as_const(cells)) {
        // A merged cell listed without its master is not deleted; it goes only together with the
        // master.
        if (cell->Master) continue;
        doom(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            doom(m);
    }
    cells.clear();
    QSet<TQelReportLine*> lines;
    // First every link is undone and every row cleared, and only then are the cells deleted, so no
    // step reads a cell already freed.
    for (TQelReportCell* cell : std::as_const(doomed)) {
        leaveMerge(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            if (m->Master == cell) m->Master = nullptr;
        cell->Merged.clear();
        if (cell->Line) lines.insert(cell->Line);
    }
    for (TQelReportLine* line : std::as_const(lines))
        line->Cells.removeIf([&](TQelReportCell* c) { return seen.contains(c); });
    qDeleteAll(doomed);
    // Backwards, as rows are taken out on the way. A row without cells would have nothing to give
    // it a place or width.
    for (qsizetype i = Rows.size() - 1; i >= 0; --i)
        if (Rows.at(i)->Cells.isEmpty()) delete Rows.takeAt(i);
    if (layOut) RecalcLines();
}

void TQelReport::ExtractLines(int from, int to, QList<TQelReportLine*>& list, bool layOut)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    for (int i = from; i <= to; ++i)
        list.append(Rows.at(i));
    // The rows are handed over, not deleted: the list's holder must put them on a page or free
    // them. Merge links to rows that stay are not cut.
    Rows.remove(from, to - from + 1);
    if (layOut) UpdateLines(from - 1, int(Rows.size()) - 1);
}

void TQelReport::ExtractBandLines(const QelBandRange& band, QList<TQelReportLine*>& list)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) ExtractLines(first, last, list);
}

void TQelReport::ClearLinesContent(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(Rows.size()) - 1);
    for (int i = from; i <= to; ++i)
        Rows.at(i)->ClearCells();
}

void TQelReport::ClearBandContent(const QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) ClearLinesContent(first, last);
}

void TQelReport::GetCellsInRect(QList<TQelReportCell*>& list, const TQelRect& range, bool noSlaves) const
{
    list.clear();
    const TQelReportCell* topLeft = GetCell(range.Top, range.Left);
    const TQelReportCell* bottomRight = GetCell(range.Bottom, range.Right);
    if (!topLeft || !bottomRight) return;
    const qint32 left = topLeft->CellLeft;
    const qint32 right = bottomRight->CellLeft + bottomRight->CellWidth;
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (TQelReportCell* cell : std::as_const(Rows.at(r)->Cells)) {
            // Relies on the cells of a row standing from left to right: the first one that passes
            // the right edge ends the row. With a range of 100 to 300, a cell from 250 to 350 is
            // left out with all after it.
            if (cell->CellLeft + cell->CellWidth > right) break;
            if (cell->CellLeft < left) continue;
            if (noSlaves && cell->Master) continue;
            list.append(cell);
        }
}

TQelRect TQelReport::GetRangeRect(const TQelRect& range, int kind) const
{
    const TQelReportCell* topLeft = GetCell(range.Top, range.Left);
    const TQelReportCell* bottomRight = GetCell(range.Bottom, range.Right);
    if (!topLeft || !bottomRight) return {};
    const TQelRect a = topLeft->GetRect(kind), b = bottomRight->GetRect(kind);
    return {a.Left, a.Top, b.Right, b.Bottom};
}

TQelReportCell* TQelReport::ChangeCellClass(int x, int y, const TQelClass& cls)
{
    if (y < 0 || y >= Rows.size()) return nullptr;
    return Rows.at(y)->ChangeCellClass(x, cls);
}

TQelReportCell* TQelReport::MergeCells(QList<TQelReportCell*> cells)
{
    if (cells.size() < 2) return nullptr;
    for (qsizetype i = 0; i < cells.size(); ++i)
        for (TQelReportCell* m : std::as_const(cells.at(i)->Merged))
            if (!cells.contains(m)) cells.append(m);
    // The rows with listed cells, top to bottom, and their spans.
    QList<TQelReportLine*> rows;
    for (TQelReportCell* cell : std::as_const(cells))
        if (cell->Line && !rows.contains(cell->Line)) rows.append(cell->Line);
    std::sort(rows.begin(), rows.end(),
              [this](TQelReportLine* a, TQelReportLine* b) { return Rows.indexOf(a) < Rows.indexOf(b); });
    // Every row must cover exactly the same span, so that the merge is a rectangle. 100 to 300 in
    // the first row and 100 to 250 in the second gives null. Nothing has been changed up to this
    // point.
    qint32 spanLeft = 0, spanRight = 0;
    for (int r = 0; r < rows.size(); ++r) {
        qint32 left = INT32_MAX, right = INT32_MIN;
        for (TQelReportCell* cell : std::as_const(cells))
            if (cell->Line == rows.at(r)) {
                left = std::min(left, cell->CellLeft);
                right = std::max(right, cell->CellLeft + cell->CellWidth);
            }
        if (r == 0) {
            spanLeft = left;
            spanRight = right;
        } else if (left != spanLeft || right != spanRight) {
            return nullptr;
        }
    }
    QList<TQelReportCell*> rowCells;
    for (TQelReportLine* row : std::as_const(rows)) {
        QList<TQelReportCell*> listed;
        for (TQelReportCell* cell : std::as_const(row->Cells))
            if (cells.contains(cell)) listed.append(cell);
        // The cell that remains in the row is preferably one that is in no merge; if all are
        // merged cells, the leftmost is taken.
        TQelReportCell* keep = nullptr;
        for (TQelReportCell* cell : std::as_const(listed))
            if (!cell->Master) {
                keep = cell;
                break;
            }
        if (!keep) keep = listed.first();
        for (TQelReportCell* cell : std::as_const(listed)) {
            if (cell == keep) continue;
            // Within a row cells are truly joined: widths 40 and 60 become one cell of 100 and the
            // other is deleted. Merging by links is used only from row to row.
            keep->CellWidth += cell->CellWidth;
            leaveMerge(cell);
            for (TQelReportCell* m : std::as_const(cell->Merged))
                if (m->Master == cell) m->Master = nullptr;
            cell->Merged.clear();
            cell->GridSelected = false;
            row->Cells.removeAll(cell);
            cells.removeAll(cell);
            delete cell;
        }
        rowCells.append(keep);
    }
    // The topmost row's cell becomes the master. When the cells were all in one row, the result is
    // just the wider cell without merged ones.
    TQelReportCell* master = rowCells.first();
    leaveMerge(master);
    for (qsizetype i = 1; i < rowCells.size(); ++i) {
        leaveMerge(rowCells.at(i));
        master->AddMergedCell(rowCells.at(i));
    }
    RecalcLines();
    return master;
}

int TQelReport::BandHeight(const QelBandRange& band) const
{
    if (band.IsEmpty()) return 0;
    // Worked out in 64 bits before QelPixels narrows it. A first row at 60 and a last one at 110
    // with height 30 give 110 + 30 - 60 + 1 = 81.
    return QelPixels(qint64(band.LastLine->Top) + band.LastLine->GetHeight() - band.FirstLine->Top + 1);
}

void TQelReport::CalcLines(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(Rows.size()) - 1);
    for (int i = from; i <= to && i < Rows.size(); ++i) {
        const int before = int(Rows.size());
        // A row replaced by other rows: go on after them.
        if (Rows.at(i)->CalculateCells()) {
            // If row 3 is replaced by 4 rows, the count grows by 3: i becomes 6 and the loop goes
            // on at 7, while the end moves by 3 too, so the new rows are not calculated twice and
            // the last ones are not missed.
            const int added = int(Rows.size()) - before;
            i += added;
            to += added;
        }
    }
}

void TQelReport::CalcBand(const QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) CalcLines(first, last);
}

void TQelReport::CalcCells(const QList<TQelReportCell*>& cells)
{
    for (TQelReportCell* cell : cells)
        cell->Calculate();
}

void TQelReport::CalcObjects()
{
    // On a dialog page the objects are not calculated here; the page script runs for both types.
    if (Type == ptReport)
        for (TQelView* obj : std::as_const(Objects))
            if (auto* cell = dynamic_cast<TQelReportCell*>(obj)) cell->Calculate();
    RunPageScript();
}

void TQelReport::CalcAll()
{
    CalcLines(0, int(Rows.size()) - 1);
    CalcObjects();
}

void TQelReport::RunScript(const QStringList& lines)
{
    if (QelTrim(QelLinesJoined(lines)).isEmpty()) return;
    if (!QelEngine().compileScript || !QelEngine().runCode) return;
    // A page script belongs to no cell, so it must not see the cell evaluated last.
    rpt::EvalContext().cell = nullptr;
    // Other compile errors leave the code compiled before them to run.
    QStringList code;
    QelEngine().compileScript(nullptr, lines, code);
    QelEngine().runCode(nullptr, code);
}

void TQelReport::CompileScripts()
{
    if (!QelEngine().compileScript) return;
    // A page script past the compiler's limits is refused before anything
    // is prepared.
    if (!QelTrim(QelLinesJoined(PageScript)).isEmpty()) {
        // The code made here is thrown away, as RunScript compiles again; the call is made for the
        // error it may raise. Errors it returns as a list are ignored for the page script, while
        // for objects and cells they stop the generation.
        QStringList code;
        QelEngine().compileScript(nullptr, PageScript, code);
    }
    auto compile = [](TQelView& obj) {
        if (obj.Script.isEmpty() || QelTrim(QelLinesJoined(obj.Script)).isEmpty()) return;
        const QStringList errors = QelEngine().compileScript(&obj, obj.Script, obj.ScriptCode);
        if (!errors.isEmpty()) throw EQelError(QelLinesText(errors));
    };
    for (TQelView* obj : std::as_const(Objects))
        compile(*obj);
    for (TQelReportLine* line : std::as_const(Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells))
            if (!cell->Master) compile(*cell);
}

// ---- Preparation

int QelLastBottom(const TQelReport& work)
{
    // An empty page ends where its first row would begin, so callers can compare heights without a
    // special case.
    if (work.Rows.isEmpty()) return work.MarginPixels[1];
    const TQelReportLine* last = work.Rows.last();
    return QelPixels(qint64(last->Top) + last->GetHeight());
}

namespace {

int& generationDepth()
{
    // Counts nested generations: a report's sub-pages and reports inside cells prepare themselves
    // while the outer one is still running.
    static int depth = 0;
    return depth;
}

// Saves the run state and the template; puts both back when it goes, also
// when generation fails.
class PrepareGuard {
public:
    explicit PrepareGuard(TQelReport& report)
        : m_report(report), m_state(report.State), m_curReport(rpt::EvalContext().report), m_curPage(rpt::EvalContext().page),
          m_curCell(rpt::EvalContext().cell), m_getValue(rpt::GlobalParser().OnGetValue),
          m_function(rpt::GlobalParser().OnFunction), m_printMode(QelPrintMode)
    {
        m_template.open(QIODevice::WriteOnly);
        try {
            // Comes before the depth is counted up. A constructor that throws gets no destructor
            // call, so a failure later than the count would leave the depth too high for the rest
            // of the run.
            report.SaveToStream(m_template);
        } catch (const std::exception& e) {
            throw EQelError(plat::FailureText(QString::fromUtf8("报表模板无法保存"), e));
        }
        // One run of the script messages for the whole generation.
        if (++generationDepth() == 1) {
            rpt::ScriptMessages().beginRun();
            rpt::QelFunctionManager().ForgetMeasures();
        }
    }
    ~PrepareGuard()
    {
        if (--generationDepth() == 0) {
            rpt::ScriptMessages().endRun();
            rpt::QelFunctionManager().ForgetMeasures();
        }
        try {
            QBuffer in;
            in.setData(m_template.data());
            in.open(QIODevice::ReadOnly);
            // Generation uses up the template's rows, so the saved record is read back. An
            // exception must not leave a destructor, hence the catch around it.
            m_report.LoadFromStream(in);
        } catch (const std::exception&) {
            // The saved template was written by this process: it reads.
        }
        // After the reload, because sub-pages made while reading take over the generating state;
        // SetState passes the saved one on to them.
        m_report.SetState(m_state);
        rpt::EvalContext().report = m_curReport;
        rpt::EvalContext().page = m_curPage;
        rpt::EvalContext().cell = m_curCell;
        rpt::GlobalParser().OnGetValue = m_getValue;
        rpt::GlobalParser().OnFunction = m_function;
        QelPrintMode = m_printMode;
    }
    PrepareGuard(const PrepareGuard&) = delete;
    PrepareGuard& operator=(const PrepareGuard&) = delete;

private:
    TQelReport& m_report;
    plat::LargeBuffer m_template;
    int m_state;
    rpt::QelReportHost* m_curReport;
    rpt::QelPageHost* m_curPage;
    rpt::QelScriptObject* m_curCell;
    rpt::TGetPValueEvent m_getValue;
    rpt::TFunctionEvent m_function;
    bool m_printMode;
};

// Switches the datasets' controls off for its lifetime.
class ControlsOff {
public:
    explicit ControlsOff(TQelReport& r) : m_report(r) { r.SetControlsEnabled(false); }
    ~ControlsOff() { m_report.SetControlsEnabled(true); }

private:
    TQelReport& m_report;
};

void loadRecord(TQelReport& page, const QByteArray& record)
{
    QByteArray bytes = record;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    page.LoadFromStream(in);
}

} // namespace

bool TQelReport::Generating() const
{
    return generationDepth() > 0;
}

void TQelReport::Prepare()
{
    // Only a main report is turned away while one is running. A sub-page has a parent and is
    // prepared from within the outer generation.
    if (!Parent && Generating()) throw EQelError(QString::fromUtf8("报表正在生成，请稍候。"));
    PrepareGuard guard(*this);
    rpt::EvalContext().report = this;
    SetState(State | psPreparing);
    QelPrintMode = true;
    AttachParser();

    CancelFlag = 0;
    bool cancelled = false;
    // The dialogs run before any data is fetched, since their input may decide what is printed.
    // The first one cancelled skips the rest.
    if (!Parent)
        for (TQelPageBase* sub : std::as_const(SubPages)) {
            auto* page = dynamic_cast<TQelReport*>(sub);
            if (!page || page->Type != ptDialog) continue;
            page->RunDialog();
            if (page->CancelFlag || CancelFlag) {
                cancelled = true;
                break;
            }
        }
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (auto* page = dynamic_cast<TQelReport*>(sub); page && page->Type == ptDialog) page->CloseDialog();
    // A plain return is enough: the guard puts template, state and context back. Earlier prepared
    // pages are still there, as they are cleared only in DoPrepare.
    if (cancelled) return;
    DataList().RemoveTempItems();
    DoPrepare();
}

void TQelReport::RunDialog()
{
    if (State & psSecondPass) return;
    if (Type == ptReport) {
        CompileScripts();
        return;
    }
    rpt::EvalContext().page = &PageHost();
    // A result left from an earlier run must not cancel this one.
    ModalResult = 0;
    bool cancel = false;
    // Without a dialog window the page only runs its script, and a modal
    // result of 2 (cancel) cancels.
    if (QelUiOffers(TQelUi::DialogPages) && Visible)
        cancel = QelUi().RunDialogPage(*this);
    else {
        RunPageScript();
        cancel = ModalResult == 2;
    }
    if (cancel) {
        CancelFlag = 1;
        // Set on the root too, where Prepare looks for it after each dialog.
        if (TQelReport* root = Root()) root->CancelFlag = 1;
    }
    DialogDone = 1;
}

void TQelReport::CloseDialog()
{
    if (State & psSecondPass) return;
    DialogDone = 0;
}

void TQelReport::DoPrepare()
{
    if (Type == ptDialog) return;
    // A report prepared inside a measure (a sub-report cell of a footer)
    // calculates what it prints afresh.
    struct MeasureAside {
        int depth = rpt::QelFunctionManager().SetMeasureAside();
        ~MeasureAside() { rpt::QelFunctionManager().TakeMeasureBack(depth); }
    } aside;
    RunDialog();
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (auto* page = dynamic_cast<TQelReport*>(sub); page && page->Type == ptReport) page->RunDialog();
    if (BeforePrepare) BeforePrepare(this);
    if (!Style) {
        if (AfterPrepare) AfterPrepare(this);
        return;
    }
    // The earlier result goes only now, after the scripts have compiled and BeforePrepare has run,
    // so an error there leaves the old pages in place.
    ClearPreparedPages();
    StopFlag = 0;
    CancelFlag = 0;
    {
        // Opened outside the try, so the controls come back on however the block ends, after the
        // second pass and the paper fitting.
        ControlsOff off(*this);
        rpt::EvalContext().cell = nullptr;
        try {
            // Paper and margins that leave nothing to print on would make
            // every page without room for a row.
            if (!Parent)
                if (const QString fault = QelPaperFault(*this); !fault.isEmpty()) throw EQelError(fault);
            // Sizes beyond the largest paper would pass 32 bits as rows and
            // cells are laid out.
            if (const QString fault = QelSizeFault(*this); !fault.isEmpty()) throw EQelError(fault);
            // A sub-page that a cell's row takes was printed there.
            QSet<QString> inCells;
            for (const TQelReportLine* line : std::as_const(Rows))
                for (const TQelReportCell* c : line->Cells)
                    if (const QString name = c->SubPageName(); !name.isEmpty()) inCells.insert(name.toUpper());
            // The style fills PreparedPages with the main page's output; the sub-pages are
            // appended behind it in their own order.
            Style->Execute();
            for (TQelPageBase* sub : std::as_const(SubPages)) {
                auto* page = dynamic_cast<TQelReport*>(sub);
                if (!page || page->Type != ptReport || inCells.contains(page->PageName.toUpper())) continue;
                // A sub-page is a full generation of its own with its own guard. Its pages are
                // moved over here, before its own list is cleared.
                page->Prepare();
                PreparedPages.takeAll(page->PreparedPages);
                page->ClearPreparedPages();
            }
            // Follows the sub-pages, so their printed pages are set side by side together with the
            // main page's.
            MergeColumns();
        } catch (const std::exception& e) {
            // The error ends here in a message. The pages made before it are kept and go through
            // the steps below like a complete result.
            Style->HideProgress();
            MsgInfo(QString::fromUtf8("生成报表出错!\r\n具体信息:") + QString::fromUtf8(e.what()));
        }
        Style->HideProgress();
        if (TwoPass && !PreparedPages.isEmpty()) {
            SetState(psPreparing | psSecondPass);
            rpt::TQELGlobalVar& globals = rpt::QelGlobalVar();
            // The total is known only after the first pass, which is the point of the second one:
            // expressions using it are calculated again on every page with PageNo from 1.
            globals.PageCount = PreparedPages.size();
            PreparedPages.update(
                [&](int i, TQelReport& page) {
                    globals.PageNo = i + 1;
                    const int state = page.State;
                    // A prepared page has no parent and no data of its own, so it borrows the
                    // report's variables and data before it is calculated. Its state is put back
                    // before the page is stored.
                    page.ShareDataOf(*this);
                    page.SetState(psPreparing | psSecondPass);
                    page.CalcAll();
                    page.SetState(state);
                },
                psPreparing | psSecondPass);
            globals.Reset();
            SetState(0);
        }
        if (AutoPaperHeight && !PreparedPages.isEmpty()) {
            const int last = PreparedPages.size() - 1;
            // A page still held as an object is changed in place; otherwise it is loaded into a
            // scratch page, fitted, and written back to the table.
            if (TQelReport* kept = PreparedPages.object(last)) {
                const int state = kept->State;
                kept->SetState(psPreparing);
                kept->FitPaperHeight();
                kept->SetState(state);
            } else {
            TQelReport scratch;
            scratch.SetState(psPreparing);
            PreparedPages.load(last, scratch);
            scratch.FitPaperHeight();
            PreparedPages.replace(last, scratch);
            }
        }
    }
    // Taken after columns have been joined, so the headers and footers count the sheets that are
    // really left.
    const int n = PreparedPages.size();
    for (int i = 0; i < n; ++i) {
        TQelPgHeadFoot header(this), footer(this);
        header.AssignPageCopy(Header, i + 1, n);
        footer.AssignPageCopy(Footer, i + 1, n);
        PageHeaders.append(header);
        PageFooters.append(footer);
    }
    if (AfterPrepare) AfterPrepare(this);
}

namespace {

// The width a page's cells take from its left margin.
qint64 usedWidth(const TQelReport& page)
{
    // Starting at the margin makes a page without cells 0 wide. With a margin of 60 and the
    // rightmost cell ending at 460 the result is 400.
    qint64 right = page.MarginPixels[0];
    for (const TQelReportLine* line : page.Rows)
        for (const TQelReportCell* cell : line->Cells)
            right = std::max(right, qint64(cell->CellLeft) + cell->CellWidth);
    return right - page.MarginPixels[0];
}

// An empty cell without borders that keeps a place in a row.
TQelReportCell* fillerCell(TQelReportLine* line, qint64 width)
{
    auto* cell = new TQelReportCell;
    cell->CellWidth = QelPixels(width);
    for (TQelCellBorder& b : cell->Borders) {
        b.Style = lsNone;
        b.Width = 0;
    }
    cell->Diagonal.Lines = 0;
    return line->AddCell(cell);
}

// Puts the rows of pages[1..] beside those of pages[0], each page as wide
// as its widest row. Every page's row edges become row edges of the joined
// page, and a row that they cut keeps its cells whole, merged over the rows
// it spans. Edges of two pages closer than a row can be are made one, the
// upper row a little taller.
void joinSideBySide(const std::vector<TQelReport*>& pages)
{
    struct Source {
        QList<TQelReportLine*> rows;
        std::vector<int> ends; // each row's last joined row + 1
        qint64 width = 0;
        qint64 next = 0; // where the current row ends
    };
    // The least height of a row: an empty cell's, with its borders.
    qint64 closest = 1;
    // Taken over all cells of all the pages: no joined row may be lower than the cell with the
    // thickest borders needs, or layout would stretch it and shift the edges.
    for (const TQelReport* page : pages)
        for (const TQelReportLine* line : page->Rows)
            for (const TQelReportCell* cell : line->Cells)
                closest = std::max<qint64>(closest, cell->Borders[sdTop].Width + cell->Borders[sdBottom].Width + 5);
    std::vector<Source> sources(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        Source& s = sources[p];
        s.width = usedWidth(*pages[p]);
        if (!pages[p]->Rows.isEmpty()) pages[p]->ExtractLines(0, int(pages[p]->Rows.size()) - 1, s.rows);
        if (!s.rows.isEmpty()) s.next = s.rows.first()->GetHeight();
    }
    // Example with closest at 5: rows of 20 and 30 beside rows of 35 and 15 give the edges 0, 20,
    // 35, 50. The first page's ends are {1, 3}, the second's {2, 3}, and the joined rows are 20,
    // 15 and 15 high.
    std::vector<qint64> edges{0};
    for (;;) {
        qint64 edge = -1;
        for (const Source& s : sources)
            if (s.ends.size() < size_t(s.rows.size()) && (edge < 0 || s.next < edge)) edge = s.next;
        if (edge < 0) break;
        // Repeated, because moving the edge down can bring another one within reach. With closest
        // at 5, edges at 20, 23 and 26 all become 26.
        for (bool moved = true; moved;) {
            moved = false;
            for (const Source& s : sources)
                if (s.ends.size() < size_t(s.rows.size()) && s.next > edge && s.next < edge + closest) {
                    edge = s.next;
                    moved = true;
                }
        }
        edges.push_back(edge);
        for (Source& s : sources)
            if (s.ends.size() < size_t(s.rows.size()) && s.next <= edge) {
                s.ends.push_back(int(edges.size()) - 1);
                // Counted from the shared edge, not from the row's own end, so a stretched row
                // pushes the following rows of its page down.
                if (s.ends.size() < size_t(s.rows.size())) s.next = edge + s.rows.at(qsizetype(s.ends.size()))->GetHeight();
            }
    }
    TQelReport& target = *pages.front();
    std::vector<size_t> at(pages.size(), 0);
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        auto* line = new TQelReportLine(&target);
        line->FixedHeight = QelPixels(edges[k + 1] - edges[k]);
        for (size_t p = 0; p < sources.size(); ++p) {
            Source& s = sources[p];
            size_t& i = at[p];
            while (i < s.ends.size() && size_t(s.ends[i]) <= k)
                ++i;
            qint64 used = 0;
            if (i < s.ends.size()) {
                TQelReportLine* row = s.rows.at(qsizetype(i));
                // Row i begins where the row before it ended. In the example above the first
                // page's second row starts at k = 1; at k = 2 it only continues.
                const bool starts = i == 0 ? k == 0 : size_t(s.ends[i - 1]) == k;
                for (TQelReportCell* cell : std::as_const(row->Cells)) {
                    if (starts) {
                        cell->Line = line;
                        line->Cells.append(cell);
                    } else {
                        // The cells of the row begun above go on down here.
                        joinMerge(cell->Master ? cell->Master : cell, fillerCell(line, cell->CellWidth));
                    }
                    used += cell->CellWidth;
                }
            }
            // Fills up to the page's full width, so the cells of the next page start at the same x
            // in every row. A page that has run out of rows gets one filler for its whole width.
            if (used < s.width) fillerCell(line, s.width - used);
        }
        target.Rows.append(line);
    }
    for (Source& s : sources) {
        // The cells live in the joined rows or their merges now; emptied, the old rows can be
        // deleted without taking them along.
        for (TQelReportLine* row : std::as_const(s.rows))
            row->Cells.clear();
        qDeleteAll(s.rows);
    }
    target.RecalcLines();
}

} // namespace

void TQelReport::AppendColumn(TQelReport& page)
{
    joinSideBySide({this, &page});
}

void TQelReport::MergeColumns()
{
    if (Columns < 2 || PreparedPages.isEmpty()) return;
    // Every run is joined and measured before one replaces its pages: a run
    // wider than the paper is refused and the pages stay as they are. A
    // run whose rows, joined, pass the paper's height is joined of fewer
    // pages.
    const qint64 width = qint64(PageWidth) - MarginPixels[0] - MarginPixels[2];
    const qint64 height = qint64(PageHeight) - MarginPixels[1] - MarginPixels[3];
    struct Run {
        int first = 0, count = 1;
        QByteArray record;
        std::shared_ptr<const QelPagePlace> place;
    };
    std::vector<Run> runs;
    const auto load = [&](int i) {
        auto page = std::make_unique<TQelReport>();
        page->SetState(psPreparing);
        loadRecord(*page, PreparedPages.at(i));
        return page;
    };
    // Each lane keeps its place in the table on every joined page, however
    // far its page widened: lane k stands k lanes of the widest page's
    // table right of the first.
    std::vector<std::shared_ptr<const QelPagePlace>> owns(size_t(PreparedPages.size()));
    const auto placeAt = [&](int i) {
        if (const QelPagePlace* place = PreparedPages.place(i)) return place;
        // A page without a stored place is loaded to work one out, and the result is kept because
        // several steps ask for it.
        if (!owns[size_t(i)]) owns[size_t(i)] = QelOwnPlace(*load(i));
        return owns[size_t(i)].get();
    };
    qint64 laneWidth = 0;
    for (int i = 0; i < PreparedPages.size(); ++i)
        for (const auto& edge : placeAt(i)->Edges)
            laneWidth = std::max<qint64>(laneWidth, edge.second);
    for (int first = 0; first < PreparedPages.size();) {
        Run run{first, 1, {}, {}};
        // Tries as many pages as there are columns and then one fewer each time the result is too
        // high. The pages are loaded anew for each try, since joining takes their rows away.
        for (int count = std::min<int>(Columns, PreparedPages.size() - first); count > 1; --count) {
            std::vector<std::unique_ptr<TQelReport>> held;
            std::vector<TQelReport*> pages;
            for (int i = first; i < first + count; ++i) {
                held.push_back(load(i));
                pages.push_back(held.back().get());
            }
            // The width is tested on the first try only: fewer pages are never wider than the full
            // run.
            if (count == std::min<int>(Columns, PreparedPages.size() - first)) {
                qint64 used = 0;
                for (const TQelReport* page : pages)
                    used += usedWidth(*page);
                if (used > width)
                    throw EQelError(
                        QString::fromUtf8("报表栏数为%1：第%2至%3页并排后宽%4像素，超出纸张可打印的宽度%5像素，无法打印!")
                            .arg(Columns)
                            .arg(first + 1)
                            .arg(first + count)
                            .arg(used)
                            .arg(width));
            }
            auto place = std::make_shared<QelPagePlace>();
            qint64 shift = 0;
            for (int k = 0; k < count; ++k) {
                // The first number follows the pages as they really stand, the second the fixed
                // lanes. With a first page 180 wide and lanes of 200, an edge (60, 0) of the
                // second page becomes (240, 200).
                for (const auto& [x, tableX] : placeAt(first + k)->Edges)
                    place->Edges.emplace_back(QelPixels(x + shift), QelPixels(tableX + k * laneWidth));
                shift += usedWidth(*pages[size_t(k)]);
            }
            std::sort(place->Edges.begin(), place->Edges.end());
            for (size_t i = 1; i < pages.size(); ++i)
                pages.front()->AppendColumn(*pages[i]);
            // Too high: go on with one page fewer. If even two do not fit, the run keeps its count
            // of 1 and the page stays as it is.
            if (qint64(QelLastBottom(*pages.front())) - MarginPixels[1] > height) continue;
            run = {first, count, QelPageRecord(*pages.front()), std::move(place)};
            break;
        }
        if (run.count > 1) runs.push_back(std::move(run));
        // The count is a plain int and still readable after the run was moved. With 7 pages and 3
        // columns, runs begin at 0 and 3, and page 6 stays alone.
        first += std::max(run.count, 1);
    }
    int removed = 0;
    for (const Run& run : runs) {
        // Earlier runs have shortened the table. Two runs of three starting at 0 and 3: the first
        // removes 2 pages, so the second is written at 1, and 3 and 2 are removed, from the back.
        const int at = run.first - removed;
        PreparedPages.replace(at, run.record);
        PreparedPages.setPlace(at, run.place);
        for (int i = at + run.count - 1; i > at; --i)
            PreparedPages.removeAt(i);
        removed += run.count - 1;
    }
}

void TQelReport::FitPaperHeight()
{
    if (!AutoPaperHeight || Rows.isEmpty()) return;
    const int needed = QelLastBottom(*this) + MarginPixels[3] + 10;
    // The paper is only ever shortened; a page that needs its full height or more keeps it.
    if (needed >= PageHeight) return;
    // The reverse of toPixels, giving tenths of a millimetre. SetPaper then works out the pixel
    // height again from the rounded value, under the custom paper code 256.
    const qint32 height = qint32(std::trunc(double(needed) / QelPixelsPerInch * 254 + 0.5));
    SetPaper(256, PaperWidth, height, Orientation, Bin);
}
