// The style chooser "报表样式设置" with the five settings dialogs and the
// range picker "选择单元格", driven with the mouse and the keyboard.
#include "../report/pagefixture.h"
#include "designer/qeleditoptions.h"
#include "designer/qelpickers.h"
#include "designer/qelstyleeditors.h"
#include "report/common/qelerror.h"
#include "report/data/datalist.h"
#include "report/data/dataset.h"
#include "report/output/qellistedit.h"
#include "report/output/qelreportctrl.h"
#include "report/model/qelstream.h"
#include "report/styles/qelstyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The current designer, to see the page marked modified.
class MarkDesigner : public TQelDesigner {
public:
    // Left empty because the tests look at nothing but the modified flag.
    void SetReport(TQelReport*) override { }
    void ShowModal() override { }
    void SetModified(bool value) override { modified = value; }
    bool modified = false;
};

class StyleEditors : public PageFixture {
protected:
    void SetUp() override
    {
        // The base class sets up first. The style classes are then cleared before they are
        // registered, so that the registry holds the same five in the same order whichever tests
        // ran before.
        PageFixture::SetUp();
        QelClearStyleClasses();
        QelRegisterStyles();
        QelRegisterStyleEditors();
        buildGrid(page, 10, 10, 60);
        page.PageName = u"销售单"_s;
        // Each field has a name and a caption. The dialogs list the captions, so the tests below
        // expect 编号 and 名称, not code and name.
        goods.addField(u"code"_s, u"编号"_s);
        goods.addField(u"name"_s, u"名称"_s);
        people.addField(u"id"_s, u"工号"_s);
        page.DataList().AddDataSet(u"goods"_s, &goods);
        page.DataList().AddDataSet(u"people"_s, &people);
    }

