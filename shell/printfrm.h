#pragma once
// The print front end "Zelquin打印设计器": looks up the template of a key in
// the template store "rpt.mdb", turns the opener's header pairs, grid and
// partner card into the datasets "表头字段", "表体字段" and "单位信息", and
// prints, previews, designs or exports the grid.

#include "common/printrequest.h"
#include "common/querywindows.h"
#include "platform/db.h"
#include "platform/form.h"
#include "report/output/qelreportengine.h"

#include <QList>
#include <QStringList>
#include <array>
#include <memory>

class QPushButton;

namespace plat {
class StringGrid;
}

class TPrintFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TPrintFrm(QWidget* parent = nullptr);
    ~TPrintFrm() override;

    // Slots 1 to 30; slot 0 is unused.
    std::array<QString, 31> HeaderNames, HeaderValues;
    std::array<QString, 31> VarNames, VarValues;
    plat::StringGrid* ExportGrid = nullptr;
    TQelReportEngine QELReport1{QStringLiteral("QELReport1")};
    // Where printing goes when no printer is installed; asked for when empty.
    QString PdfFileName;

    QPushButton* XBtnPrint = nullptr;   // "开始打印(F5)"
    QPushButton* XBtnPreview = nullptr; // "打印预览(F6)"
    QPushButton* XBtnDesign = nullptr;  // "打印设计(F7)"
    QPushButton* XBtnExport = nullptr;  // "导出数据(F8)"
    QPushButton* XBtnExit = nullptr;    // "退    出(ESC)"

    bool ConnectTemplateStore();
    // The first row of the key by orderid becomes current: true. None: a row
    // holding only the key is inserted, false.
    bool OpenReports(const QString& key);
    // The grid's rows as the body's records. A grid's total row
    // (StringGrid::hasTotalRow) is no record: its figures print on the
    // template's total row.
    void LoadBodyFromGrid(plat::StringGrid* grid);
    void LoadPartnerInfo(const QString& kind, const QString& code);
    // Variables and datasets, as the window does when shown. Public so tests
    // can drive the window without a loop.
    void FormShow();
    void PrintClick();
    void PreviewClick();
    void DesignClick();
    void ExportClick();
    // Frees the datasets, clears the header slots, disconnects the store.
    void FormClose();

    rpt::QelMemDataSet* HeaderData() const { return master_.get(); }
    rpt::QelMemDataSet* BodyData() const { return detail_.get(); }
    rpt::QelMemDataSet* PartnerData() const { return btype_.get(); }
    // The current template row.
    qint64 TemplateId() const { return rowId_; }
    QString TemplateName() const { return rptName_; }

protected:
    void done(int r) override;

private:
    // Before print, preview and design: the current row's template.
    void loadTemplate();

    plat::Database adocon_;
    qint64 rowId_ = 0;
    QString rptName_;
    QByteArray rptDoc_; // null for a row without a template
    std::unique_ptr<rpt::QelMemDataSet> master_, detail_, btype_;
    QList<int> bodyWidths_;
    QStringList bodyRight_; // fields of right-aligned (number) columns
    QStringList bodyTotals_; // the grid's total row, one per field; empty without one
};

// The calling order every opener keeps: the key looked up (a new key prints
// nothing this time unless the request asks otherwise), the pairs, the grid
// and the partner card handed over, the window shown modally.
void RunPrintFrm(QWidget* owner, const PrintRequest& request);

// The spreadsheet export that query windows reach through the registry:
// .xls, or HTML to a name ending in ".html" or ".htm"; a grid too wide for
// .xls is refused with the advice (empty result).
QString ExportGridSourceToXls(const ExportGridSource& grid, const QString& fileName);
