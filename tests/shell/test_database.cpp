// The delivered databases: every table and column, the initial rows.
#include "../support/fixture.h"
#include "platform/db.h"

#include <map>

namespace {

class DeliveredDb : public ProgramFixture {
protected:
    QStringList columns(const QString& table)
    {
        QStringList c;
        for (const plat::Row r : db().query(QStringLiteral("select name from pragma_table_info(?)"), {table}))
            c << r.str(0);
        return c;
    }
    // Reads the first value of the result as a number, so it serves for stored counters such as
    // sonsum as well as for count(*).
    int count(const QString& sql, const plat::Params& p = {}) { return db().scalar(sql, p).toInt(); }
};

TEST_F(DeliveredDb, EveryTableHasItsColumns)
{
    // Column groups shared by several tables. The five tree tables start from the same set, and
    // the entries below append their own columns after a blank.
    const QString tree = QStringLiteral("typeid parid sonsum soncount usercode fullname pycode comment deleted");
    const QString goods = QStringLiteral("billid orderid ptypeid qty price total comment");
    const QString acc = QStringLiteral("billid orderid atypeid total comment");
    QString totals;
    // Adds " total1" to " total12", each with its leading blank, so the string can follow
    // "totalsum" directly in the b_atype entry.
    for (int i = 1; i <= 12; ++i)
        totals += QStringLiteral(" total%1").arg(i);
    const std::map<QString, QString> tables = {
        {"b_ptype", tree + " standard unit1 type area saleprice1 saleprice2 saleprice3 saleprice4 downprice barcode"},
        {"b_btype", tree + " address person tel1 tel2 fax postcode artotal aptotal artotalini aptotalini"},
        {"b_employee", tree + " sex birthday address tel hometel department"},
        {"b_ktype", tree},
        {"b_atype", tree + " sysrow canedit totalini total totalsum" + totals},
        {"billindex",
         "billid billcode billtype billdate btypeid ktypeid ktypeid2 etypeid etypeid2 bille ifcheck "
         "redword redold total qty atypeid intotal outtotal comment summary period detailcount passtime"},
        {"buybill", goods},
        {"salebill", goods},
        {"overflowbill", goods},
        {"lossbill", goods},
        {"movebill", goods},
        {"givebill", goods},
        {"adpricebill", "billid orderid ptypeid qty oldprice oldtotal newprice newtotal total comment"},
        {"producebill", goods + " direction"},
        {"paybill", acc},
        {"gatheringbill", acc},
        {"expensebill", acc},
        {"bankchangebill", acc},
        {"incomebill", acc},
        {"adjustbill", acc},
        {"fixedbill", acc},
        {"balance", "billid oldbillid btypeid total direction orderid"},
        {"inout",
         "billid orderid billdate billtype atypeid ptypeid btypeid etypeid etypeid2 ktypeid qty price total "
         "costprice costtotal comment"},
        {"listtable", "billid billdate billtype btypeid etypeid etypeid2 atypeid total costtotal"},
        {"goodsstocks", "ktypeid ptypeid qty price total lastprice"},
        {"inigoodsstocks", "ptypeid ktypeid qty price total"},
        {"pricefollow", "btypeid ptypeid buyprice buydate saleprice saledate"},
        {"goodswarn", "ptypeid ktypeid warnup warndown"},
        {"checkindex", "id checkdate ktypeid checkflag ifok"},
        {"checkdetail", "checkid ptypeid ktypeid qty price realqty diff flag"},
        {"checkdetailhis", "checkid ptypeid ktypeid qty price realqty diff flag"},
        {"goodsbakindex", "bakid bakdate comment user"},
        {"goodsbakdetail", "bakid ptypeid ktypeid qty price total"},
        {"monthproc", "period monthname begindate enddate billcount procdate"},
        {"syslog", "id username logdate pcname summary"},
        {"sysdata", "subname subvalue"},
        {"syscon", "subid subname subvalue"},
    };
    // Only the presence of each listed column is checked. A table may have more columns, and their
    // order is free; the exact comparison for loginuser further down is stricter on both points.
    for (const auto& [table, cols] : tables) {
        const QStringList have = columns(table);
        for (const QString& c : cols.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(have.contains(c)) << table.toStdString() << "." << c.toStdString();
    }
    EXPECT_EQ(columns(QStringLiteral("loginuser")), QStringList({"etypeid", "password", "right", "sysid"}));
    // Besides the key in the first column, at least 39 more columns are required; the names of
    // those are not checked here.
    const QStringList cc = columns(QStringLiteral("colconfig"));
    EXPECT_EQ(cc.first(), "billtype");
    EXPECT_GE(cc.size(), 40);
    // SQLite answers with the single word "ok" when it finds no damage; otherwise the first
    // problem found shows up in the failure output.
    EXPECT_EQ(db().scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
}

TEST_F(DeliveredDb, InitialRows)
{
    // Each tree has exactly one root row, 00000. The table name is pasted into the SQL because a
    // name cannot be bound as a parameter.
    for (const char* t : {"b_ptype", "b_btype", "b_employee", "b_ktype", "b_atype"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1 where typeid='00000'").arg(QLatin1String(t))), 1) << t;
    // The join makes the check cover both sides: a login whose employee row is missing would count
    // as 0.
    EXPECT_EQ(count(QStringLiteral("select count(*) from loginuser l join b_employee e on e.typeid=l.etypeid "
                                   "where l.etypeid='00000' and l.sysid=1")),
              1);

    // every fixed account is present and preset
    for (const char* code :
         {"00001",           "0000100001",      "0000100002",      "0000100003",      "0000100004",
          "0000100005",      "0000100007",      "00002",           "0000200001",      "00003",
          "0000300001",      "0000300002",      "000030000200001", "000030000200002", "000030000200003",
          "000030000200004", "000030000200005", "000030000200006", "0000300003",      "00004",
          "0000400001",      "0000400002",      "000040000200001", "000040000200002", "0000400003",
          "000040000300002", "00005",           "0000500001",      "0000500002"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from b_atype where typeid=? and sysrow=1 and fullname<>''"),
                        {QString::fromLatin1(code)}),
                  1)
            << code;
    // preset children and counters of the four open folders
    const struct {
        const char* folder;
        // Used twice, against the rows whose parid is the folder and against the stored sonsum.
        // For 0000300003 both must be 2. The soncount is 200 for every one of these folders, so it
        // is not a count of the children present.
        int children;
    } folders[] = {{"0000100002", 1}, {"0000100004", 1}, {"0000300003", 2}, {"0000400003", 3}};
    for (const auto& f : folders) {
        const QString id = QString::fromLatin1(f.folder);
        EXPECT_EQ(count(QStringLiteral("select count(*) from b_atype where parid=?"), {id}), f.children) << f.folder;
        EXPECT_EQ(count(QStringLiteral("select sonsum from b_atype where typeid=?"), {id}), f.children);
        EXPECT_EQ(count(QStringLiteral("select soncount from b_atype where typeid=?"), {id}), 200);
    }
    // the tree is consistent: every folder's sonsum counts its live children
    EXPECT_EQ(count(QStringLiteral("select count(*) from b_atype a where sonsum <> "
                                   "(select count(*) from b_atype c where c.parid=a.typeid and c.deleted=0)")),
              0);

    // Exact totals, here and for syscon: a setting added to or dropped from the delivered database
    // has to be changed here as well.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysdata")), 19);
    EXPECT_EQ(sysdata(QStringLiteral("version")), "3.4.0.0");
    EXPECT_EQ(sysdata(QStringLiteral("ifbegin")), "0");
    EXPECT_EQ(sysdata(QStringLiteral("period")), "0");
    // The two values are compared as text, which follows the calendar only as long as dates are
    // written year first with leading zeros.
    EXPECT_LE(sysdata(QStringLiteral("SearchBeginDate")), sysdata(QStringLiteral("SearchEndDate")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from syscon")), 12);
    // Together with the total above, 12 distinct names in 12 rows mean that no subname occurs
    // twice and none is null.
    EXPECT_EQ(count(QStringLiteral("select count(distinct subname) from syscon")), 12);
    EXPECT_EQ(db().scalar(QStringLiteral("select subname from syscon where subid='Sys_AllowNeg'")).toString(),
              "系统允许负库存");
    // Rows outside periods 1 to 12 are not counted, so they would not fail this check.
    EXPECT_EQ(count(QStringLiteral("select count(*) from monthproc where period between 1 and 12")), 12);

    // grid keys show every stored column
    EXPECT_GT(count(QStringLiteral("select count(*) from colconfig")), 50);
    // The first stored width must be above 0, since a 0 would hide that column when the widths are
    // loaded.
    EXPECT_EQ(count(QStringLiteral("select count(*) from colconfig where billtype='BUYBILL' and w1>0")), 1);
}

TEST_F(DeliveredDb, TemplateStoreHasEveryPrintKey)
{
    // The print templates live in a database file of their own, opened on a separate connection.
    // Despite its extension it is read as SQLite, as the integrity check shows.
    plat::Database rpt;
    ASSERT_TRUE(rpt.open(path(QStringLiteral("data/rpt.mdb"))));
    EXPECT_EQ(rpt.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
    for (const char* key : {"BuyBill", "PtypeList", "QryPtypeSaleStat", "IniPtypeList"})
        EXPECT_EQ(
            rpt.scalar(QStringLiteral("select count(*) from printdbf where FormClass=?"), {QString::fromLatin1(key)})
                .toInt(),
            1)
            << key;
    // Looks for keys that differ only in letter case: "BuyBill" and "BUYBILL" would fall into one
    // group of 2 and be counted. The result must be 0, so that a lookup ignoring case can match at
    // most one template.
    EXPECT_EQ(rpt.scalar(QStringLiteral("select count(*) from (select FormClass from printdbf "
                                        "group by FormClass collate nocase having count(*)>1)"))
                  .toInt(),
              0);
}

} // namespace
