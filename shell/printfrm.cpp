// The print front end and the template store.

#include "printfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/utf8.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

TPrintFrm::TPrintFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Once, false);
    setObjectName(QStringLiteral("TPrintFrm"));
    setWindowTitle(u8("Zelquin打印设计器"));
    auto* bar = new QHBoxLayout(this);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(u8(caption), this);
        // Object names are set from the same strings as the members, so a button can be found by
        // name.
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing whichever button has the focus or comes first, as a dialog's
        // auto-default buttons would.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    XBtnPrint = button("XBtnPrint", "开始打印(F5)");
    XBtnPreview = button("XBtnPreview", "打印预览(F6)");
    XBtnDesign = button("XBtnDesign", "打印设计(F7)");
    XBtnExport = button("XBtnExport", "导出数据(F8)");
    XBtnExit = button("XBtnExit", "退    出(ESC)");
    connect(XBtnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrintClick(); }); });
    connect(XBtnPreview, &QPushButton::clicked, this, [this] { RunGuarded([this] { PreviewClick(); }); });
    connect(XBtnDesign, &QPushButton::clicked, this, [this] { RunGuarded([this] { DesignClick(); }); });
    connect(XBtnExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { ExportClick(); }); });
    // QDialog's reject ends in done(), so leaving by this button or Escape also runs FormClose.
    connect(XBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The designer is a later part of the program.
    XBtnDesign->setEnabled(TQelReportEngine::CanDesign());

    QELReport1.NewTemplate();
    QELReport1.SetShowProgress(false);
    mapKey(Qt::Key_F5, XBtnPrint);
    mapKey(Qt::Key_F6, XBtnPreview);
    mapKey(Qt::Key_F7, XBtnDesign);
    mapKey(Qt::Key_F8, XBtnExport);
    mapKey(Qt::Key_Escape, XBtnExit);
}

TPrintFrm::~TPrintFrm() = default;

// Closes any earlier connection before opening rpt.mdb in the data directory, so it can be called
// again. A failure is reported to the user here and returned as false.
bool TPrintFrm::ConnectTemplateStore()
{
    adocon_.close();
    if (adocon_.open(plat::env::dataDir() + QStringLiteral("rpt.mdb"))) return true;
    ShowMessage(u8("连接数据库失败!"));
    return false;
}

// Loads the key's first template row by orderid, then id. For an unknown key it inserts a row
// holding just FormClass and returns false, so the same key is found on the next call. In both
// cases rowId_ names the row that later template saves update.
bool TPrintFrm::OpenReports(const QString& key)
{
    ConnectTemplateStore();
    const plat::Rows rows = adocon_.query(QStringLiteral("select id, RptName, RptDoc from printdbf where FormClass = ? "
                                                         "order by orderid, id limit 1"),
                                          {key});
    if (!rows.empty()) {
        const plat::Row row = rows.first();
        rowId_ = row.integer("id");
        rptName_ = row.str("RptName");
        const QVariant doc = row.value("RptDoc");
        // A row that has never had a template saved holds null here, which becomes an empty
        // document.
        rptDoc_ = doc.isNull() ? QByteArray() : doc.toByteArray();
        return true;
    }
    adocon_.exec(QStringLiteral("insert into printdbf(FormClass) values(?)"), {key});
    rowId_ = adocon_.lastInsertId();
    rptName_.clear();
    rptDoc_ = QByteArray();
    return false;
}

// Turns the visible grid into the detail data set and records the widths, right-aligned fields and
// totals that loadTemplate passes to the engine. Call it before FormShow, which registers the data
// set by raw pointer. A null grid leaves an empty data set and also turns ExportClick into a
// no-op.
void TPrintFrm::LoadBodyFromGrid(plat::StringGrid* grid)
{
    ExportGrid = grid;
    detail_ = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("DsDetail"));
    bodyWidths_.clear();
    bodyRight_.clear();
    bodyTotals_.clear();
    if (!grid) return;
    const int fixed = grid->fixedRows();
    QList<int> cols;
    for (int c = 0; c < grid->colCount(); ++c) {
        const QString title = grid->cell(c, 0);
        // Columns without a heading or without width are neither fields nor printed; cols keeps
        // the grid column behind each field index.
        if (title.isEmpty() || grid->colWidth(c) <= 0) continue;
        // With two heading rows both texts form the field name: "A" above "B" becomes "AB".
        // Templates have to use that joined name.
        const QString field = fixed == 2 ? title + grid->cell(c, 1) : title;
        detail_->addField(field);
        bodyWidths_ << grid->colWidth(c);
        if (grid->colAlignment(c) & Qt::AlignRight) bodyRight_ << field;
        cols << c;
    }
    // The window's total row is no record, also where it fills column 1 or
    // 2: its figures print on the template's total row.
    int rows = grid->rowCount();
    // With 10 rows, 1 fixed and a total row, rows drops to 9: row 9 supplies the totals and rows 1
    // to 8 the records. The totals run parallel to cols.
    if (grid->hasTotalRow() && rows > fixed) {
        --rows;
        for (int c : cols)
            bodyTotals_ << grid->cell(c, rows);
    }
    for (int r = fixed; r < rows; ++r) {
        // A row counts as blank when columns 1 and 2 are both empty, whatever its other cells
        // hold.
        if (grid->cell(1, r).isEmpty() && grid->cell(2, r).isEmpty()) continue;
        detail_->append();
        for (int i = 0; i < cols.size(); ++i)
            detail_->setValue(i, rpt::Variant(grid->cell(cols.at(i), r)));
    }
    detail_->first();
}

