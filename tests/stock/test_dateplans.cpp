// The windows that read the stock journal by dates read a year of it by a
// scan and one day through the indexes.
#include "../support/datedjournal.h"
#include "../support/fixture.h"
#include "stock/goodsstockdetailfrm.h"
#include "stock/qrymovefrm.h"
#include "stock/qryquannengjxcfrm.h"
#include "stock/stockstatfrm.h"

namespace {

class StockDatePlans : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        PostAYear(db());
    }
};

QueryCondition dates(const QString& begin, const QString& end)
{
    QueryCondition c;
    c.beginDate = begin;
    c.endDate = end;
    return c;
}

template <class Frm, class... Args> DatedStatement level(Args... args)
{
    return [=](const QString& b, const QString& e) {
        return Frm(nullptr, args..., dates(b, e)).Statement(QStringLiteral("00000"));
    };
}

TEST_F(StockDatePlans, AYearByAScanADayThroughTheIndexes)
{
    struct Window {
        const char* name;
        DatedStatement statement;
        bool seeks = true;
    };
    const Window windows[] = {
        // From the begin date on: the last day is a day.
        {"movement statement", level<TQryQuanNengJXCFrm>()},
        {"loss statistics", level<TQueryStockStatFrm>(QStringLiteral("32"))},
        {"loss detail",
         [](const QString& b, const QString& e) {
             return TQueryStockStatDetailFrm(nullptr, "32", "报损", dates(b, e), "0000100001").Statement();
         }},
        // The transfers read the posted, unreversed bills, whose index the
        // planner takes over the dates of a day.
        {"same-price transfers", level<TQryMoveFrm>(QStringLiteral("33")), false},
        {"changed-price transfers", level<TQryMoveFrm>(QStringLiteral("34")), false},
        {"production", level<TQryMoveFrm>(QStringLiteral("38")), false},
        {"transfer detail",
         [](const QString& b, const QString& e) {
             return TQryMoveDetailFrm(nullptr, "34", dates(b, e), "0000100001").Statement();
         }},
        {"stock ledger",
         [](const QString& b, const QString& e) {
             TGoodsStockDetailFrm f;
             f.BeginDate = b;
             f.EndDate = e;
             return f.Statement();
         }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        ExpectDatePlans(db(), w.statement, w.seeks);
    }
}

} // namespace
