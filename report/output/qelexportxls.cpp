/*
 * Turns a report's prepared pages into a workbook and streams it to a file, behind an options
 * dialog that fills in the filter's settings before the run starts. BeginExport opens the writer
 * and plans one set of columns for all pages in range. For each page, BeginPage then picks the
 * sheet and top row, ExportCell places cells as ranges or pictures, and FinishPage sets heights
 * and hands finished rows to the writer. EndExport completes the file and reports the result.
 * Columns, spans and looks are cached between cells, so whatever changes the planned columns or
 * the current place must also invalidate those caches.
 */
#include "qelexportxls.h"

#include "qelexportexcel.h"

#include "platform/safety.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "platform/visibleline.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelchart.h"
#include "report/cells/qelrichcell.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelcell.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelreport.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Drops the top byte, so a special value such as clNone has to be tested before the call, as
// setLooks does for the fill.
quint32 winColor(TQelColor c)
{
    return quint32(c) & 0xFFFFFF;
}

// The text of a cell that is not rich text; `plain`: the cell is of the
// plain kind.
[[gnu::always_inline]] inline QString plainText(TQelReportCell& cell, bool plain)
{
    // The value is read first because an empty one is never formatted; a cell without a line takes
    // the display text even when it is plain.
    QString text = cell.GetAsText();
    // A plain cell shows its value text as it is.
    if (!text.isEmpty() && (!plain || !cell.Line)) text = cell.GetDisplayText();
    // Catches both an empty value and a display text that came out empty.
    if (text.isEmpty()) text = QStringLiteral(" ");
    return text;
}

// Texts of cells made from one template cell share their characters.
[[gnu::always_inline]] inline bool sameText(const QString& a, const QString& b)
{
    // Equal pointer and length settle the shared case without reading the characters; other pairs
    // fall through to the full comparison.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The font's fields before its face name, in the order they are laid out,
// with no gap between them.
constexpr size_t kFontFields = offsetof(TQelLogFont, PitchAndFamily) + sizeof(TQelLogFont::PitchAndFamily);
// looksAsLast compares these 28 bytes (5 * 4 + 8 * 1) with memcmp, so padding or a reordered field
// would make equal fonts differ. The face name is a string object and has to be compared apart.
static_assert(offsetof(TQelLogFont, Height) == 0 && kFontFields == 5 * sizeof(qint32) + 8 * sizeof(quint8));

// A border's width, style and colour as one number, the bytes between style
// and colour left out.
quint64 borderBits(const TQelCellBorder& b)
{
    // The masks below address bytes by position, so a change to the struct's layout must stop the
    // build here.
    static_assert(sizeof(TQelCellBorder) == 8 && offsetof(TQelCellBorder, Width) == 0 &&
                  offsetof(TQelCellBorder, Style) == 1 && offsetof(TQelCellBorder, Color) == 4);
    // Built from bytes in memory order, the mask picks the same fields on little-endian and
    // big-endian machines. The two zero bytes are padding, whose content may differ between equal
    // borders.
    constexpr quint64 kUsed =
        std::bit_cast<quint64>(std::array<unsigned char, 8>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    quint64 v;
    std::memcpy(&v, &b, sizeof v);
    return v & kUsed;
}

} // namespace

// Only the last extension counts, in any case: "a.XLS" is Xls, "a" is Html, while "a.xlsx" and
// "a.b" are refused.
QelExportFormat QelExportFormatOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("xls")) return QelExportFormat::Xls;
    if (ext.isEmpty() || ext == QLatin1String("htm") || ext == QLatin1String("html")) return QelExportFormat::Html;
    return QelExportFormat::Refused;
}

// ---- dialogs

QString QelExportFileFilter(bool xlsOnly)
{
    // Each entry needs its "*.ext" mask, since QelAskExportFile reads the extension to add from
    // it.
    return xlsOnly ? u8("Exel文档(*.xls)") : u8("Exel文档(*.xls);;Html文档(*.html)");
}

QString QelAskExportFile(QWidget* parent, const QString& caption, const QString& current, const QString& filter)
{
    QString chosen;
    // The dialog also reports the filter line picked, which decides the extension of a name typed
    // without one.
    QString name = plat::ui::saveFileName(parent, caption, current, filter, &chosen);
    if (name.isEmpty()) return QString();
    if (QFileInfo(name).suffix().isEmpty()) {
        // The extension of the filter line chosen, as in "Html文档(*.html)".
        static const QRegularExpression mask(QStringLiteral("\\*(\\.\\w+)"));
        // With the second line chosen, "report" becomes "report.html"; a filter line without a
        // mask falls back to ".xls". A name that already has an extension is kept, even one
        // okClicked will refuse.
        const QRegularExpressionMatch m = mask.match(chosen);
        name += m.hasMatch() ? m.captured(1) : QStringLiteral(".xls");
    }
    return QFileInfo(name).absoluteFilePath();
}