    // The chooser shown on the page.
    std::unique_ptr<TDglStylerManager> open()
    {
        // Shown with show(), not exec(), so the test goes on at once and can click in the dialog.
        // The page is loaded before that, and the caller owns the dialog.
        auto dlg = std::make_unique<TDglStylerManager>();
        dlg->LoadReport(&page);
        dlg->show();
        return dlg;
    }
    static void choose(TDglStylerManager& dlg, int row)
    {
        // The row counts from 0. The click usually puts another object into dlg.Editor, so callers
        // fetch and cast it again afterwards. The point is taken in the viewport because item
        // rectangles are relative to it.
        QListWidget* list = dlg.ClassListBox;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // Replaces the field's text by typing.
    static void type(QLineEdit* edit, const QString& text)
    {
        // Real key presses, because setText would not emit textEdited as typing does. selectAll
        // makes the first key replace the old text.
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Clicks a check box or radio button on its box.
    static void tick(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // Looks a widget up by object name and type. EXPECT is used since ASSERT can only stand in
    // functions that return void.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QString text(QWidget* w, const char* name) { return child<QLineEdit>(w, name)->text(); }
    static bool ticked(QWidget* w, const char* name) { return child<QCheckBox>(w, name)->isChecked(); }
    static void pickIn(QComboBox* combo, const QString& item)
    {
        // Walks to the item with the arrow keys, as a user would, instead of setting the index.
        // The loop takes at most count() steps, so a box that does not react to keys ends in the
        // failed check below rather than in an endless loop.
        combo->setFocus();
        const int target = combo->findText(item);
        ASSERT_GE(target, 0) << qPrintable(item);
        for (int n = combo->count(); n > 0 && combo->currentIndex() != target; --n)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(combo->currentIndex(), target) << qPrintable(item);
    }
    // A cell of the picker's page, in the control's pixels.
    static QPoint cellPoint(TQELEdSelectForm* picker, int row, int cell)
    {
        // Row and cell count from 0, while the picker writes them from 1. CellRect is in the
        // page's units, which ToControl converts to the pixels that mouse events need.
        TQelReportCtrl* ctrl = picker->FReportCtrl;
        return ctrl->ToControl(ctrl->Page()->Rows.at(row)->Cells.at(cell)->CellRect).center();
    }

    // The data sets are declared before the page, whose data list holds pointers to them. Members
    // are destroyed in reverse order, so the page goes first.
    rpt::QelMemDataSet goods{u"goods"_s};
    rpt::QelMemDataSet people{u"people"_s};
    TQelReport page;
};

TEST_F(StyleEditors, RegistryInChooserOrderWithCaptions)
{
    TQELStylerManager& m = QelStylerManager();
    // ASSERT, since the loop below indexes five entries.
    ASSERT_EQ(m.Count(), 5);
    // The position in this list is the row that choose() takes: 0 list, 1 label, 2 group, 3 cross,
    // 4 master and detail.
    const QStringList names{u"清单报表"_s, u"标签报表"_s, u"分组报表"_s, u"交叉报表"_s, u"主细报表"_s};
    const TQelClass* classes[] = {&TQELStylerList::StaticClass(), &TQELStyleLabel::StaticClass(),
                                  &TQELStyleGroup::StaticClass(), &TQELStyleCross::StaticClass(),
                                  &TQELStylerMD::StaticClass()};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m.Items(i).StylerName, names.at(i));
        EXPECT_EQ(m.Items(i).StyleClass, classes[i]);
        EXPECT_TRUE(m.Items(i).EditOr);
    }
    // FindByName returns a pointer to the manager's own entry, or null for an unknown name;
    // ItemByName throws instead.
    EXPECT_EQ(m.FindByName(u"分组报表"_s), &m.Items(2));
    EXPECT_EQ(m.FindByName(u"none"_s), nullptr);
    EXPECT_THROW(m.ItemByName(u"none"_s), EQelError);
    // Going from the class name to its id and back must end at the very same class object, hence
    // the comparison of addresses.
    EXPECT_EQ(&StyleClassOfId(StyleClassId("TQELStyleCross")), &TQELStyleCross::StaticClass());

    auto dlg = open();
    ASSERT_EQ(dlg->ClassListBox->count(), 5);
    EXPECT_EQ(dlg->ClassListBox->item(4)->text(), u"主细报表"_s);
    EXPECT_EQ(dlg->CurIndex, 1); // a new page has the label style
    EXPECT_EQ(dlg->ClassListBox->currentRow(), 1);
    EXPECT_TRUE(qobject_cast<TDlgQELStyleLabelEd*>(dlg->Editor));
    // The editor's panel is moved into the chooser. That is why other tests search for the widgets
    // below PanelSet and not below the editor.
    EXPECT_EQ(dlg->Editor->PanelSet->parentWidget(), dlg->PanelStyle);
}

TEST_F(StyleEditors, ListToGroupAndBackKeepsTheListSettingsAndOkKeepsTheStyle)
{
    // The page holds the style; this pointer is kept to check later that OK filled the same object
    // instead of replacing it.
    auto* own = new TQELStylerList;
    page.SetStyle(own);
    auto dlg = open();
    auto* list = qobject_cast<TDlgQELStyleListEd*>(dlg->Editor);
    ASSERT_TRUE(list);
    // In the list dialog the bands are 0 report head, 1 page head, 2 detail, 3 page foot and 4
    // report foot.
    type(list->Bands[1].Edit, u"3"_s);
    EXPECT_TRUE(list->Bands[1].Check->isChecked()); // typing ticks the band
    type(list->Bands[2].Edit, u"5"_s);
    pickIn(list->DataListDt, u"people"_s);

    choose(*dlg, 2);
    auto* group = qobject_cast<TDlgQELStyleGroupEd*>(dlg->Editor);
    ASSERT_TRUE(group);
    // The 3 typed in the list dialog is not carried over. Each style class keeps working settings
    // of its own while the chooser is open, which is why the list finds its 3 and 5 again below.
    EXPECT_EQ(group->Bands[1].Edit->text(), u"0"_s);
    choose(*dlg, 0);
    list = qobject_cast<TDlgQELStyleListEd*>(dlg->Editor);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Bands[1].Edit->text(), u"3"_s);
    EXPECT_TRUE(list->Bands[1].Check->isChecked());
    EXPECT_EQ(list->Bands[2].Edit->text(), u"5"_s);
    EXPECT_EQ(list->DataListDt->currentText(), u"people"_s);

