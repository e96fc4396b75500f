// A purchase bill window printed to PDF through the print front end with
// its delivered template. BILLPRINT_PDF_OUT keeps the file for a look.

#include "billfixture.h"
#include "common/printrequest.h"
#include "report/model/qelreportparser.h"
#include "../support/scopedui.h"
#include "report/output/qelui.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

namespace {

class BillPrint : public BillFixture { };

TEST_F(BillPrint, PurchaseBillWithItsDeliveredTemplate)
{
    InstallReportParser();
    QelRegisterStyles();
    ScopedUiOf<TQelWidgetsUi> ui;
    state->CurrentUserName = QStringLiteral("张会计");
    auto w = open("11");
    fillHead(w.get());
    addLine(w.get(), 1, "00001", "3", "2.5");
    addLine(w.get(), 2, "00002", "2", "4");

    QString pdf = qEnvironmentVariable("BILLPRINT_PDF_OUT");
    if (pdf.isEmpty()) pdf = path("bill.pdf");
    // A PDF left at this name by an earlier run would satisfy the exists check below even if
    // nothing was printed now.
    QFile::remove(pdf);
    // The hook plays the user in the modal print dialog: it sets the file name, prints and
    // accepts. It holds pdf by reference, so pdf must outlive the click below.
    hooks.onWindow("TPrintFrm", [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        f->PdfFileName = pdf;
        f->PrintClick();
        return int(QDialog::Accepted);
    });
    // The front end is set for this one click and then replaced by an empty one, so that it does
    // not stay behind for later tests.
    SetPrintFrontEnd(RunPrintFrm);
    w->BtnPrintClick();
    SetPrintFrontEnd({});
    for (const auto& m : hooks.messages)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdf));

    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // The wait has no time limit and is false when the program cannot start, so a machine without
    // pdftotext skips only the text checks; the PDF's existence is settled by then.
    if (!text.waitForFinished(-1) || text.exitCode() != 0) GTEST_SKIP() << "pdftotext not available";
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* s : {"进货单", "单据编号", "JH-2024-03-05-0001", "进货单位", "商品名称", "数量", "合计", "操作员",
                          "张会计", "应付款", "第1页/共1页"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(s))) << s << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(w->EdtBtype->text())) << out.toStdString();
    EXPECT_TRUE(out.contains(w->totalsum->text())) << out.toStdString();
}

} // namespace
