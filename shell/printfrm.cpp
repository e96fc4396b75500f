// The print front end and the template store.

#include "printfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/model/qelprint.h"
#include "report/output/qelgridxls.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportpreview.h"
#include "report/styles/qellisttemplate.h"
#include "platform/utf8.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

// The RptDoc field of the current template row.
class TPrintFrm::BlobField : public TQelBlobField {
public:
    explicit BlobField(TPrintFrm& f) : f_(f) { }
    QByteArray Read() override { return f_.rptDoc_; }
    void Write(const QByteArray& bytes) override
    {
        f_.rptDoc_ = bytes;
        editing_ = true;
    }
    void Post() override
    {
        if (!editing_) return;
        f_.adocon_.exec(QStringLiteral("update printdbf set RptDoc = ? where id = ?"), {f_.rptDoc_, f_.rowId_});
        editing_ = false;
    }

private:
    TPrintFrm& f_;
    bool editing_ = false;
};

TPrintFrm::TPrintFrm(QWidget* parent) : QDialog(parent), blob_(std::make_unique<BlobField>(*this))
{
    setObjectName(QStringLiteral("TPrintFrm"));
    setWindowTitle(u8("Zelquin打印设计器"));
    auto* bar = new QHBoxLayout(this);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(u8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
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
    connect(XBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The designer is a later part of the program.
    XBtnDesign->setEnabled(bool(QelDesignerFactory()));

    QELReport1.Name = QStringLiteral("QELReport1");
    QELReport1.Loaded();
    QELReport1.PreviewOptions.Modal = true;
    QELReport1.PreviewOptions.ShowProgress = false;
    QELReport1.PrintOptions.ShowProgress = false;
    // Print, preview and the designer's preview and print fit the list
    // templates to the handed-over data.
    QELReport1.OnFitTemplate = [this](TQelReport& page) { return fitTemplate(page); };
}

TPrintFrm::~TPrintFrm()
{
    QELReport1.BlobField = nullptr;
    QELReport1.DataList().Clear();
}

bool TPrintFrm::ConnectTemplateStore()
{
    adocon_.close();
    if (adocon_.open(plat::env::dataDir() + QStringLiteral("rpt.mdb"))) return true;
    ShowMessage(u8("连接数据库失败!"));
    return false;
}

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
        rptDoc_ = doc.isNull() ? QByteArray() : doc.toByteArray();
        return true;
    }
    adocon_.exec(QStringLiteral("insert into printdbf(FormClass) values(?)"), {key});
    rowId_ = adocon_.lastInsertId();
    rptName_.clear();
    rptDoc_ = QByteArray();
    return false;
}

void TPrintFrm::LoadBodyFromGrid(plat::StringGrid* grid)
{
    ExportGrid = grid;
    detail_ = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("DsDetail"));
    bodyWidths_.clear();
    bodyRight_.clear();
    if (!grid) return;
    const int fixed = grid->fixedRows();
    QList<int> cols;
    for (int c = 0; c < grid->colCount(); ++c) {
        const QString title = grid->cell(c, 0);
        if (title.isEmpty() || grid->colWidth(c) <= 0) continue;
        const QString field = fixed == 2 ? title + grid->cell(c, 1) : title;
        detail_->addField(field);
        bodyWidths_ << grid->colWidth(c);
        if (grid->colAlignment(c) & Qt::AlignRight) bodyRight_ << field;
        cols << c;
    }
    for (int r = fixed; r < grid->rowCount(); ++r) {
        if (grid->cell(1, r).isEmpty() && grid->cell(2, r).isEmpty()) continue;
        detail_->append();
        for (int i = 0; i < cols.size(); ++i)
            detail_->setValue(i, rpt::Variant(grid->cell(cols.at(i), r)));
    }
    detail_->first();
}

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
    if (rows.empty()) {
        for (int i = 0; i < btype_->fieldCount(); ++i)
            btype_->setValue(i, rpt::Variant(QString()));
    } else {
        const plat::Row row = rows.first();
        const char* columns[] = {"usercode", "fullname", "address", "tel1", "person", "tel2", "fax", "postcode"};
        for (int i = 0; i < 8; ++i)
            btype_->setValue(i, rpt::Variant(row.str(columns[i])));
        const double arap = row.num("arap");
        btype_->setValue(8, rpt::Variant(plat::numberText(ar ? arap : -arap)));
        btype_->setValue(9, rpt::Variant(row.str("comment")));
    }
    btype_->first();
}