// Builds a one-record data set of ten fields about the partner. The balance field's name and sign
// depend on kind, so a template for receivables and one for payables see different fields. Call it
// before FormShow, or the data set is not registered.
void TPrintFrm::LoadPartnerInfo(const QString& kind, const QString& code)
{
    btype_ = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("DsBtype"));
    const bool ar = kind == QStringLiteral("Ar");
    const char* fields[] = {"单位编号", "单位名称", "地址", "电话", "联系人", "手机", "传真", "邮编"};
    for (const char* f : fields)
        btype_->addField(u8(f));
    btype_->addField(ar ? u8("应收款") : u8("应付款"));
    btype_->addField(u8("单位备注"));
    const plat::Rows rows = dm->adocon.query(
        QStringLiteral("select usercode, fullname, address, tel1, person, tel2, fax, postcode, comment, "
                       "coalesce(artotal, 0) - coalesce(aptotal, 0) as arap from b_btype where typeid = ?"),
        {code});
    btype_->append();
    // An unknown partner still gets one record, with every field blank, so the template's fields
    // exist.
    if (rows.empty()) {
        for (int i = 0; i < btype_->fieldCount(); ++i)
            btype_->setValue(i, rpt::Variant(QString()));
    } else {
        const plat::Row row = rows.first();
        // The order must match the first eight field names above, as values are set by index; 8 is
        // the balance and 9 the remark.
        const char* columns[] = {"usercode", "fullname", "address", "tel1", "person", "tel2", "fax", "postcode"};
        for (int i = 0; i < 8; ++i)
            btype_->setValue(i, rpt::Variant(row.str(columns[i])));
        const double arap = row.num("arap");
        // The query yields receivable minus payable. With 100 and 30 the value is 70 for "Ar" and
        // -70 for any other kind.
        btype_->setValue(8, rpt::Variant(plat::num::plainText(ar ? arap : -arap)));
        btype_->setValue(9, rpt::Variant(row.str("comment")));
    }
    btype_->first();
}

// Hands variables, header, body and partner data to the engine, so the header slots and the Load
// methods must be filled in first. Header pairs become a single master record with one field per
// named slot.
void TPrintFrm::FormShow()
{
    markShown();
    for (int i = 1; i <= 30; ++i)
        if (!VarNames[i].isEmpty()) QELReport1.SetVariable(VarNames[i], VarValues[i]);
    QELReport1.SetVariable(u8("操作员"), MainFrm->CurrentUserName);
    // Slot 30 belongs to the operator, which also guarantees that the master record has at least
    // one field.
    HeaderNames[30] = u8("操作员");
    HeaderValues[30] = MainFrm->CurrentUserName;

    master_ = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("DsMaster"));
    QList<int> used;
    for (int i = 1; i <= 30; ++i)
        if (!HeaderNames[i].isEmpty()) {
            master_->addField(HeaderNames[i].trimmed());
            // Remembers which slot each field came from, since unnamed slots are skipped: slots 1,
            // 2 and 30 become fields 0, 1 and 2.
            used << i;
        }
    master_->append();
    for (int f = 0; f < used.size(); ++f)
        master_->setValue(f, rpt::Variant(HeaderValues[used.at(f)]));
    master_->first();
    if (!detail_) LoadBodyFromGrid(nullptr);

    // The engine gets raw pointers while this form keeps ownership. Clearing first avoids
    // registering the sets twice if this runs again.
    QELReport1.ClearDataSets();
    QELReport1.AddDataSet(QString::fromUtf8(QelHeaderDataSet), master_.get());
    QELReport1.AddDataSet(QString::fromUtf8(QelBodyDataSet), detail_.get());
    if (btype_) QELReport1.AddDataSet(QString::fromUtf8(QelPartnerDataSet), btype_.get());
}

// Runs before each print, preview and design, so every command starts from the current rptDoc_ and
// not from what the engine last held.
void TPrintFrm::loadTemplate()
{
    QELReport1.Load(rptDoc_);
    QELReport1.SetTemplateName(rptName_);
    // Print, preview and the designer's preview and print fit the list
    // templates to the handed-over data.
    QELReport1.FitListBeforeOutput(bodyWidths_, bodyRight_, bodyTotals_);
    // The designer's saves go to the current row's RptDoc.
    QELReport1.SetStore([this](const QByteArray& record) {
        // The copy in memory is updated along with the row, so the next print uses the saved
        // design without reading the database again.
        rptDoc_ = record;
        adocon_.exec(QStringLiteral("update printdbf set RptDoc = ? where id = ?"), {rptDoc_, rowId_});
    });
}

