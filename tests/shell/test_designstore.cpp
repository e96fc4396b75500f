// A template designed from the print front end's empty document on a new
// key, saved with the designer's save button into the key's row.

#include "../support/fixture.h"
#include "../support/scopedui.h"
#include "common/printrequest.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "report/model/qelreportparser.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Opens the print window on a new key, goes on to the designer with F7, edits there with mouse and
// key events, and reads the result back from the database. Both windows run inside RunPrintFrm, so
// their handlers are registered before that call and pass the row and cell counts out through
// captured locals. The checks after it load the stored blob into a fresh TQelReport, independent
// of the designer's own.
class DesignStore : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
    }
    void TearDown() override
    {
        // Released before the base fixture is torn down, the reverse of SetUp; the optional lets
        // the fixture choose both moments.
        ui.reset();
        ProgramFixture::TearDown();
    }
    std::optional<ScopedUiOf<TQelDesignerUi>> ui;
};

TEST_F(DesignStore, TheSaveButtonWritesTheNewKeysRow)
{
    PrintRequest req;
    req.key = u"WalkTemplate"_s;
    req.showOnNewKey = true;
    hooks.onWindow(u"TPrintFrm"_s, [](QDialog* d) {
        d->show();
        QTest::keyClick(d, Qt::Key_F7);
        return int(QDialog::Accepted);
    });
    int rows = 0, cells = 0;
    hooks.onWindow(u"TQelDesignForm"_s, [&](QDialog* d) {
        auto* form = static_cast<TQelDesignForm*>(d);
        d->show();
        TQelReport& page = *form->Report;
        rows = int(page.Rows.size());
        cells = rows ? int(page.Rows[0]->Cells.size()) : 0;
        // at(7) below needs eight cells. With fewer the handler leaves at once, and the count
        // checks after RunPrintFrm report it instead of an index past the end.
        if (cells < 8) return int(QDialog::Rejected);
        TQelWorkSpace& ws = *form->WorkSpace;
        const auto at = [&](int c) { return ws.ToControl(page.Rows[0]->Cells[c]->CellRect).center(); };
        // The first row by a drag across it, merged into one cell.
        QTest::mousePress(&ws, Qt::LeftButton, {}, at(0));
        // Built by hand so that the move carries the left button as held down and no button of its
        // own, which is how Qt reports a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at(7)), ws.mapToGlobal(QPointF(at(7))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&ws, &move);
        QTest::mouseRelease(&ws, Qt::LeftButton, {}, at(7));
        QTest::mouseClick(form->FormatBar->widgetForAction(form->MergeBtn), Qt::LeftButton);
        QTest::mouseClick(form->CellTextBox, Qt::LeftButton);
        QInputMethodEvent ime; // typed through the input method
        ime.setCommitString(u"商品清单"_s);
        QApplication::sendEvent(form->CellTextBox, &ime);
        QTest::keyClick(form->CellTextBox, Qt::Key_Return);
        QTest::mouseClick(form->EditBar->widgetForAction(form->SaveBtn), Qt::LeftButton);
        EXPECT_FALSE(form->GetModified());
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
    });
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{u"TPrintFrm"_s, u"TQelDesignForm"_s}));
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(cells, 8);

    plat::Database rpt;
    ASSERT_TRUE(rpt.open(path(u"data/rpt.mdb"_s)));
    const QVariant doc = rpt.scalar(u"select RptDoc from printdbf where FormClass = ?"_s, {req.key});
    TQelReport saved;
    ASSERT_TRUE(saved.LoadFromBlob(doc.toByteArray()));
    // Fatal, because the lines below index rows 0 and 1. Row 0 is down to one cell while row 1
    // keeps eight, so the merge stayed within the dragged row.
    ASSERT_EQ(saved.Rows.size(), 6);
    ASSERT_EQ(saved.Rows[0]->Cells.size(), 1);
    EXPECT_EQ(saved.Rows[1]->Cells.size(), 8);
    EXPECT_EQ(saved.Rows[0]->Cells[0]->GetText(), u"商品清单"_s);
}

} // namespace