void TPrintFrm::FormShow()
{
    shown_ = true;
    rpt::TQelVariants& vars = QELReport1.Variables();
    for (int i = 1; i <= 30; ++i)
        if (!VarNames[i].isEmpty()) vars.SetValue(VarNames[i], rpt::Variant(VarValues[i]));
    vars.SetValue(u8("操作员"), rpt::Variant(MainFrm->CurrentUserName));
    HeaderNames[30] = u8("操作员");
    HeaderValues[30] = MainFrm->CurrentUserName;

    master_ = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("DsMaster"));
    QList<int> used;
    for (int i = 1; i <= 30; ++i)
        if (!HeaderNames[i].isEmpty()) {
            master_->addField(HeaderNames[i].trimmed());
            used << i;
        }
    master_->append();
    for (int f = 0; f < used.size(); ++f)
        master_->setValue(f, rpt::Variant(HeaderValues[used.at(f)]));
    master_->first();
    if (!detail_) LoadBodyFromGrid(nullptr);

    rpt::TQelDataList& list = QELReport1.DataList();
    list.Clear();
    list.AddDataSet(QString::fromUtf8(QelHeaderDataSet), master_.get());
    list.AddDataSet(QString::fromUtf8(QelBodyDataSet), detail_.get());
    if (btype_) list.AddDataSet(QString::fromUtf8(QelPartnerDataSet), btype_.get());
}

void TPrintFrm::loadTemplate()
{
    if (!rptDoc_.isNull()) QELReport1.LoadFromBlob(rptDoc_);
    QELReport1.FileName = rptName_;
    QELReport1.BlobField = blob_.get();
}

bool TPrintFrm::fitTemplate(TQelReport& page)
{
    QStringList header, body;
    for (int i = 0; master_ && i < master_->fieldCount(); ++i)
        header << master_->field(i).name;
    for (int i = 0; detail_ && i < detail_->fieldCount(); ++i)
        body << detail_->field(i).name;
    return QelFitListTemplate(page, header, body, bodyWidths_, bodyRight_, detail_.get());
}

void TPrintFrm::PrintClick()
{
    loadTemplate();
    QelFitTemplate(QELReport1);
    QELReport1.Prepare();
    TQelStorePageList pages(QELReport1.PreparedPages);
    if (pages.Count() > 0) QelPrintPages(QELReport1, pages, 0, pages.Count() - 1, 1, PdfFileName);
    QELReport1.ClearPreparedPages();
}

void TPrintFrm::PreviewClick()
{
    loadTemplate();
    if (QELReport1.BeforePreview) QELReport1.BeforePreview(&QELReport1);
    QELReport1.PreviewOptions.Modal = true;
    // The preview fits the template, and fits it again for a new paper.
    QelPreviewReport(QELReport1);
}

void TPrintFrm::DesignClick()
{
    loadTemplate();
    try {
        QELReport1.Design();
    } catch (const EQelError& e) {
        plat::ui::message(this, u8("警告"), e.message(), plat::ui::Icon::Warning);
    }
    blob_->Post();
}

void TPrintFrm::ExportClick()
{
    if (!ExportGrid) return;
    const QString proposed = QStringLiteral("temp") + plat::env::stampText() + QStringLiteral(".xls");
    const QString chosen = plat::ui::saveFileName(this, u8("导出数据到EXCEL文件"), proposed, u8("Excel文件(*.xls)"));
    if (chosen.isEmpty()) return;
    ExportGridToXlsFile(*ExportGrid, chosen, true);
}

void TPrintFrm::FormClose()
{
    QELReport1.DataList().Clear();
    QELReport1.BlobField = nullptr;
    detail_.reset();
    btype_.reset();
    master_.reset();
    for (int i = 1; i <= 30; ++i) {
        HeaderNames[i].clear();
        HeaderValues[i].clear();
    }
    adocon_.close();
}

void TPrintFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!shown_) FormShow();
}

void TPrintFrm::keyPressEvent(QKeyEvent* e)
{
    QPushButton* target = nullptr;
    switch (e->key()) {
    case Qt::Key_F5:
        target = XBtnPrint;
        break;
    case Qt::Key_F6:
        target = XBtnPreview;
        break;
    case Qt::Key_F7:
        target = XBtnDesign;
        break;
    case Qt::Key_F8:
        target = XBtnExport;
        break;
    case Qt::Key_Escape:
        target = XBtnExit;
        break;
    default:
        QDialog::keyPressEvent(e);
        return;
    }
    if (target->isEnabled()) target->click();
}

void TPrintFrm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void RunPrintFrm(QWidget* owner, const PrintRequest& request)
{
    RunGuarded([&] {
        TPrintFrm frm(owner);
        const bool found = frm.OpenReports(request.key);
        if (!found && !request.showOnNewKey) return;
        int slot = 1;
        for (const auto& [name, value] : request.pairs) {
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

namespace {

class ExportSource : public TQelXlsGrid {
public:
    explicit ExportSource(const ExportGridSource& g) : m_g(g) { }
    int ColCount() const override { return m_g.cols; }
    int RowCount() const override { return m_g.rows; }
    int ColWidth(int col) const override { return m_g.width(col); }
    QString Cell(int col, int row) const override { return m_g.cell(col, row); }

private:
    const ExportGridSource& m_g;
};

} // namespace

QString ExportGridSourceToXls(const ExportGridSource& grid, const QString& fileName)
{
    return ExportGridToXlsFile(ExportSource(grid), fileName, false);
}
