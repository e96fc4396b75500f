// The price picker's default price and the stock-by-warehouse dialog.
#include "../support/fixture.h"
#include "masterdata/priceselect.h"
#include "platform/stringgrid.h"

#include <QTest>

namespace {

class PriceSelect : public ProgramFixture {
protected:
    // Shows the picker over the prices 10, 20, 30, 40 and the lowest 5, as
    // the bill's price cell opens it.
    std::unique_ptr<TPriceSelectFrm> open(int defaultIndex)
    {
        // The index must be set before FormShow(), which turns it into the mark in column 3: 2
        // marks row 2 and 3 marks row 3, while 5 marks no row at all.
        MainFrm->DefaultPriceIndex = defaultIndex;
        auto f = std::make_unique<TPriceSelectFrm>();
        for (int r = 1; r <= 5; ++r)
            f->sg->setCell(2, r, r == 5 ? QString("5") : QString::number(r * 10));
        f->FormShow();
        ShowActive(f.get());
        f->sg->setFocus();
        return f;
    }
    QStringList marks(TPriceSelectFrm& f)
    {
        QStringList out;
        for (int r = 1; r <= 5; ++r)
            out << f.sg->cell(3, r);
        return out;
    }
    // Moves the current row with the arrow keys.
    void down(TPriceSelectFrm& f, int rows)
    {
        for (int i = 0; i < rows; ++i)
            QTest::keyClick(f.sg, Qt::Key_Down);
    }
};

TEST_F(PriceSelect, TheMarkedRowBecomesTheDefault)
{
    auto f = open(2);
    EXPECT_EQ(marks(*f), QStringList({"", "√", "", "", ""}));
    EXPECT_EQ(f->sg->cell(1, 5), "不取价格");
    DoubleClickCell(*f->sg, 3, 5); // the mark moves
    EXPECT_EQ(marks(*f), QStringList({"", "", "", "", "√"}));
    // Four steps up from row 5 reach row 1, so the current row and the marked row differ when OK
    // is clicked: the current one gives the price 10, the marked one gives the default.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(f->sg, Qt::Key_Up);
    QTest::mouseClick(f->BtnOK, Qt::LeftButton);
    EXPECT_EQ(f->Picked.value_or(""), "10");
    // Row 5 is saved as 0, not as 5, in the main window and in sysdata alike.
    EXPECT_EQ(MainFrm->DefaultPriceIndex, 0);
    EXPECT_EQ(sysdata("defaultprice"), "0");

    // A double-click elsewhere acts as OK on that row, keeping the mark.
    f = open(3);
    DoubleClickCell(*f->sg, 1, 4);
    EXPECT_EQ(f->Picked.value_or(""), "40");
    EXPECT_EQ(sysdata("defaultprice"), "3");
}

TEST_F(PriceSelect, AValueOutsideTheRowsIsKeptAndCancelChangesNothing)
{
    auto f = open(5);
    EXPECT_EQ(marks(*f), QStringList({"", "", "", "", ""}));
    down(*f, 4);
    QTest::mouseClick(f->BtnOK, Qt::LeftButton);
    EXPECT_EQ(f->Picked.value_or(""), "5");
    // No row was marked, so OK has no new default to take and writes back the 5 it was given.
    EXPECT_EQ(MainFrm->DefaultPriceIndex, 5);
    EXPECT_EQ(sysdata("defaultprice"), "5");

    f = open(1);
    DoubleClickCell(*f->sg, 3, 4);
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_FALSE(f->Picked);
    EXPECT_EQ(MainFrm->DefaultPriceIndex, 1);
    // The 5 is from the OK above: neither open(1) nor the cancelled move of the mark to row 4
    // wrote to sysdata.
    EXPECT_EQ(sysdata("defaultprice"), "5");
}

class StockDialog : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MainFrm->LoadSysData();
        for (const char* k : {"00001", "00002", "00003"})
            db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, fullname) values(?, '00000', 0, 0, ?)",
                      {k, QString("库") + k});
        // The warehouses go in by plain inserts, so the root's child counts are set by hand to
        // match.
        db().exec("update b_ktype set sonsum=3, soncount=3 where typeid='00000'");
        // Goods folder 00001 with two items; 00002 outside it.
        stock("goodsstocks", "00001", "0000100001", 10, 25);
        stock("goodsstocks", "00001", "0000100002", 5, 20);
        stock("goodsstocks", "00002", "0000100001", 3, 9);
        // These 100 would lift warehouse 00002 from 3 to 103 if the sum for folder 00001 took them
        // in.
        stock("goodsstocks", "00002", "00002", 100, 100);
        stock("inigoodsstocks", "00003", "0000100002", 2, 3);
    }
    // The price is derived as total over quantity, 25 / 10 = 2.5, so qty must not be 0.
    void stock(const char* table, const char* k, const char* p, double qty, double total)
    {
        // At the rate the row's moves would give it.
        db().exec(QString("insert into %1(ktypeid, ptypeid, qty, price, total) values(?, ?, ?, ?, ?)").arg(table),
                  {k, p, qty, total / qty, total});
    }
    QStringList row(TIniPtypeAllotFrm& f, int r)
    {
        QStringList out;
        for (int c = 0; c < 5; ++c)
            out << f.sg->cell(c, r);
        return out;
    }
};

TEST_F(StockDialog, AFolderSumsItsSubtreePerWarehouse)
{
    MainFrm->IsAdmin = true;
    TIniPtypeAllotFrm f;
    f.PtypeId = "00001";
    f.StockMode = "goods";
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "库存商品分布");
    // 10 + 5 = 15 and 25 + 20 = 45; the price is 45 / 15 = 3, not 3.25, the mean of the two rows'
    // prices 2.5 and 4.
    EXPECT_EQ(row(f, 1), QStringList({"1", "库00001", "15", "3", "45"}));
    EXPECT_EQ(row(f, 2), QStringList({"2", "库00002", "3", "3", "9"}));
    // Warehouse 00003 has opening stock only, so it is listed with blank figures, not left out.
    EXPECT_EQ(row(f, 3), QStringList({"3", "库00003", "", "", ""}));

    f.StockMode = "ini";
    f.PtypeId = "0000100002";
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "期初库存商品分布");
    EXPECT_EQ(row(f, 3), QStringList({"3", "库00003", "2", "1.5", "3"}));
    // The same dialog is shown a second time, so the 15, 3 and 45 of the first showing must be
    // gone from this row.
    EXPECT_EQ(row(f, 1), QStringList({"1", "库00001", "", "", ""}));
}

TEST_F(StockDialog, WithoutTheCostRightCostsAreStars)
{
    MainFrm->IsAdmin = false;
    // Every right is on but the ninetieth, at index 89.
    MainFrm->UserRights = QString(89, '1') + "0";
    TIniPtypeAllotFrm f;
    f.PtypeId = "00001";
    f.FormShow();
    // Row 3 has no stock, yet it shows stars too and not blanks.
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(f.sg->cell(3, r), "*");
        EXPECT_EQ(f.sg->cell(4, r), "*");
    }
    EXPECT_EQ(f.sg->cell(2, 1), "15");
}

} // namespace
