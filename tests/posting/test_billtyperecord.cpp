// Every bill type's record carries each rule the program reads from it, and
// each rule agrees with the delivered schema.
#include "postingfixture.h"

#include <QSet>

using BillTypeRecord = PostingFixture;

TEST_F(BillTypeRecord, EveryTypeHasEveryRule)
{
    ASSERT_EQ(BillTypes().size(), 29u);
    QSet<QString> codes;
    QSet<int> types;
    for (const BillTypeInfo& b : BillTypes()) {
        SCOPED_TRACE(b.code);
        codes << b.codeText();
        types << int(b.type);
        EXPECT_EQ(b.codeText(), QString::number(int(b.type)));
        EXPECT_NE(PosterOf(b.type), nullptr) << "no poster";

        ASSERT_NE(b.detailTable, nullptr) << "no detail table";
        QStringList columns;
        for (const plat::Row r : db().query("select name from pragma_table_info(?)", {QString(b.detailTable)}))
            columns << r.str(0);
        ASSERT_TRUE(columns.contains("billid")) << "detail table " << b.detailTable << " without bill id";
        EXPECT_TRUE(columns.contains("orderid"));

        ASSERT_NE(b.copy.columns, nullptr) << "no copy columns";
        const QStringList copied = QString(b.copy.columns).split(", ");
        EXPECT_TRUE(copied.contains("orderid"));
        EXPECT_FALSE(copied.contains("billid"));
        for (const QString& c : copied)
            EXPECT_TRUE(columns.contains(c)) << "copies " << c.toStdString() << ", not a column of the table";
        // Goods bills, and only they, have stock rows to take back.
        EXPECT_EQ(b.reversal.stock != StockReversal::None, columns.contains("ptypeid"));

        // A settled type is settled by a payment or receipt, which itself is not settled.
        if (b.settledBy != kNotSettled) {
            EXPECT_TRUE(SettlesOthers(b.settledBy));
            EXPECT_EQ(BillTypeOf(b.settledBy).settledBy, kNotSettled);
        }
        if (b.reversal.settlement) {
            EXPECT_TRUE(SettlesOthers(b.type));
        }
    }
    EXPECT_EQ(codes.size(), 29);
    EXPECT_EQ(types.size(), 29);
    EXPECT_EQ(PosterOf(TBillType(99)), nullptr);
    EXPECT_EQ(SettlingTypeCodes(), QStringList({"13", "23"}));
    EXPECT_EQ(SettledTypeCodes(btPayBill) + SettledTypeCodes(btGatheringBill),
              QStringList({"11", "22", "42", "52", "53", "57", "12", "21", "44", "51", "54", "58"}));
    EXPECT_EQ(SettledTypeCodes().size(), 12);
    // The sides of the trade; a list of codes goes into SQL text only as
    // codes of the table.
    EXPECT_EQ(TradeSideCodes(TradeSide::Purchase), QStringList({"11", "12", "13", "42", "52", "53", "57"}));
    EXPECT_EQ(TradeSideCodes(TradeSide::Sale), QStringList({"21", "22", "23", "44", "51", "54", "58"}));
    EXPECT_EQ(BillTypeCodeList({"11", "12"}), "('11','12')");
    EXPECT_THROW(BillTypeCodeList({"11", "11') or ('1"}), std::invalid_argument);
}
