// Each bill description agrees with the bill-type table, and each type of
// the table opens a window of its own through the registry.
#include "billfixture.h"
#include "bills/money/moneybill.h"
#include "common/billtypes.h"

#include <QDialog>

using BillTypeTable = BillFixture;

TEST_F(BillTypeTable, EveryTypeHasItsDescriptionAndWindow)
{
    // A type added to the table or dropped from it must change this count too.
    ASSERT_EQ(BillTypes().size(), 29u);
    for (const BillTypeInfo& b : BillTypes()) {
        SCOPED_TRACE(b.code);
        const QString code = QString::fromLatin1(b.code);
        const GoodsBillDesc* goods = FindGoodsBillDesc(code);
        const MoneyBillDesc* money = FindMoneyBillDesc(code);
        // Exactly one of the two lookups may succeed. The check is fatal because the next line
        // dereferences money whenever goods is null.
        ASSERT_TRUE((goods != nullptr) != (money != nullptr)) << "one description, goods or money";
        const BillFrameDesc& f = goods ? goods->frame : money->frame;
        EXPECT_EQ(f.billType, code);
        EXPECT_EQ(f.prefix, b.prefix);
        EXPECT_EQ(f.window, b.window);
        EXPECT_EQ(f.caption, b.windowCaption());
        EXPECT_EQ(goods ? goods->detailTable : money->detailTable, b.detailTable);
    }
    // the captions that are not the type's name
    EXPECT_EQ(BillTypeOf(btExpenseHappenBill).windowCaption(), "待摊费用发生  ");
    // The two trailing spaces belong to the caption and are compared with it.
    EXPECT_EQ(BillTypeOf(btFixedBuyBill).windowCaption(), "固定资产购买");
    EXPECT_EQ(BillTypeOf(btFixedBuyBill).name, QString("固定资产购置"));
}

TEST_F(BillTypeTable, EachTypeOpensItsOwnWindow)
{
    struct Seen {
        QString window, caption, type, table;
    };
    // The hooks append here by reference, one entry for each bill window that opens.
    std::vector<Seen> seen;
    for (const BillTypeInfo& b : BillTypes())
        hooks.onWindow(b.window, [&](QDialog* d) {
            auto* w = qobject_cast<TBillFrame*>(d);
            if (!w) return int(QDialog::Rejected);
            QString table;
            // The detail table sits in the goods or money description, not in the shared frame, so
            // the window's class decides where it is read.
            if (auto* g = qobject_cast<TGoodsBillFrm*>(d)) table = g->GoodsDesc().detailTable;
            if (auto* m = qobject_cast<TMoneyBillFrm*>(d)) table = m->MoneyDesc().detailTable;
            seen.push_back({w->objectName(), w->windowTitle(), w->Desc().billType, table});
            return int(QDialog::Rejected);
        });
    // By now the hooks of all types are in place, so a type that opened another type's window is
    // still recorded, and the comparison of names below reports it.
    for (const BillTypeInfo& b : BillTypes()) {
        SCOPED_TRACE(b.code);
        const QString code = QString::fromLatin1(b.code);
        ASSERT_NE(FindBillWindow(code), nullptr);
        const size_t before = seen.size();
        OpenBill(QString(), code, bfmNew);
        // One call must record one window. The check is fatal since seen.back() would otherwise be
        // an older entry, or none at all.
        ASSERT_EQ(seen.size(), before + 1);
        const Seen& s = seen.back();
        EXPECT_EQ(s.window, b.window);
        EXPECT_EQ(s.caption, b.windowCaption());
        EXPECT_EQ(s.type, code);
        EXPECT_EQ(s.table, b.detailTable);
    }
}
