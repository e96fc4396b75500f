// The stock bills entered and posted in their windows leave the same rows as
// the same drafts posted one by one by postdrafts.
#include "billfixture.h"

#include "platform/stringgrid.h"
#include "posting/postbill.h"

#include <QFile>
#include <QLineEdit>

using namespace goodscol;
using plat::ui::Expect;

namespace {

// The order matters: both passes of the test walk this list, so each bill meets the stock left by
// the same earlier ones, and a bill's position gives the id its draft is posted under.
const char* const kTypes[] = {"31", "32", "33", "34", "35", "36", "38", "37"};

class StockPosting : public BillFixture {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        // The second warehouse that enter() picks in EdtKtype. It goes in before the test copies
        // the database, so both copies hold it.
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
    }

    // Enters the bill of the type in its window and saves or posts it.
    void enter(const QString& kind, bool post)
    {
        auto w = open(kind);
        TGoodsBillFrm* p = w.get();
        // The null checks let one routine serve all eight windows, as some heads lack this field
        // or EdtKtype. edtktype and EdtKtype are two different fields, told apart only by case.
        if (p->EdtBtype) pick(p, p->EdtBtype, kind == "35" ? "00001" : "00002");
        pick(p, p->edtktype, "00001");
        pick(p, p->EdtEtype, "00001");
        if (p->EdtKtype) pick(p, p->EdtKtype, "00002");
        const int t = kind.toInt();
        switch (t) {
        case 31:
            addLine(p, 1, "00001", "4", QString());
            addLine(p, 2, "00003", "2", QString());
            // Queued in both passes, so saving the draft has to ask for this cost price just as
            // posting does.
            hooks.expect(Expect::input("请输入【橡皮】的成本价", "5"));
            break;
        case 32:
        case 36:
            addLine(p, 1, "00001", "1", QString());
            break;
        case 33:
            addLine(p, 1, "00001", "3", QString());
            break;
        case 34:
            addLine(p, 1, "00002", "5", "3");
            break;
        case 35:
            addLine(p, 1, "00002", "2", QString());
            break;
        case 37:
            addLine(p, 1, "00002", "10", QString());
            type(p, NewPrice, 1, "2.5");
            break;
        case 38: {
            addLine(p, 1, "00001", "2", QString());
            addLine(p, 2, "00002", "4", QString());
            // The third goods line goes into the window's second grid, sg1, cell by cell: quantity
            // 1 at price 40.
            pickGoods(p->sg1, 1, "00003");
            p->sg1->setCurrentCell(Qty, 1);
            typeInGrid(p->sg1, Qty, 1, "1");
            p->sg1->setCurrentCell(Price, 1);
            typeInGrid(p->sg1, Price, 1, "40");
            break;
        }
        default:
            break;
        }
        // Queued before the click below, which brings the notice up.
        hooks.expect(Expect::notice(post ? "单据审核过账成功！" : "单据保存成功！"));
        ASSERT_TRUE(post ? p->BtnAuditingClick() : p->BtnSaveDftClick()) << kind.toStdString();
        EXPECT_TRUE(hooks.verify()) << kind.toStdString();
    }
};

TEST_F(StockPosting, WindowPostingMatchesPostdrafts)
{
    const QString live = db().path();
    const QString ref = path("ref.fdb");
    // Copied before any bill is entered, so both passes start from identical rows.
    ASSERT_TRUE(QFile::copy(live, ref));
    // The reference: each draft saved in its window, then posted by postdrafts
    // before the next one is entered.
    db().close();
    int id = 0;
    for (const char* t : kTypes) {
        ASSERT_TRUE(db().open(ref));
        enter(t, false);
        // Closed so that runPostdrafts works on the file by itself; the next round opens it again.
        db().close();
        // Drafts are taken to be numbered from 1 in order of entry: "31" is posted as 1, "37", the
        // last, as 8.
        ASSERT_NO_FATAL_FAILURE(runPostdrafts(ref, {"--billid", QString::number(++id)})) << t;
    }
    ASSERT_TRUE(db().open(live));
    for (const char* t : kTypes)
        enter(t, true);
    // One posted bill per entry of kTypes; without this, two runs that both posted nothing would
    // compare equal.
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 8);

    plat::Database other;
    ASSERT_TRUE(other.open(ref));
    const std::vector<const char*> tables{"billindex",   "overflowbill", "lossbill",  "movebill",    "givebill",
                                          "adpricebill", "producebill",  "listtable", "goodsstocks", "inout",
                                          "b_ptype",     "b_btype",      "b_atype"};
    EXPECT_EQ(dump(db(), tables), dump(other, tables));
}

} // namespace