void TPrintFrm::PrintClick()
{
    loadTemplate();
    QELReport1.Print(PdfFileName);
}

void TPrintFrm::PreviewClick()
{
    loadTemplate();
    QELReport1.Preview();
}

void TPrintFrm::DesignClick()
{
    loadTemplate();
    if (!QELReport1.Design()) plat::ui::message(this, u8("警告"), QELReport1.LastError(), plat::ui::Icon::Warning);
}

namespace {

// Counts the columns whose width is not 0. The width comes through a function so that a grid
// control and an ExportGridSource share the same check.
int shownColumns(int cols, const std::function<int(int col)>& width)
{
    int shown = 0;
    for (int c = 0; c < cols; ++c)
        if (width(c) != 0) ++shown;
    return shown;
}

// A grid too wide for a .xls sheet is refused with the advice to export it
// as HTML, which the save dialogs offer.
bool refusedAsTooWide(const QString& fileName, int shown)
{
    // Only the file name decides the format. A grid with exactly XlsMaxColumns shown columns still
    // passes.
    if (TQelReportEngine::ExportsAsHtml(fileName) || shown <= TQelReportEngine::XlsMaxColumns) return false;
    ShowMessage(u8("表格共%1列，超过了.xls文件每个工作表最多%2列的限制，请导出为.html文件！")
                    .arg(shown)
                    .arg(TQelReportEngine::XlsMaxColumns));
    return true;
}

} // namespace

void TPrintFrm::ExportClick()
{
    if (!ExportGrid) return;
    const QString proposed = QStringLiteral("temp") + plat::env::stampText() + QStringLiteral(".xls");
    QString filter;
    QString chosen = plat::ui::saveFileName(this, u8("导出数据到EXCEL文件"), proposed,
                                            u8("Excel文件(*.xls);;Html文件(*.html)"), &filter);
    if (chosen.isEmpty()) return;
    // A name typed without a suffix gets .html when that filter is chosen: "list" becomes
    // "list.html", while "list.xls" stays. This must precede the width check, which judges by the
    // name.
    if (filter.contains(QStringLiteral("*.html")) && QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".html");
    const plat::StringGrid& grid = *ExportGrid;
    if (refusedAsTooWide(chosen, shownColumns(grid.colCount(), [&](int c) { return grid.colWidth(c); }))) return;
    TQelReportEngine::ExportGrid(grid, chosen, true);
}

// The engine lets go of the data sets and of the store callback, which captures this form, before
// the sets are freed and the connection closes. Reversing that would leave it with dangling
// pointers.
void TPrintFrm::FormClose()
{
    QELReport1.ClearDataSets();
    QELReport1.SetStore(nullptr);
    detail_.reset();
    btype_.reset();
    master_.reset();
    for (int i = 1; i <= 30; ++i) {
        HeaderNames[i].clear();
        HeaderValues[i].clear();
    }
    adocon_.close();
}

// Cleans up before the base class ends the dialog, whatever the result code.
void TPrintFrm::done(int r)
{
    FormClose();
    plat::Form::done(r);
}

// Runs one print request from template lookup to the modal window, in the order the form needs:
// header slots, body, partner, then FormShow.
void RunPrintFrm(QWidget* owner, const PrintRequest& request)
{
    RunGuarded([&] {
        TPrintFrm frm(owner);
        const bool found = frm.OpenReports(request.key);
        // OpenReports has already added the row by now. With showOnNewKey off, the first request
        // for a key therefore just registers it, and the second opens the window.
        if (!found && !request.showOnNewKey) return;
        int slot = 1;
        for (const auto& [name, value] : request.pairs) {
            // Slots count from 1 to 30; further pairs are dropped.
            if (slot > 30) break;
            frm.HeaderNames[slot] = name;
            frm.HeaderValues[slot] = value;
            ++slot;
        }
        frm.LoadBodyFromGrid(request.grid);
        if (!request.partnerKind.isEmpty()) frm.LoadPartnerInfo(request.partnerKind, request.partnerId);
        frm.FormShow();
        plat::ui::execModal(&frm);
    });
}

// Exports without a form or save dialog. A null string tells the caller that the grid was refused
// as too wide, after the user has seen the message.
QString ExportGridSourceToXls(const ExportGridSource& grid, const QString& fileName)
{
    if (refusedAsTooWide(fileName, shownColumns(grid.cols, grid.width))) return QString();
    return TQelReportEngine::ExportGrid(grid.cols, grid.rows, grid.width, grid.cell, fileName, false);
}
