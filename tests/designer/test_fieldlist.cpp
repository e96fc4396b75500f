// "数据字段": datasets, their fields and the chosen field's text.
#include "../support/fixture.h"
#include "designer/qelfieldlist.h"
#include "platform/settings.h"
#include "report/common/qelsettings.h"
#include "report/data/datalist.h"
#include "report/data/dataset.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the tests a shown owner window and a list of two datasets that share a field name: goods
// has name and price, people has name alone. Because of the shared name, only the dataset part
// tells "goods.name" from "people.name".
class FieldListTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        plat::settings::setStoreFile(path(u"store.ini"_s));
        // LastDataset is static and outlives the forms, so a choice left by an earlier test would
        // otherwise decide which row is selected first.
        TQelInsFieldsForm::LastDataset().clear();
        goods.addField(u"name"_s, u"name"_s);
        goods.addField(u"price"_s, u"price"_s);
        people.addField(u"name"_s, u"name"_s);
        list.AddDataSet(u"goods"_s, &goods);
        list.AddDataSet(u"people"_s, &people);
        owner.show();
    }
    // The store file setting outlives the fixture object, so it is replaced here and does not go
    // on pointing at this test's file.
    void TearDown() override { plat::settings::setStoreFile(QString()); }

    // Picks a dataset and a field with the mouse and closes the window.
    QString pick(TQelInsFieldsForm* form, int dataset, int field)
    {
        // The dataset goes first because choosing it refills FieldsLB; the field index counts in
        // the refilled list.
        QTest::mouseClick(form->DatasetsLB->viewport(), Qt::LeftButton, {},
                          form->DatasetsLB->visualItemRect(form->DatasetsLB->item(dataset)).center());
        QTest::mouseClick(form->FieldsLB->viewport(), Qt::LeftButton, {},
                          form->FieldsLB->visualItemRect(form->FieldsLB->item(field)).center());
        form->close(); // freed later
        // Read before the next line, which delivers the deferred delete and destroys the form.
        // After pick the caller's pointer is dead.
        const QString text = form->CurrentFieldText;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }

    // Members die in reverse order, so the owner window and the list go before the datasets that
    // the list was given pointers to.
    rpt::QelMemDataSet goods{u"goods"_s};
    rpt::QelMemDataSet people{u"people"_s};
    rpt::TQelDataList list;
    QWidget owner;
};

TEST_F(FieldListTest, SameFieldNameInTwoDatasets)
{
    auto* form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    ASSERT_EQ(form->DatasetsLB->count(), 2);
    EXPECT_EQ(form->DatasetsLB->currentRow(), 0);
    EXPECT_EQ(form->FieldsLB->count(), 2);
    QTest::mouseClick(form->DatasetsLB->viewport(), Qt::LeftButton, {},
                      form->DatasetsLB->visualItemRect(form->DatasetsLB->item(0)).center());
    QTest::mouseClick(form->FieldsLB->viewport(), Qt::LeftButton, {},
                      form->FieldsLB->visualItemRect(form->FieldsLB->item(0)).center());
    // Hiding settles CurrentFieldText but keeps the form alive, so the same object can be shown
    // again for the second dataset.
    form->hide();
    EXPECT_EQ(form->CurrentFieldText, u"goods.name"_s);
    form->show();
    QTest::mouseClick(form->DatasetsLB->viewport(), Qt::LeftButton, {},
                      form->DatasetsLB->visualItemRect(form->DatasetsLB->item(1)).center());
    EXPECT_EQ(form->FieldsLB->count(), 1);
    QTest::mouseClick(form->FieldsLB->viewport(), Qt::LeftButton, {},
                      form->FieldsLB->visualItemRect(form->FieldsLB->item(0)).center());
    form->hide();
    EXPECT_EQ(form->CurrentFieldText, u"people.name"_s);
    delete form;
}

TEST_F(FieldListTest, ReopeningSelectsTheLastDataset)
{
    auto* form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    form->hide();
    // Nothing was clicked: hiding stores the row that showing had selected by itself.
    EXPECT_EQ(TQelInsFieldsForm::LastDataset(), u"goods"_s);
    QTest::mouseClick(form->DatasetsLB->viewport(), Qt::LeftButton, {},
                      form->DatasetsLB->visualItemRect(form->DatasetsLB->item(1)).center());
    form->show();
    // The click on "people" came while the form was hidden, and no hide followed to store it.
    // LastDataset still says "goods", so showing goes back to row 0.
    EXPECT_EQ(form->DatasetsLB->currentRow(), 0); // showing fills the lists again
    QTest::mouseClick(form->DatasetsLB->viewport(), Qt::LeftButton, {},
                      form->DatasetsLB->visualItemRect(form->DatasetsLB->item(1)).center());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TQelInsFieldsForm::LastDataset(), u"people"_s);

    form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    EXPECT_EQ(form->DatasetsLB->currentItem()->text(), u"people"_s);
    // One field means the field list follows the restored dataset, not the first one.
    EXPECT_EQ(form->FieldsLB->count(), 1);
    delete form;

    // the last dataset gone: the first is selected
    rpt::TQelDataList other;
    other.AddDataSet(u"goods"_s, &goods);
    form = new TQelInsFieldsForm(&owner, &other);
    form->show();
    EXPECT_EQ(form->DatasetsLB->currentRow(), 0);
    EXPECT_EQ(form->FieldsLB->count(), 2);
    // The local list ends with this test body while the owner lives on, so the form is deleted
    // before the list goes.
    delete form;
}