    MarkDesigner designer;
    {
        // The designer is the current one only inside this block, so the click on OK has to happen
        // here for the page to be marked modified.
        TQelDesignerOpen open(designer);
        QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    }
    EXPECT_TRUE(designer.modified);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(page.Style.get(), own); // the same object took the settings
    // Fields show rows from 1 and the style stores them from 0: 3 becomes 2 and 5 becomes 4. A
    // band that is not ticked is stored as -1, as the report head shows.
    EXPECT_EQ(own->PageHeadStart, 2);
    EXPECT_EQ(own->RptDtStart, 4);
    EXPECT_EQ(own->RptHeadStart, -1);
    EXPECT_EQ(own->DetailDataSet, u"people"_s);
    // Only the two ticked bands exist, ordered by row, so the first one starts at the page's row
    // with index 2.
    ASSERT_EQ(own->Bands.size(), 2u); // bands rebuilt
    EXPECT_EQ(own->Bands.at(0).Line, page.Rows.at(2));
    for (int i = 0; i < QelStylerManager().Count(); ++i)
        EXPECT_FALSE(QelStylerManager().Items(i).Styler) << i; // working styles freed
}

TEST_F(StyleEditors, OkWithAnotherClassReplacesTheStyleAndCancelKeepsThePage)
{
    auto* own = new TQELStylerList;
    own->RptDtStart = 1;
    page.SetStyle(own);
    // Taken after the style is set, so the record has the state that Cancel must preserve.
    const QByteArray before = pageRecord(page);
    {
        // The block destroys the first dialog before a second one opens on the same page.
        auto dlg = open();
        choose(*dlg, 3);
        type(dlg->Editor->PanelSet->findChild<QLineEdit*>(u"RptDtEd"_s), u"4"_s);
        QTest::mouseClick(dlg->CancelCmd, Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
    }
    // Both checks are needed: the pointer shows that the style was not swapped, the record that
    // its content was not altered.
    EXPECT_EQ(page.Style.get(), own);
    EXPECT_EQ(pageRecord(page), before);

    auto dlg = open();
    choose(*dlg, 3);
    auto* cross = qobject_cast<TDlgQELStyleCrossEd*>(dlg->Editor);
    ASSERT_TRUE(cross);
    type(cross->Bands[2].Edit, u"4"_s);
    pickIn(cross->DataListCol, u"goods"_s);
    pickIn(cross->DataListRow, u"people"_s);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    // The page now has a style of another class, so the test reads the new object and no longer
    // touches own.
    auto* now = dynamic_cast<TQELStyleCross*>(page.Style.get());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->RptDtStart, 3);
    EXPECT_EQ(now->ColDataSet, u"goods"_s);
    EXPECT_EQ(now->RowDataSet, u"people"_s);
    // The new style must be tied to the page as the old one was.
    EXPECT_EQ(now->Report, &page);
}

TEST_F(StyleEditors, TypingAStartRowTicksTheBandOfThatRow)
{
    page.SetStyle(new TQELStyleGroup);
    auto dlg = open();
    auto* g = qobject_cast<TDlgQELStyleGroupEd*>(dlg->Editor);
    ASSERT_TRUE(g);
    // The box follows the typed value: a row from 1 up ticks it, while 0, which stands for no row,
    // and text that is not a number leave it clear. The cases run in one dialog, so ticks from
    // earlier rows remain.
    struct Case {
        QLineEdit* edit;
        QString typed;
        QCheckBox* box;
        bool ticked;
    } cases[] = {
        {g->Bands[4].Edit, u"4"_s, g->Bands[4].Check, true},
        {g->Bands[5].Edit, u"0"_s, g->Bands[5].Check, false},
        {g->Bands[1].Edit, u"x"_s, g->Bands[1].Check, false},
    };
    for (const Case& c : cases) {
        // A fresh group style has no start rows, so the box is clear before typing; without this
        // check a tick could have been there from the start.
        EXPECT_FALSE(c.box->isChecked());
        type(c.edit, c.typed);
        EXPECT_EQ(c.box->isChecked(), c.ticked) << qPrintable(c.typed);
    }
    // only the box of that row
    EXPECT_FALSE(g->Bands[2].Check->isChecked());
    EXPECT_FALSE(g->Bands[3].Check->isChecked());
}

