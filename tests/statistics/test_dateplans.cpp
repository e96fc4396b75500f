// The statistics that read the journals by dates read a year of them by a
// scan and one day through the indexes.
#include "../support/datedjournal.h"
#include "statfixture.h"
#include "statistics/arapfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/bankfrm.h"
#include "statistics/buystatfrm.h"
#include "statistics/qrybillstartdetailfrm.h"
#include "statistics/qrysaledetailfrm.h"

namespace {

// Checks how the database plans the statistics queries, without showing a window. SetUp posts a
// year of journal entries. Each window is wrapped as a function from a begin and an end date to
// its SQL statement, and the single test passes these functions to ExpectDatePlans one by one.
class StatDatePlans : public StatFixture {
protected:
    void SetUp() override
    {
        StatFixture::SetUp();
        PostAYear(db());
    }
};

// Without types billTypes keeps its default, so the condition restricts by dates alone.
QueryCondition dates(const QString& begin, const QString& end, const QStringList& types = {})
{
    QueryCondition c;
    c.beginDate = begin;
    c.endDate = end;
    if (!types.isEmpty()) c.billTypes = plat::Sql::in(u"billtype", types);
    return c;
}

// For windows whose constructor takes the condition last, after arguments such as a mode. These
// are captured by value because the function runs after level() has returned; each call builds a
// new window and asks for the root level "00000".
template <class Frm, class... Args> DatedStatement level(Args... args)
{
    return [=](const QString& b, const QString& e) {
        return Frm(nullptr, args..., dates(b, e)).Statement(QStringLiteral("00000"));
    };
}

// This window takes its mode and condition through fields, which must be set before Statement() is
// called. Only the pointer to the mode is captured, so pass a string literal, which lives as long
// as the program.
DatedStatement billStart(const char* mode)
{
    return [mode](const QString& b, const QString& e) {
        TQryBillStartDetailFrm f;
        f.DetailMode = QString::fromLatin1(mode);
        f.Condition = dates(b, e, {"11", "12"});
        return f.Statement();
    };
}

TEST_F(StatDatePlans, AYearByAScanADayThroughTheIndexes)
{
    struct Window {
        const char* name;
        DatedStatement statement;
        // Whether one day is expected to be sought by its date; entries that leave it out expect
        // so.
        bool seeks = true;
    };
    // Where a day is not sought by its date, the planner takes the index
    // of posted bills or of the bill type, or (receipts by partner) the
    // dates stand in an "or" with the partners' balances.
    const Window windows[] = {
        {"goods sale ranking",
         [](const QString& b, const QString& e) {
             // Written out because level() passes no bill types and this window is given 21 and
             // 22.
             return TQryPtypeSaleStatFrm(nullptr, dates(b, e, {"21", "22"})).Statement("00000");
         }},
        {"goods purchase statistics",
         [](const QString& b, const QString& e) {
             return TQryPtypeBuyStatFrm(nullptr, dates(b, e, {"11", "12"})).Statement("00000");
         }},
        {"purchase and return statistics", level<TQryBtypeBuyStatFrm>(QStringLiteral("buyback"))},
        {"purchase detail by goods", billStart("ptypebuy"), false},
        {"purchase detail by partner", billStart("btypebuy"), false},
        {"sale detail by goods", billStart("ptypesale"), false},
        {"receipts by partner", level<TQryBEBackMoneyStatFrm>(QStringLiteral("B")), false},
        {"receipts by employee", level<TQryBEBackMoneyStatFrm>(QStringLiteral("E"))},
        {"receipts detail",
         [](const QString& b, const QString& e) {
             TBackMoneyDetailFrm f;
             f.NodeId = "00001";
             f.BeginDate = b;
             f.EndDate = e;
             return f.Statement();
         },
         false},
        {"sale detail statistics",
         [](const QString& b, const QString& e) {
             return TQrySaleDetailFrm(nullptr, dates(b, e, {"21", "22"})).Statement();
         },
         false},
        {"receivable ledger",
         [](const QString& b, const QString& e) {
             TBtypeArApDetailFrm f(nullptr, "AR", dates(b, e));
             // The ledger is that of one partner, so the partner is set before the statement is
             // built.
             f.BtypeId = "00001";
             return f.Statement();
         }},
        {"cash ledger",
         [](const QString& b, const QString& e) {
             TBankDetailFrm f;
             f.AtypeId = "0000100003";
             f.BeginDate = b;
             f.EndDate = e;
             return f.Statement();
         }},
    };
    for (const Window& w : windows) {
        // Names the window in a failure message, since all of them share one loop.
        SCOPED_TRACE(w.name);
        ExpectDatePlans(db(), w.statement, w.seeks);
    }
}

} // namespace