TEST_F(FieldListTest, NoDatasetsKeepsTheLastField)
{
    auto* form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    EXPECT_EQ(pick(form, 0, 1), u"goods.price"_s);
    rpt::TQelDataList empty;
    form = new TQelInsFieldsForm(&owner, &empty);
    // With no dataset there is nothing to build a text from, so hiding must leave this value as it
    // is.
    form->CurrentFieldText = u"goods.price"_s;
    form->show();
    EXPECT_EQ(form->DatasetsLB->count(), 0);
    EXPECT_EQ(form->FieldsLB->count(), 0);
    form->hide();
    EXPECT_EQ(form->CurrentFieldText, u"goods.price"_s);
    delete form;
}

TEST_F(FieldListTest, SplitterPositionKept)
{
    auto* form = new TQelInsFieldsForm(&owner, &list);
    form->resize(160, 300);
    form->show();
    EXPECT_EQ(form->DatasetsLB->height(), 120);
    const QPoint s = form->Splitter->rect().center();
    QTest::mousePress(form->Splitter, Qt::LeftButton, {}, s);
    QTest::mouseMove(form->Splitter, s + QPoint(0, 30));
    // The splitter has moved with the drag and positions are relative to it, so its own centre is
    // again the point under the mouse. The drag of 30 takes the list from 120 to 150.
    QTest::mouseRelease(form->Splitter, Qt::LeftButton, {}, form->Splitter->rect().center());
    EXPECT_EQ(form->DatasetsLB->height(), 150);
    EXPECT_EQ(form->Splitter->y(), 150);
    form->move(30, 40);
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing writes the position to the store; the second form below gets its 150 from there.
    EXPECT_EQ(QelRegValue(u"rsFormTQelInsFieldsForm"_s, u"SplitterPos"_s).toInt(), 150);

    form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    EXPECT_EQ(form->DatasetsLB->height(), 150);
    EXPECT_EQ(form->height(), 300);
    EXPECT_EQ(form->SavedHeight, 300);
    delete form;
}

TEST_F(FieldListTest, TitleDoubleClickRollsUpAndDown)
{
    auto* form = new TQelInsFieldsForm(&owner, &list);
    form->show();
    int rolls = 0;
    form->OnRollChanged = [&] { ++rolls; };
    ASSERT_EQ(form->SavedHeight, 300);
    // 20 pixels from the left keeps clear of the cross at the right end of the title.
    const QPoint title(20, TQelToolCaption::Height / 2);
    QTest::mouseDClick(form->Caption, Qt::LeftButton, {}, title);
    EXPECT_TRUE(form->IsRolledUp());
    EXPECT_EQ(form->height(), TQelToolCaption::Height);
    EXPECT_TRUE(form->DatasetsLB->isHidden());
    EXPECT_EQ(rolls, 1);
    QTest::mouseDClick(form->Caption, Qt::LeftButton, {}, title);
    EXPECT_EQ(form->height(), 300);
    EXPECT_FALSE(form->DatasetsLB->isHidden());
    // Rolling up and down must not lose the splitter position.
    EXPECT_EQ(form->DatasetsLB->height(), 120);
    EXPECT_EQ(rolls, 2);
    // 30 pixels or less count as rolled up; 31 rolls up
    for (const auto& [h, after] : {std::pair{30, 300}, std::pair{31, TQelToolCaption::Height}}) {
        form->resize(160, h);
        QTest::mouseDClick(form->Caption, Qt::LeftButton, {}, title);
        EXPECT_EQ(form->height(), after) << h;
    }
    // Two rolls from above and one for each of the two heights.
    EXPECT_EQ(rolls, 4);
    // the cross on the title closes the window
    QPointer<TQelInsFieldsForm> alive(form);
    // The last pass left the form rolled up, so it gets its full height back before the click on
    // the cross.
    form->resize(160, 300);
    QTest::mouseClick(form->Caption, Qt::LeftButton, {}, QPoint(form->width() - 8, 8));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The guarded pointer turns null when the form is destroyed, which shows that the cross frees
    // the window and does not just hide it.
    EXPECT_FALSE(alive);
}

} // namespace