TEST_F(StyleEditors, ListDialogLoadsAndApplies)
{
    // The start rows differ from each other, so two mixed-up fields would show. PageFootStart is
    // left unset to cover a band that is absent.
    auto* s = new TQELStylerList;
    s->RptHeadStart = 0;
    s->PageHeadStart = 1;
    s->RptDtStart = 3;
    s->RptFootStart = 5;
    s->DetailDataSet = u"goods"_s;
    s->AutoFillEmpty = true;
    s->DisableFootAtLast = 1;
    s->DtCount = 12;
    page.SetStyle(s);
    auto dlg = open();
    QWidget* d = dlg->Editor->PanelSet;
    EXPECT_EQ(dlg->Editor->windowTitle(), u"清单式报表"_s);
    EXPECT_EQ(child<QComboBox>(d, "DataListDt")->currentText(), u"goods"_s);
    // The two data sets that SetUp gave to the page.
    EXPECT_EQ(child<QComboBox>(d, "DataListDt")->count(), 2);
    // The shown number is the start row plus 1, and an unset start of -1 therefore appears as 0
    // with its box clear.
    const struct {
        const char *box, *edit;
        bool ticked;
        const char* shown;
    } bands[] = {{"RptHeadCBX", "RptHeadEd", true, "1"},
                 {"PageHeadCBX", "PageHeadEd", true, "2"},
                 {"RptDtCBX", "RptDtEd", true, "4"},
                 {"PageFootCBX", "PageFootEd", false, "0"},
                 {"RptFootCBX", "RptFootEd", true, "6"}};
    for (const auto& b : bands) {
        EXPECT_EQ(ticked(d, b.box), b.ticked) << b.box;
        EXPECT_EQ(text(d, b.edit), QString::fromLatin1(b.shown)) << b.edit;
    }
    EXPECT_TRUE(child<QLineEdit>(d, "RptHeadEd")->isReadOnly());
    EXPECT_TRUE(ticked(d, "AutoFillEmptyCbx"));
    EXPECT_TRUE(ticked(d, "DisableFootAtLastCBX"));
    EXPECT_EQ(text(d, "DtCountEd"), u"12"_s);

    // The box was ticked by loading, so this click clears it and OK must store -1 for the report
    // foot.
    tick(child<QCheckBox>(d, "RptFootCBX"));
    // Typing also ticks the page foot, which loaded as absent; without the tick the 5 would not
    // become start row 4.
    type(child<QLineEdit>(d, "PageFootEd"), u"5"_s);
    tick(child<QCheckBox>(d, "DisableFootAtLastCBX"));
    QTest::mouseClick(child<TQelUpDown>(d, "DtCountUD")->UpBtn, Qt::LeftButton);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    // The bands that were not touched pass through plus 1 on loading and minus 1 on applying, and
    // must come out unchanged.
    EXPECT_EQ(s->RptHeadStart, 0);
    EXPECT_EQ(s->PageHeadStart, 1);
    EXPECT_EQ(s->RptDtStart, 3);
    EXPECT_EQ(s->PageFootStart, 4);
    EXPECT_EQ(s->RptFootStart, -1);
    EXPECT_TRUE(s->AutoFillEmpty);
    EXPECT_EQ(s->DisableFootAtLast, 0);
    // One click on the up button raised 12 to 13.
    EXPECT_EQ(s->DtCount, 13);
}