// Only builds and places the buttons; each dialog connects them itself through the two pointers
// handed back.
void QelAddExportButtons(QWidget* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(u8("确定&O"), dlg);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    cancel = new QPushButton(u8("取消&C"), dlg);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

TQelExportRangeBox::TQelExportRangeBox(QWidget* parent, const QString& rangeText)
{
    GroupBox3 = new QGroupBox(u8("导出范围"), parent);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* g3 = new QGridLayout(GroupBox3);
    RB1 = new QRadioButton(u8("所有页面"), GroupBox3);
    RB1->setObjectName(QStringLiteral("RB1"));
    RB1->setChecked(true);
    RB2 = new QRadioButton(rangeText, GroupBox3);
    RB2->setObjectName(QStringLiteral("RB2"));
    // Both edits start disabled to match RB1 being checked; their upper limit is provisional until
    // SetMaxPage is called.
    auto makeEd = [&](const char* name) {
        auto* ed = new QSpinBox(GroupBox3);
        ed->setObjectName(QLatin1String(name));
        ed->setRange(1, 10000);
        ed->setValue(1);
        ed->setEnabled(false);
        return ed;
    };
    Ed1 = makeEd("Ed1");
    Ed2 = makeEd("Ed2");
    g3->addWidget(RB1, 0, 0, 1, 3);
    g3->addWidget(RB2, 1, 0);
    g3->addWidget(Ed1, 1, 1);
    g3->addWidget(Ed2, 1, 2);
    // The lambda keeps this pointer, so the box must stay at its address while the group's widgets
    // can signal; the dialogs hold it as a member for that.
    auto changed = [this] {
        const bool on = RB2->isChecked();
        Ed1->setEnabled(on);
        Ed2->setEnabled(on);
    };
    // Switching the choice toggles both buttons and runs the handler twice, which is harmless
    // because it only reads RB2.
    QObject::connect(RB1, &QRadioButton::toggled, GroupBox3, changed);
    QObject::connect(RB2, &QRadioButton::toggled, GroupBox3, changed);
}

// At least 1, so an empty report still leaves a valid spin range. The maximum is set before the
// value because a spin box clamps its value to the limits: 7 pages propose 1 to 7.
void TQelExportRangeBox::SetMaxPage(int pages)
{
    const int max = std::max(pages, 1);
    Ed1->setMaximum(max);
    Ed2->setMaximum(max);
    Ed2->setValue(max);
}

// The edits matter only when the range button is checked; equal numbers, such as 3 to 3, are a
// valid single page.
bool TQelExportRangeBox::Check() const
{
    if (RB2->isChecked() && Ed2->value() < Ed1->value()) {
        MsgWarning(u8("请正确输入选定页面"));
        return false;
    }
    return true;
}

// Page numbers go over counted from 1, the form pageRange expects. The edits start at 1, so a
// range taken here is told apart from a RangeFrom of 0, which stands for all pages.
void TQelExportRangeBox::Take(TQelExport& filter) const
{
    if (!RB2->isChecked()) return;
    filter.RangeFrom = Ed1->value();
    filter.RangeTo = Ed2->value();
}

// Range is built with this dialog as parent before the body runs, so its group already exists when
// the layout takes it in at the end.
TDlgQELExportXls::TDlgQELExportXls(QWidget* parent)
    : QDialog(parent), Range(this, u8("选定页面 从          至         页"))
{
    setObjectName(QStringLiteral("TDlgQELExportXls"));
    setWindowTitle(u8("报表导出为Excel文件"));
    // Second names for the widgets Range made, not further widgets.
    RB1 = Range.RB1;
    RB2 = Range.RB2;
    Ed1 = Range.Ed1;
    Ed2 = Range.Ed2;
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    auto* label1 = new QLabel(u8("文件"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    FileEd = new QLineEdit(this);
    FileEd->setObjectName(QStringLiteral("FileEd"));
    // The name can't be typed here; it comes from the caller or from chooseFile.
    FileEd->setReadOnly(true);
    FileEd->setEnabled(false);
    FileEd->setMinimumWidth(260);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    fileRow->addWidget(label1);
    fileRow->addWidget(FileEd, 1);
    fileRow->addWidget(SpeedButton1);
    layout->addLayout(fileRow);

    auto* group2 = new QGroupBox(u8("选项"), this);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QHBoxLayout(group2);
    CBOpenExcel = new QCheckBox(u8("完成后打开文件"), group2);
    CBOpenExcel->setObjectName(QStringLiteral("CBOpenExcel"));
    CBOpenExcel->setChecked(true);
    CBMultSheet = new QCheckBox(u8("使用多工作表"), group2);
    CBMultSheet->setObjectName(QStringLiteral("CBMultSheet"));
    g2->addWidget(CBOpenExcel);
    g2->addWidget(CBMultSheet);
    layout->addWidget(group2);
    layout->addWidget(Range.GroupBox3);

    QelAddExportButtons(this, layout, BitBtn1, BitBtn2);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { chooseFile(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgQELExportXls::chooseFile()
{
    const QString name = QelAskExportFile(this, windowTitle(), FileEd->text(), QelExportFileFilter());
    // Cancel gives an empty name and leaves the earlier one standing.
    if (!name.isEmpty()) FileEd->setText(name);
}

// Each failed check returns with the dialog still open, so Execute can count on an accepted dialog
// for a non-empty name of a writable format and an ordered page range.
void TDlgQELExportXls::okClicked()
{
    const QString name = FileEd->text().trimmed();
    if (name.isEmpty()) {
        MsgWarning(u8("请输入文件名!"));
        return;
    }
    if (QelExportFormatOf(name) == QelExportFormat::Refused) {
        MsgWarning(u8("只能导出为.xls或.html文件!"));
        return;
    }
    if (!Range.Check()) return;
    accept();
}

// ---- filter

TQELExportXls::TQELExportXls(TQelReport* report) : TQelExport(report), m_book(std::make_unique<TBixXLSWorkbook>())
{
    Caption = u8("导出Zelquin软件报表为Excel文档");
}

TQELExportXls::~TQELExportXls() = default;

void TQELExportXls::Execute(const QString& fileName)
{
    if (!Report) return;
    TDlgQELExportXls dlg(QApplication::activeWindow());
    dlg.FileEd->setText(fileName);
    dlg.SetMaxPage(Report->PreparedPages.size());
    // Leaving here on Cancel keeps the filter's settings untouched, as they are copied from the
    // dialog only below.
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    OpenWhenDone = dlg.CBOpenExcel->isChecked();
    MultipleSheets = dlg.CBMultSheet->isChecked();
    FileName = dlg.FileEd->text().trimmed();
    dlg.Range.Take(*this);
    // FileName and the options must be in place by now, because BeginExport reads them to open the
    // writer and lay out the sheets.
    TQelExport::Execute(FileName);
}

// Needs m_table from planTable and a current sheet. Neighbouring edges bound one column: sheet
// edges 20, 100 and 150 give the columns (20, 100) and (100, 150).
void TQELExportXls::PlanColumns()
{
    // Kept spans are indexes into Columns and mean nothing once it is rebuilt.
    m_spansKept = false;
    Columns.clear();
    if (!Report || !m_sheet) return;
    for (size_t i = 0; i + 1 < m_table.size(); ++i)
        Columns.emplace_back(m_table[i].second, m_table[i + 1].second);
    TBixXLSPageSetup& ps = m_sheet->PageSetup;
    // The size must fit the sheet's one-byte field; from 66 up, both the paper size and the fit to
    // one page stay at the sheet's defaults.
    if (Report->PaperSize < 66) {
        ps.PaperSize = quint8(Report->PaperSize);
        ps.FitToPagesWide = 1;
        ps.FitToPagesTall = 1;
    }
    // Rounded to hundredths of an inch.
    auto inches = [](int pixels) { return std::round(pixels * 100.0 / BixPixelsPerInch) / 100.0; };
    ps.LeftMargin = inches(Report->MarginPixels[0]);
    ps.TopMargin = inches(Report->MarginPixels[1]);
    ps.RightMargin = inches(Report->MarginPixels[2]);
    ps.BottomMargin = inches(Report->MarginPixels[3]);
    ps.HeaderMargin = 0;
    ps.FooterMargin = 0;
    ps.Landscape = Report->Orientation == 1;
    // Each column its own span; 1.07 turns page pixels into sheet pixels.
    for (size_t i = 0; i < Columns.size(); ++i)
        m_sheet->Cols(int(i)).SetWidthPixels(int(std::lround(1.07 * (Columns[i].second - Columns[i].first))));
}

// A style without a case here gives 0; setLooks skips lsNone before asking.
int TQELExportXls::MapLineStyle(int style)
{
    switch (style) {
    case lsSolid: return 1;
    case lsDash: return 3;
    case lsDot: return 4;
    case lsDashDot: return 9;
    case lsDashDotDot: return 11;
    case lsDouble: return 6;
    default: return 0;
    }
}

int TQELExportXls::MapLineWeight(int width)
{
    return width == 1 ? 1 : width == 2 ? 2 : 3;
}

// Clears what an earlier run of the same filter left, then opens the writer and plans the table.
// planTable has to come before PlanColumns, which reads its result.
void TQELExportXls::BeginExport()
{
    Saved = false;
    m_lastKept = false;
    m_xsPlace = nullptr; // a place of an earlier export may have its address
    m_spansKept = false;
    m_rowsUsed = 0;
    m_pageTop = 0;
    const QelExportFormat format = FormatOf(FileName);
    m_sheetLimits = format != QelExportFormat::Html;
    m_writer.reset();
    m_writeFailure.clear();
    // A refused or protected name opens no writer, so nothing is written over; the pages still
    // run, and EndExport gives the reason.
    if (!FileName.isEmpty() && format != QelExportFormat::Refused) {
        const QString name = QFileInfo(FileName).absoluteFilePath();
        if (!plat::isProtectedFile(name))
            m_writer = format == QelExportFormat::Xls ? m_book->StreamAsXLS(name) : m_book->StreamAsHTML(name);
    }
    planTable();
    // With a sheet for each row of pages, BeginPage adds the sheets and plans the columns for
    // each.
    if (MultipleSheets) return;
    m_sheet = m_book->AddSheet();
    PlanColumns();
    checkColumns();
}

// Both ends are counted from 0 and inclusive. With 5 pages, a range of 3 to 9 gives {2, 4}; no
// pages give {0, -1}, which callers read as empty because last is before first.
std::pair<int, int> TQELExportXls::pageRange() const
{
    const int count = Report ? Report->PreparedPages.size() : 0;
    if (RangeFrom > 0) return {RangeFrom - 1, std::min(RangeTo, count) - 1};
    return {0, count - 1};
}

namespace {

// x carried through ordered pairs (from, to) that each move the stretch up
// to the next pair by the same amount: from the last pair at or before x
// (the later of two at the same x).
template <int From, int To>
int mapX(const std::vector<std::pair<int, int>>& pairs, int x)
{
    // With the pairs (0, 0) and (100, 150), 120 maps to 170 and 99 to 99. The pairs must be
    // ordered by their From side.
    if (pairs.empty()) return x;
    auto it = std::upper_bound(pairs.begin(), pairs.end(), x,
                               [](int v, const std::pair<int, int>& p) { return v < std::get<From>(p); });
    // An x left of the first pair has none before it and uses the first.
    if (it != pairs.begin()) --it;
    // Summed in 64 bits so that far edges can't overflow before QelPixels brings the result back
    // to int.
    return QelPixels(qint64(std::get<To>(*it)) + x - std::get<From>(*it));
}

} // namespace

// Edges pair a page x with a table x. The table x of all pages become the keys, each gap is
// widened to its largest width on a page, and a running sum gives the sheet x. For keys 0, 50, 100
// and a page with edges (0, 0), (80, 50), (130, 100), the widths are 80 and 50; a left margin of
// 20 then gives sheet x 20, 100 and 150.
void TQELExportXls::planTable()
{
    m_table.clear();
    m_places.clear();
    const auto [first, last] = pageRange();
    // An empty range leaves the table empty, so no columns are planned and ExportCell does
    // nothing.
    if (first < 0 || last < first) return;
    // Every page has its place: in the table it was cut from, or its own
    // cell edges.
    std::unique_ptr<QelPageReader> reader;
    std::vector<int> keys;
    for (int i = first; i <= last; ++i) {
        const QelPagePlace* place = Report->PreparedPages.place(i);
        if (place) {
            // The store keeps ownership here, hence the empty shared pointer; its pages must stay
            // in place until the export ends.
            m_places.emplace_back(std::shared_ptr<const QelPagePlace>(), place);
        } else {
            // Made only once a page without a stored place turns up, and then used for the rest.
            if (!reader) reader = std::make_unique<QelPageReader>(Report->PreparedPages);
            std::shared_ptr<const QelPagePlace> own = QelOwnPlace(*reader->page(i));
            // Pages in a row with the same edges share one place object. The width loop below and
            // the caches of tableX and ExportCell compare places by address, so sharing lets them
            // carry over from page to page.
            if (!m_places.empty() && m_places.back().first && m_places.back().first->Edges == own->Edges)
                own = m_places.back().first;
            m_places.emplace_back(own, own.get());
        }
        for (const auto& edge : m_places.back().second->Edges)
            keys.push_back(edge.second);
    }
    // mapX searches by halves and the gaps are taken between neighbours, so the keys must be
    // ordered and free of duplicates.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    // Each column as wide as on the page that widened it most.
    std::vector<qint64> widths(keys.size(), 0);
    // The gap in the table is the least width. The last key only closes the table and keeps width
    // 0.
    for (size_t k = 0; k + 1 < keys.size(); ++k)
        widths[k] = keys[k + 1] - keys[k];
    const QelPagePlace* done = nullptr;
    for (const auto& [own, place] : m_places) {
        if (place == done) continue;
        done = place;
        const std::vector<std::pair<int, int>>& edges = place->Edges;
        // Maps backwards, from table x to page x. Beyond a page's own edges both move by the same
        // amount, so a page does not widen columns it doesn't reach.
        int x = mapX<1, 0>(edges, keys.front());
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            const int next = mapX<1, 0>(edges, keys[k + 1]);
            widths[k] = std::max<qint64>(widths[k], qint64(next) - x);
            x = next;
        }
    }
    qint64 x = qint64(Report->MarginPixels[0]) + keys.front();
    for (size_t k = 0; k < keys.size(); ++k) {
        m_table.emplace_back(keys[k], QelPixels(x));
        x += widths[k];
    }
}

// Slots count from the first exported page: for pages 3 to 5, index 2 is slot 0. An index outside
// the range gives null.
const QelPagePlace* TQELExportXls::placeOf(int page) const
{
    const int i = page - pageRange().first;
    return i >= 0 && size_t(i) < m_places.size() ? m_places[size_t(i)].second : nullptr;
}

// Goes from page x to table x through the place's edges, then to sheet x through m_table. Needs a
// current place.
int TQELExportXls::tableX(int pageX) const
{
    if (m_xsPlace != m_place) {
        // The lowest int marks an unused slot. Another place gives the same page x another
        // meaning, so the whole cache goes.
        m_xs.fill({std::numeric_limits<int>::min(), 0});
        m_xsPlace = m_place;
    }
    // Edges often stand a power of two apart: hashed, not taken by their low bits.
    std::pair<int, int>& kept = m_xs[(quint32(pageX) * 2654435761u) >> 26];
    // The shift by 26 leaves 6 bits, an index from 0 to 63 for the 64 slots. Edges that collide
    // overwrite each other, which costs a second lookup but not a wrong result.
    if (kept.first != pageX) kept = {pageX, mapX<0, 1>(m_table, mapX<0, 1>(m_place->Edges, pageX))};
    return kept.second;
}

// After an abort no further part is awaited, so the current rows count as finished.
bool TQELExportXls::nextContinues() const
{
    if (!m_place || Aborted || m_pageIndex + 1 > pageRange().second) return false;
    return placeOf(m_pageIndex + 1)->Part == m_place->Part + 1;
}

void TQELExportXls::BeginPage(TQelReport& page)
{
    m_rowsBefore = RowsDone;
    // PagesDone already includes this page: on the first one it is 1, which gives the first index
    // of the range.
    m_pageIndex = pageRange().first + PagesDone - 1;
    m_place = nullptr;
    m_continues = false;
    m_blanks.clear();
    m_place = placeOf(m_pageIndex);
    if (m_place) {
        // The page before must have been exported too; a range that begins at a later part starts
        // its own rows.
        m_continues = PagesDone > 1 && m_place->Part > 0 && placeOf(m_pageIndex - 1)->Part == m_place->Part - 1;
        // Row in the high 32 bits, cell index in the low ones; ExportCell builds the same key to
        // look a cell up.
        for (const auto& [row, cell] : m_place->Blanks)
            m_blanks.insert((qint64(row) << 32) | quint32(cell));
    }
    // A further part of a row of pages goes on the same rows.
    if (m_continues) return;
    if (MultipleSheets) {
        m_sheet = m_book->AddSheet();
        PlanColumns();
        checkColumns();
        m_rowsUsed = 0;
        m_pageTop = 0;
        return;
    }
    // A page that would pass the sheet's last row goes on the next sheet,
    // with the same columns and page setup.
    if (m_sheet && m_sheetLimits && m_rowsUsed > 0 && m_rowsUsed + int(page.Rows.size()) > BixMaxRows) {
        // Happens only when the current sheet has rows, so a page longer than a whole sheet
        // doesn't leave an empty sheet behind it.
        TBixXLSWorksheet* next = m_book->AddSheet();
        // Copying setup and widths instead of planning again keeps Columns and the kept spans
        // valid.
        next->PageSetup = m_sheet->PageSetup;
        for (int i = 0; i < m_sheet->ColCount(); ++i)
            next->Cols(m_sheet->ColAt(i).Index).Width = m_sheet->ColAt(i).Width;
        m_sheet = next;
        m_rowsUsed = 0;
    }
    // Taken after a possible change of sheet, which starts the rows at 0 again.
    m_pageTop = m_rowsUsed;
}

// Exactly BixMaxCols columns still pass; HTML has no such limit here and is not checked.
void TQELExportXls::checkColumns() const
{
    if (m_sheetLimits && int(Columns.size()) > BixMaxCols)
        throw EQelError(u8("报表") + BixTooManyColumnsText(int(Columns.size())));
}

// Works out the cell's full extent, leaves out repeats, finds its columns, claims the range and
// only then fills in value and looks.
void TQELExportXls::ExportCell(int rowIndex, TQelReportCell& cell)
{
    if (!m_sheet || Columns.empty()) return;
    // A master's range spans the cells merged into it.
    int left = cell.CellLeft, right = cell.CellLeft + cell.CellWidth, lastRow = rowIndex;
    // A master at x 0 and 50 wide, with a merged cell at x 50, 30 wide and two rows down, spans 0
    // to 80 and three rows.
    for (const TQelReportCell* m : std::as_const(cell.Merged)) {
        left = std::min(left, m->CellLeft);
        right = std::max(right, QelPixels(qint64(m->CellLeft) + m->CellWidth));
        if (m->Line) lastRow = std::max(lastRow, int(m->Line->LineIndex));
    }
    if (m_place) {
        // The row titles that a further part repeats, and the cells that
        // only keep a row on paper, are the table's once.
        if (m_continues && left < m_place->Titles) return;
        if (!m_blanks.isEmpty() && cell.Line &&
            m_blanks.contains((qint64(rowIndex) << 32) | quint32(cell.Line->Cells.indexOf(&cell))))
            return;
    }
    // The cells of a column share their edges: the columns of a pair of
    // edges are kept for the rest of the place.
    if (!m_spansKept || m_spansPlace != m_place) {
        // The same page edges can fall on other columns in another place, so a change of place
        // empties the cache.
        m_spans.fill(Span{});
        m_spansPlace = m_place;
        m_spansKept = true;
    }
    // The shift by 27 gives an index from 0 to 31 for the 32 slots. Different pairs can share a
    // slot, so both edges are checked, and set tells an empty slot from real edges of 0 and 0.
    Span& kept = m_spans[((quint32(left) * 2654435761u) ^ (quint32(right) * 40503u)) >> 27];
    if (!kept.set || kept.left != left || kept.right != right) kept = columnsOf(left, right);
    const int first = kept.first, count = kept.count;
    const int row = m_pageTop + rowIndex;
    const int span = lastRow - rowIndex + 1;
    // The last column and row are inclusive: first 2 with count 3 covers columns 2 to 4.
    TBixXLSRange* range = m_sheet->AddNewRange(first, row, first + count - 1, row + span - 1);
    // A cell never takes the place of another.
    if (!range)
        throw EQelError(u8("报表第%1页第%2行第%3个单元格与已导出的单元格重叠，无法导出!")
                            .arg(m_pageIndex + 1)
                            .arg(rowIndex + 1)
                            .arg(cell.Line ? cell.Line->Cells.indexOf(&cell) + 1 : 0));

    // Cells of a page are mostly of one kind: what it exports is looked up
    // once for it.
    const TQelClass& kind = cell.ClassType();
    if (&kind != m_kind) {
        m_kind = &kind;
        // Charts are matched by their exact class, pictures and TQELBarC together with their
        // descendants.
        m_kindImage = &kind == &TQelChart::StaticClass() || kind.InheritsFrom(TQELPicture::StaticClass()) ||
            kind.InheritsFrom(TQELBarC::StaticClass());
        m_kindRich = kind.InheritsFrom(TQELRichText::StaticClass());
        m_kindPlain = &kind == &TQelReportCell::StaticClass();
    }
    // A picture leaves the kept text looks alone, so the next text cell can still reuse them.
    if (m_kindImage) {
        exportCellImage(cell, first, row, span, count);
        setLooks(*range, cell, true);
        return;
    }
    range->SetValue(m_kindRich ? QelExportCellText(cell) : plainText(cell, m_kindPlain));
    // A fresh range given the looks of the last, when its cell looks alike.
    if (m_lastKept && looksAsLast(cell)) {
        range->SetLooks(m_lastLooks);
        return;
    }
    // What follows stores the cell fields that setLooks depends on. A further field read there
    // must also be kept here and compared in looksAsLast, or a cell could be given the wrong
    // looks.
    setLooks(*range, cell, false);
    m_lastFont = cell.LogFont;
    m_lastFormat = cell.DisplayFormat;
    for (size_t side = 0; side < 4; ++side)
        m_lastBorders[side] = borderBits(cell.Borders[side]);
    m_lastText = cell.TextColor;
    m_lastFill = cell.FillColor;
    m_lastHAlign = cell.HAlign;
    m_lastVAlign = cell.VAlign;
    m_lastTextMode = cell.TextMode;
    m_lastLooks = range->GetLooks();
    m_lastKept = true;
}

// With columns (20, 100), (100, 150), (150, 200) and sheet edges 100 to 200, the first column is 1
// and the count 2.
TQELExportXls::Span TQELExportXls::columnsOf(int left, int right) const
{
    // The span is filed under the page's edges, which ExportCell compares, not under the sheet's.
    const int pageLeft = left, pageRight = right;
    if (m_place) {
        left = tableX(left);
        right = tableX(right);
    }
    // The planned columns are in order: the first starting at or right of
    // the cell's left, and those after it ending by its right.
    const auto from = std::lower_bound(Columns.begin(), Columns.end(), left,
                                       [](const std::pair<int, int>& c, int x) { return c.first < x; });
    int first = int(from - Columns.begin());
    // The cell starts right of the start of every column, so no column was found by order.
    if (from == Columns.end()) { // the nearest planned column
        first = 0;
        for (size_t i = 1; i < Columns.size(); ++i)
            if (std::abs(Columns[i].first - left) < std::abs(Columns[size_t(first)].first - left)) first = int(i);
    }
    // Stops at the first column that ends past the cell's right edge.
    const auto past = std::upper_bound(Columns.begin() + first, Columns.end(), right,
                                       [](int x, const std::pair<int, int>& c) { return x < c.second; });
    // A cell narrower than its column still takes that one column.
    const int count = std::max(int(past - Columns.begin()) - first, 1);
    return Span{pageLeft, pageRight, first, count, true};
}

// Means something only while m_lastKept is set. The cheap number comparisons come first and the
// strings last; the borders are joined with XOR and OR into a single test for zero.
bool TQELExportXls::looksAsLast(const TQelReportCell& cell) const
{
    const TQelLogFont& f = cell.LogFont;
    const TQelLogFont& g = m_lastFont;
    return cell.HAlign == m_lastHAlign && cell.VAlign == m_lastVAlign && cell.TextMode == m_lastTextMode &&
        cell.TextColor == m_lastText && cell.FillColor == m_lastFill &&
        ((borderBits(cell.Borders[0]) ^ m_lastBorders[0]) | (borderBits(cell.Borders[1]) ^ m_lastBorders[1]) |
         (borderBits(cell.Borders[2]) ^ m_lastBorders[2]) | (borderBits(cell.Borders[3]) ^ m_lastBorders[3])) == 0 &&
        std::memcmp(&f, &g, kFontFields) == 0 && sameText(f.FaceName, g.FaceName) &&
        sameText(cell.DisplayFormat, m_lastFormat);
}

// A picture gets fill, alignment and borders only; number format, wrap and font concern text. A
// look switched off in the options leaves the range's default.
void TQELExportXls::setLooks(TBixXLSRange& range, TQelReportCell& cell, bool image)
{
    if (!image) {
        range.Rotation = 0;
        if (Looks.Layout) range.SetNumberFormat(cell.DisplayFormat);
        if (Looks.Align) range.Wrap = cell.TextMode == 0;
        TBixFont font;
        if (Looks.FontName) {
            font.Name = cell.LogFont.FaceName.isEmpty() ? QelDefaultCellFont().FaceName : cell.LogFont.FaceName;
            font.Charset = cell.LogFont.CharSet;
        }
        // Heights are in twentieths of a point: size 10 gives 200, and a size below 1 counts as 1.
        if (Looks.FontSize) font.Height = quint16(std::max(cell.LogFont.Size(), 1) * 20);
        if (Looks.FontColor) {
            font.Color = winColor(cell.TextColor);
            font.Bold = cell.LogFont.Weight >= 700;
            font.Italic = cell.LogFont.Italic != 0;
            font.Underline = cell.LogFont.Underline != 0;
            font.StrikeOut = cell.LogFont.StrikeOut != 0;
        }
        range.SetFont(font);
    }
    // clNone is tested on the whole value before the top byte is dropped. White also counts as no
    // fill, which leaves the sheet's own background.
    if (Looks.FillColor && cell.FillColor != clNone && winColor(cell.FillColor) != 0xFFFFFF) {
        range.FillColor = winColor(cell.FillColor);
        range.PatternColor = 0xFFFFFF;
        range.FillPattern = 17;
    }
    if (Looks.Align) {
        // Cell alignments 0, 1 and 2 become 1, 2 and 3 on the sheet; vertical values keep their
        // number but are capped at 2.
        range.HAlign = quint8(cell.HAlign == 0 ? 1 : cell.HAlign == 1 ? 2 : 3);
        range.VAlign = quint8(std::min<int>(cell.VAlign, 2));
    }
    if (!Looks.Borders) return;
    TBixXLSBorders borders;
    // The cell's side is the index and the slot in borders.B the value, so the left border goes to
    // slot 3 and the bottom one to slot 2.
    static const int target[4] = {3, 5, 4, 2}; // left, top, right, bottom
    for (int side = 0; side < 4; ++side) {
        const TQelCellBorder b = cell.GetBorder(side);
        if (b.Style == lsNone) continue;
        TBixXLSBorder& out = borders.B[target[side]];
        out.Color = winColor(b.Color);
        out.LineStyle = quint8(MapLineStyle(b.Style));
        out.Weight = quint8(MapLineWeight(b.Width));
    }
    range.SetBorders(borders);
}

// Cells other than rich text take the same path as in ExportCell, so both give the same text; a
// rich text is also trimmed.
QString QelExportCellText(TQelReportCell& cell)
{
    const TQelClass& kind = cell.ClassType();
    if (!kind.InheritsFrom(TQELRichText::StaticClass())) return plainText(cell, &kind == &TQelReportCell::StaticClass());
    const QString text = QelTrim(static_cast<const TQELRichText&>(cell).RichEdit()->toPlainText());
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

void TQELExportXls::exportCellImage(TQelReportCell& cell, int col, int row, int rowSpan, int colCount)
{
    const TQelRect r = cell.CellRect;
    // The borders are left out because the range draws them itself: 100 wide with borders of 1 and
    // 2 leaves 97. At least one pixel remains, since an empty image can't be painted on.
    const int w = std::max(1, r.width() - cell.GetBorder(sdLeft).Width - cell.GetBorder(sdRight).Width);
    const int h = std::max(1, r.height() - cell.GetBorder(sdTop).Width - cell.GetBorder(sdBottom).Width);
    QImage picture(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the content may not cover them all.
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is handed on.
        QPainter p(&picture);
        cell.DrawContent(p, TQelRect{0, 0, w, h});
    }
    // The end row and column lie one past the cell, unlike the inclusive ones given to
    // AddNewRange.
    m_sheet->AddImage(col, row, picture, row + rowSpan, col + colCount);
}

void TQELExportXls::EndPage(TQelReport& page)
{
    FinishPage(page, true);
}

// Heights and the page break must be set before RowsDone, because the rows leave the workbook
// there.
void TQELExportXls::FinishPage(TQelReport& page, bool pageBreak)
{
    const int done = RowsDone - m_rowsBefore;
    // A further part may have fewer rows than the one before it, so the count never shrinks.
    m_rowsUsed = std::max(m_rowsUsed, m_pageTop + done);
    if (m_sheet && done > 0) {
        // The break follows the last part of a row of pages.
        if (pageBreak && !nextContinues()) m_sheet->AddPageBreak(m_rowsUsed);
        if (Looks.Layout)
            for (int r = std::min(done, int(page.Rows.size())) - 1; r >= 0; --r) {
                TBixXLSRow& row = m_sheet->Rows(m_pageTop + r);
                const int height = page.Rows[r]->GetHeight();
                // Parts side by side share their sheet rows, so the tallest wins: 20 after 26
                // stays 26.
                row.SetHeightPixels(m_continues ? std::max(height, row.HeightPixels()) : height);
            }
    }
    // The rows of a finished row of pages go to the file and leave the
    // workbook; a failure stops the export.
    if (!m_writer || !m_sheet || nextContinues()) return;
    try {
        m_writer->RowsDone(*m_sheet, m_rowsUsed);
    } catch (const EQelError& e) {
        // The message is kept for EndExport, which checks it before it would open a new writer and
        // so doesn't start the file again.
        m_writeFailure = e.message();
        m_writer.reset();
        Aborted = true;
    }
}

void TQELExportXls::EndExport()
{
    Failure.clear();
    Notice.clear();
    // Without a file name the result stays in the workbook, which the caller reaches through
    // Workbook().
    if (FileName.isEmpty()) return;
    const QString name = QFileInfo(FileName).absoluteFilePath();
    QString reason;
    const QelExportFormat format = FormatOf(name);
    if (format == QelExportFormat::Refused)
        reason = u8("只能导出为.xls或.html文件!");
    else if (plat::isProtectedFile(name))
        reason = u8("不能覆盖程序自己的数据文件");
    else if (!m_writeFailure.isEmpty())
        reason = m_writeFailure;
    else {
        try {
            // Missing when FileName was set only after BeginExport; the whole workbook is then
            // written at once.
            if (!m_writer)
                m_writer = format == QelExportFormat::Xls ? m_book->StreamAsXLS(name) : m_book->StreamAsHTML(name);
            m_writer->Finish();
            // Read while the writer still exists, as it is released below.
            if (format == QelExportFormat::Xls && m_writer->TextsCut) Notice = BixTextsCutText(m_writer->TextsCut);
            // Reached only when Finish did not throw; otherwise Saved keeps the false that
            // BeginExport gave it.
            Saved = true;
        } catch (const EQelError& e) {
            reason = e.message();
        }
    }
    // Released before a message is shown or the document opened, so the writer no longer holds the
    // file by then.
    m_writer.reset();
    if (!Saved) {
        Failure = u8("无法保存文件:") + plat::VisibleLine(name) + QLatin1Char('\n') + reason;
        if (ShowMessages) MsgWarning(Failure);
        return;
    }
    if (!Notice.isEmpty() && ShowMessages) MsgInfo(Notice);
    if (OpenWhenDone) OpenDocument(name);
}

namespace {
// Runs while the program's static objects are set up, before main, so the manager must be usable
// by then. Each call of a registered function makes a new filter that the caller owns.
const bool registered = [] {
    QelExportManager().RegisterExport(u8("Excel文件(*.xls;*.html)"), QStringLiteral("*.xls; *.html"),
                                      [](TQelReport* report) { return std::make_unique<TQELExportXls>(report); });
    // Registered here so that it is linked in although no window offers it.
    QelExportManager().RegisterExport(u8("Excel文档(OLE方式)(*.xls)"), QStringLiteral("*.xls"),
                                      [](TQelReport* report) { return std::make_unique<TQELExportExcel>(report); });
    return true;
}();
} // namespace