TEST_F(StyleEditors, MasterDetailDialogLoadsAndApplies)
{
    // Two absent bands, page head and report foot, are left unset, so both kinds are checked on
    // loading.
    auto* s = new TQELStylerMD;
    s->RptHeadStart = 0;
    s->RptMasterStart = 1;
    s->RptDetailStart = 2;
    s->DetailFootStart = 3;
    s->PageFootStart = 4;
    s->MasterDataSet = u"people"_s;
    s->DetailDataSet = u"goods"_s;
    // Key fields are stored by caption: 工号 belongs to people and 名称 to goods.
    s->MasterKeyField = u"工号"_s;
    s->DetailKeyField = u"名称"_s;
    page.SetStyle(s);
    auto dlg = open();
    auto* md = qobject_cast<TDlgQELStyleMdEd*>(dlg->Editor);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->Pages->tabText(0), u"Band设置"_s);
    EXPECT_EQ(md->Pages->tabText(1), u"数据设置"_s);
    // In this dialog band 2 is the master, 4 the detail foot and 6 the report foot, so an index
    // means something else than in the list dialog.
    EXPECT_EQ(md->Bands[2].Edit->text(), u"2"_s);
    EXPECT_EQ(md->Bands[1].Edit->text(), u"0"_s);
    EXPECT_FALSE(md->Bands[1].Check->isChecked());
    EXPECT_EQ(md->Bands[6].Edit->text(), u"0"_s);
    EXPECT_EQ(md->DataListMaster->currentText(), u"people"_s);
    EXPECT_EQ(md->DataListDt->currentText(), u"goods"_s);
    // The key box offers the fields of the chosen master data set, and people has just one.
    EXPECT_EQ(md->MasterKeyComb->count(), 1);
    EXPECT_EQ(md->MasterKeyComb->currentText(), u"工号"_s);
    EXPECT_EQ(md->DetailKeyComb->currentText(), u"名称"_s);

    // The data set boxes are on the second tab, so it is brought to the front before the keys are
    // sent, and the first tab again before the bands are clicked.
    QTest::mouseClick(md->Pages->tabBar(), Qt::LeftButton, {}, md->Pages->tabBar()->tabRect(1).center());
    pickIn(md->DataListDt, u"people"_s); // refills the detail keys
    // The old choice 名称 is not a field of people. The one entry left becomes current by itself,
    // and OK stores it although the test never picks it.
    EXPECT_EQ(md->DetailKeyComb->count(), 1);
    EXPECT_EQ(md->DetailKeyComb->itemText(0), u"工号"_s);
    QTest::mouseClick(md->Pages->tabBar(), Qt::LeftButton, {}, md->Pages->tabBar()->tabRect(0).center());
    tick(md->Bands[4].Check);
    type(md->Bands[6].Edit, u"9"_s);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    EXPECT_EQ(s->DetailDataSet, u"people"_s);
    EXPECT_EQ(s->DetailKeyField, u"工号"_s);
    EXPECT_EQ(s->MasterKeyField, u"工号"_s);
    // The click cleared a box that loading had ticked, so the start row 3 is gone.
    EXPECT_EQ(s->DetailFootStart, -1);
    // The 9 typed for the report foot is stored as 8.
    EXPECT_EQ(s->RptFootStart, 8);
    EXPECT_EQ(s->RptMasterStart, 1);
    EXPECT_EQ(s->PageHeadStart, -1);
}

TEST_F(StyleEditors, CrossDialogLoadsAndApplies)
{
    auto* s = new TQELStyleCross;
    s->RptHeadStart = 0;
    s->RptDtStart = 2;
    s->ColDataSet = u"goods"_s;
    s->RowDataSet = u"people"_s;
    // The area is text of the form row:cell,row:cell, counted from 1, and the dialog shows it as
    // it is stored.
    s->CrossArea = u"2:2,3:4"_s;
    page.SetStyle(s);
    auto dlg = open();
    auto* c = qobject_cast<TDlgQELStyleCrossEd*>(dlg->Editor);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->DataListCol->currentText(), u"goods"_s);
    EXPECT_EQ(c->DataListRow->currentText(), u"people"_s);
    EXPECT_EQ(c->CrossAreaEd->text(), u"2:2,3:4"_s);
    EXPECT_EQ(c->Bands[2].Edit->text(), u"3"_s);
    EXPECT_EQ(c->Bands[1].Edit->text(), u"0"_s);
    type(c->CrossAreaEd, u"3:1,4:3"_s);
    tick(c->Bands[0].Check);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    EXPECT_EQ(s->CrossArea, u"3:1,4:3"_s);
    // The rectangle counts from 0 and puts cells before rows: 3:1 gives left 0 and top 2, 4:3
    // gives right 2 and bottom 3. The far corner is part of the area.
    EXPECT_EQ(s->GetCrossRect(), (TQelRect{0, 2, 2, 3}));
    EXPECT_EQ(s->RptHeadStart, -1);
    EXPECT_EQ(s->RptDtStart, 2);
}

TEST_F(StyleEditors, GroupDialogLoadsAndApplies)
{
    auto* s = new TQELStyleGroup;
    s->RptHeadStart = 0;
    s->GroupHeadStart = 1;
    s->RptDtStart = 2;
    s->GroupFootStart = 3;
    s->DetailDataSet = u"goods"_s;
    // Both a field and an expression are set, with GroupByExpr choosing between them, so the
    // dialog has to load the one not in use as well.
    s->GroupField = u"名称"_s;
    s->GroupExpr = u"goods.code"_s;
    s->GroupByExpr = 1;
    s->GroupHeadOnNewPage = 1;
    page.SetStyle(s);
    auto dlg = open();
    auto* g = qobject_cast<TDlgQELStyleGroupEd*>(dlg->Editor);
    ASSERT_TRUE(g);
    // RB2 stands for grouping by expression, and only the inputs that belong to the chosen button
    // are enabled.
    EXPECT_TRUE(g->RB2->isChecked());
    EXPECT_TRUE(g->GroupExprMemo->isEnabled());
    EXPECT_FALSE(g->GroupFieldComb->isEnabled());
    EXPECT_EQ(g->GroupExprMemo->toPlainText(), u"goods.code"_s);
    EXPECT_EQ(g->GroupFieldComb->count(), 2);
    EXPECT_EQ(g->GroupFieldComb->currentText(), u"名称"_s);
    EXPECT_TRUE(g->GroupHeadOnNewPageCbx->isChecked());
    EXPECT_FALSE(g->GroupStartNewPageCBX->isChecked());
    // Band 4 is the group foot, start row 3 shown as 4; band 5 is the page foot, which is not set.
    EXPECT_EQ(g->Bands[4].Edit->text(), u"4"_s);
    EXPECT_EQ(g->Bands[5].Edit->text(), u"0"_s);

    tick(g->RB1);
    EXPECT_TRUE(g->GroupFieldComb->isEnabled());
    EXPECT_FALSE(g->BGetExpr->isEnabled());
    pickIn(g->GroupFieldComb, u"编号"_s);
    tick(g->GroupStartNewPageCBX);
    type(g->Bands[5].Edit, u"6"_s);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    EXPECT_EQ(s->GroupByExpr, 0);
    EXPECT_EQ(s->GroupField, u"编号"_s);
    // Switching to the field does not erase the expression: the disabled memo is still written
    // back.
    EXPECT_EQ(s->GroupExpr, u"goods.code"_s);
    EXPECT_EQ(s->GroupStartNewPage, 1);
    EXPECT_EQ(s->GroupHeadOnNewPage, 1);
    EXPECT_EQ(s->PageFootStart, 5);
    EXPECT_EQ(s->GroupFootStart, 3);
    EXPECT_EQ(s->PageHeadStart, -1);
}

TEST_F(StyleEditors, LabelDialogGivesTheLabelStyle)
{
    // Starts from another class, because a new page already has the label style and the change
    // would not show.
    page.SetStyle(new TQELStylerList);
    auto dlg = open();
    choose(*dlg, 1);
    ASSERT_TRUE(qobject_cast<TDlgQELStyleLabelEd*>(dlg->Editor));
    EXPECT_TRUE(dlg->Editor->PanelSet->findChild<QLabel*>()->text().startsWith(u"本样式可以打印一个固定格式"_s));
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    // Comparing the class objects demands exactly this class, where a cast would also accept one
    // derived from it.
    EXPECT_EQ(&page.Style->ClassType(), &TQELStyleLabel::StaticClass());
}

TEST_F(StyleEditors, StartRowPickedByClickingACell)
{
    page.SetStyle(new TQELStylerList);
    const QByteArray before = pageRecord(page);
    auto dlg = open();
    auto* list = qobject_cast<TDlgQELStyleListEd*>(dlg->Editor);
    ASSERT_TRUE(list);
    // Counts the runs of the hook. If the picker never opened, none of the checks inside the hook
    // would run and they could not fail.
    int calls = 0;
    // The hook receives the picker while the click on the field's button is still being handled.
    // It shows the dialog, operates it and returns its result to the code that opened it.
    hooks.onWindow(u"TQELEdSelectForm"_s, [&](QDialog* d) {
        ++calls;
        auto* picker = static_cast<TQELEdSelectForm*>(d);
        d->show();
        EXPECT_EQ(picker->windowTitle(), u"请选择:页尾开始行"_s);
        EXPECT_EQ(picker->Panels[0]->text(), u"报表名称:销售单"_s);
        EXPECT_EQ(picker->Panels[1]->text(), u"选择对象:页尾开始行"_s);
        EXPECT_EQ(picker->LabHint->text(), u"选择页尾开始行:"_s);
        // OK without a pick stays open
        QTest::mouseClick(picker->OkBtn, Qt::LeftButton);
        EXPECT_TRUE(hooks.shown(u"请在单元格上单击或拖动进行选取!"_s));
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(picker->FReportCtrl, Qt::LeftButton, {}, cellPoint(picker, 6, 2));
        // Row 6 and cell 2 counted from 0 read 7:3 here.
        EXPECT_EQ(picker->Ed1->text(), u"7:3"_s);
        EXPECT_EQ(picker->Panels[2]->text(), u"选择区域:7:3"_s);
        // editing the copy is refused: no editor opens, the text stays
        QTest::mouseDClick(picker->FReportCtrl, Qt::LeftButton, {}, cellPoint(picker, 6, 2));
        QTest::keyClick(picker->FReportCtrl, Qt::Key_Return);
        EXPECT_FALSE(picker->FReportCtrl->Editor());
        // The grid's cells hold their own row and cell as text, so any edit would show.
        EXPECT_EQ(picker->FReportCtrl->Page()->Rows.at(6)->Cells.at(2)->GetText(), u"6,2"_s);
        QTest::mouseClick(picker->OkBtn, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(list->Bands[3].Edit->Button(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // Only the row of 7:3 goes into the field, and the band is ticked just as if the 7 had been
    // typed.
    EXPECT_EQ(list->Bands[3].Edit->text(), u"7"_s);
    EXPECT_TRUE(list->Bands[3].Check->isChecked());

    // Cancel leaves the field as it was
    hooks.onWindow(u"TQELEdSelectForm"_s, [&](QDialog* d) {
        auto* picker = static_cast<TQELEdSelectForm*>(d);
        d->show();
        // This pick would give row 2, so the 7 still in the field afterwards shows that Cancel
        // discarded it.
        QTest::mouseClick(picker->FReportCtrl, Qt::LeftButton, {}, cellPoint(picker, 1, 1));
        QTest::mouseClick(picker->CancelBtn, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(list->Bands[3].Edit->Button(), Qt::LeftButton);
    EXPECT_EQ(list->Bands[3].Edit->text(), u"7"_s);
    // the read-only report header field picks nothing
    QTest::mouseClick(list->Bands[0].Edit->Button(), Qt::LeftButton);
    // One entry for each of the two pickers above; the click on the report header's button added
    // none.
    EXPECT_EQ(hooks.modalsShown.size(), 2u);
    // The picker selects in a copy, and the chooser has not been confirmed, so the page must be
    // the same byte for byte.
    EXPECT_EQ(pageRecord(page), before);
}

TEST_F(StyleEditors, CrossAreaPickedByDragging)
{
    page.SetStyle(new TQELStyleCross);
    const QByteArray before = pageRecord(page);
    auto dlg = open();
    auto* cross = qobject_cast<TDlgQELStyleCrossEd*>(dlg->Editor);
    ASSERT_TRUE(cross);
    hooks.onWindow(u"TQELEdSelectForm"_s, [&](QDialog* d) {
        auto* picker = static_cast<TQELEdSelectForm*>(d);
        d->show();
        EXPECT_EQ(picker->Mode, 2);
        QWidget* ctrl = picker->FReportCtrl;
        // Dragging from row 2, cell 4 to row 4, cell 7 covers 3 rows of 4 cells, thus 12. Counted
        // from 1 the corners read 3:5 and 5:8. The move in between makes the selection grow in
        // steps.
        QTest::mousePress(ctrl, Qt::LeftButton, {}, cellPoint(picker, 2, 4));
        QTest::mouseMove(ctrl, cellPoint(picker, 3, 6));
        QTest::mouseMove(ctrl, cellPoint(picker, 4, 7));
        QTest::mouseRelease(ctrl, Qt::LeftButton, {}, cellPoint(picker, 4, 7));
        EXPECT_EQ(picker->FReportCtrl->Selection.size(), 12);
        EXPECT_EQ(picker->Ed1->text(), u"3:5,5:8"_s);
        QTest::mouseClick(picker->OkBtn, Qt::LeftButton);
        return d->result();
    });
    cross->CrossAreaEd->clear();
    QTest::mouseClick(cross->CrossAreaEd->Button(), Qt::LeftButton);
    EXPECT_EQ(cross->CrossAreaEd->text(), u"3:5,5:8"_s);
    // Compared before OK is clicked, since picking alone must leave the page as it was and only OK
    // may change the style.
    EXPECT_EQ(pageRecord(page), before);
    QTest::mouseClick(dlg->OkCmd, Qt::LeftButton);
    // 3:5,5:8 comes back counted from 0 with cells first: left 4, top 2, right 7, bottom 4. The
    // cast to a reference throws if the style is of another class.
    EXPECT_EQ(dynamic_cast<TQELStyleCross&>(*page.Style).GetCrossRect(), (TQelRect{4, 2, 7, 4}));
}

// Screenshots of the chooser, the picker, the options and the colour popup
// into the folder named by CORVANE_STYLE_SHOTS.
TEST_F(StyleEditors, Screenshots)
{
    const QString dir = qEnvironmentVariable("CORVANE_STYLE_SHOTS");
    // An ordinary run skips this test; it only writes pictures and compares nothing.
    if (dir.isEmpty()) GTEST_SKIP() << "CORVANE_STYLE_SHOTS not set";
    QDir().mkpath(dir);
    auto* s = new TQELStylerList;
    s->RptHeadStart = 0;
    s->PageHeadStart = 1;
    s->RptDtStart = 3;
    s->PageFootStart = 5;
    s->DetailDataSet = u"goods"_s;
    page.SetStyle(s);
    auto dlg = open();
    // In the order of the chooser's rows, as the index serves for both.
    const char* names[] = {"list", "label", "group", "cross", "md"};
    for (int i = 0; i < 5; ++i) {
        choose(*dlg, i);
        // The panels differ in size, so the dialog is fitted anew after each switch, and pending
        // events are handled so that the layout is finished before the picture is taken.
        dlg->adjustSize();
        QCoreApplication::processEvents();
        dlg->grab().save(dir + u"/chooser-"_s + QString::fromLatin1(names[i]) + u".png"_s);
        if (i == 4) {
            auto* md = qobject_cast<TDlgQELStyleMdEd*>(dlg->Editor);
            md->Pages->setCurrentIndex(1);
            dlg->grab().save(dir + u"/chooser-md-data.png"_s);
        }
    }
    hooks.onWindow(u"TQELEdSelectForm"_s, [&](QDialog* d) {
        auto* picker = static_cast<TQELEdSelectForm*>(d);
        d->show();
        // The window state is cleared first so that the fixed size applies and the picture does
        // not depend on the screen.
        d->setWindowState(Qt::WindowNoState);
        d->setGeometry(0, 0, 1280, 800);
        QCoreApplication::processEvents();
        QWidget* ctrl = picker->FReportCtrl;
        QTest::mousePress(ctrl, Qt::LeftButton, {}, cellPoint(picker, 2, 4));
        QTest::mouseMove(ctrl, cellPoint(picker, 4, 7));
        QTest::mouseRelease(ctrl, Qt::LeftButton, {}, cellPoint(picker, 4, 7));
        QCoreApplication::processEvents();
        d->grab().save(dir + u"/picker.png"_s);
        // Rejected, whatever was selected, so the drag done for the picture does not reach the
        // field.
        return int(QDialog::Rejected);
    });
    // The cross style is chosen because its area field opens the picker for a range. The hook has
    // to be in place before this click.
    choose(*dlg, 3);
    QTest::mouseClick(qobject_cast<TDlgQELStyleCrossEd*>(dlg->Editor)->CrossAreaEd->Button(), Qt::LeftButton);

    TQelOptionsEditor options;
    options.show();
    options.adjustSize();
    options.grab().save(dir + u"/options.png"_s);

    QWidget form;
    form.resize(300, 200);
    // Button and panel are children of the form on the stack and are deleted along with it.
    auto* anchor = new QToolButton(&form);
    anchor->setGeometry(10, 10, 40, 20);
    auto* panel = new TQelPopupPanel(&form);
    panel->resize(150, 160);
    auto* box = new TQelColorBox(panel);
    box->move(3, 3);
    form.show();
    panel->Popup(anchor, 0);
    box->SetActiveIndex(20);
    QCoreApplication::processEvents();
    // The picture is taken of the window that OpenPopup returns, which has to happen before
    // CloseUp.
    panel->OpenPopup()->grab().save(dir + u"/colorpopup.png"_s);
    panel->CloseUp();
    // Delivers the events posted by closing while the form and its children still exist; they are
    // destroyed at the end of the test.
    QCoreApplication::sendPostedEvents();
}

} // namespace
