/*
 * Checks whether a bill may be posted and hands it to the function for its type, and deletes
 * drafts. PostBill goes from right to header, date and period, refusing without a log row up to
 * there; later refusals commit the log row alone. A bill that passes goes with its log to the
 * poster found by PosterOf. DeleteDraft does the database work and reports an outcome, which
 * DeleteDraftBill turns into messages and a yes or no.
 */
#include "posting/postbill.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/rights.h"
#include "common/syslog.h"
#include "platform/dates.h"
#include "posting/postframe.h"

#include <stdexcept>

using namespace posting;

namespace {

// Ties a bill type to the function that posts it.
struct PosterEntry {
    TBillType type;
    BillPoster poster;
};

// A bill type missing here has no poster, and PostBill throws for it, so a new type needs its row.
const PosterEntry kPosters[] = {
    {btBuyBill, PostBuyBill},
    {btBuybackBill, PostBuybackBill},
    {btPayBill, PostPayBill},
    {btSaleBill, PostSaleBill},
    {btSalebackBill, PostSalebackBill},
    {btGatheringBill, PostGatheringBill},
    {btOverflowBill, PostOverflowBill},
    {btLossBill, PostLossBill},
    {btMoveSameBill, PostMoveSameBill},
    {btMoveDiffBill, PostMoveDiffBill},
    {btGiveMeBill, PostGiveMeBill},
    {btGiveBill, PostGiveBill},
    {btAdPriceBill, PostAdPriceBill},
    {btProduceBill, PostProduceBill},
    {btCashExpenseBill, PostCashExpenseBill},
    {btExpenseBill, PostExpenseBill},
    {btBankChangeBill, PostBankChangeBill},
    {btIncomeBill, PostIncomeBill},
    {btExpenseHappenBill, PostExpenseHappenBill},
    {btExpenseAllocateBill, PostExpenseAllocateBill},
    {btArIncBill, PostArIncBill},
    {btArDecBill, PostArDecBill},
    {btApIncBill, PostApIncBill},
    {btApDecBill, PostApDecBill},
    {btBankrollIncBill, PostBankrollIncBill},
    {btBankrollDecBill, PostBankrollDecBill},
    {btFixedBuyBill, PostFixedBuyBill},
    {btFixedSaleBill, PostFixedSaleBill},
    {btFixedDepreciationBill, PostFixedDepreciationBill},
};

// Shows the prompt and yields false, so a check can refuse in a single return statement.
bool refused(const PostPrompt& p)
{
    postDialogs().show(p);
    return false;
}

} // namespace

bool PostBill(const QString& billId, const QString& billType)
{
    if (!HasRight(RightPostBill))
        return refused(message(QStringLiteral("提示"), QStringLiteral("没有单据过账的权限!"), plat::ui::Icon::Warning));
    bool ok = false;
    const long long id = billId.trimmed().toLongLong(&ok);
    // An id that is not a number skips the query and is treated as a bill not found.
    const Header h = ok ? readHeader(id) : Header{};
    if (!h.found)
        return refused(message(QStringLiteral("失败"),
                               QStringLiteral("说明：\n\n系统没有找见所有过账的单据，可能已经被删掉！"),
                               plat::ui::Icon::Information));
    const QString begin = MainFrm ? MainFrm->PeriodBeginDate : QString();
    // Comes before the period check, so that check gets a real date.
    if (!plat::parseDate(h.billdate).isValid()) return refused(badDateRefusal(h.billcode, h.billdate));
    if (!IsInCurrentPeriod(h.billdate)) return refused(beforePeriodRefusal(h.billdate, begin));
    // From here on the log row is written, in the bill's own transaction or,
    // when the bill is refused, alone.
    PostLog log{QStringLiteral("单据过账billcode： ") + h.billcode, std::nullopt};
    AppendSysLogLine(log.summary);
    // Tested before log.period is set, so this log row goes out without a period.
    if (h.ifcheck == 1) {
        commitPostLog(id, log);
        return refused(plainMessage(QStringLiteral("该单据已经过账了！")));
    }
    log.period = MainFrm ? MainFrm->currentPeriod() : 0;
    if (MainFrm && MainFrm->booksNotOpened()) {
        commitPostLog(id, log);
        return refused(
            message(QStringLiteral("提示"), QStringLiteral("系统还没有开账，不可以过账！"), plat::ui::Icon::Warning));
    }
    const BillTypeInfo* info = FindBillType(billType);
    const BillPoster poster = info ? PosterOf(info->type) : nullptr;
    // The two causes differ: an unknown type text returns false without a message, while a known
    // type with no row in kPosters throws. The log row is committed first in both cases.
    if (!poster) {
        commitPostLog(id, log);
        if (!info) return false;
        throw std::invalid_argument("no poster for bill type " + billType.toStdString());
    }
    // The poster writes the log row itself, within the bill's transaction, so it is not committed
    // here.
    return poster(billId, log);
}

BillPoster PosterOf(TBillType type)
{
    for (const PosterEntry& e : kPosters)
        if (e.type == type) return e.poster;
    return nullptr;
}

DeleteDraftOutcome DeleteDraft(const QString& billId, const QString& billType)
{
    const BillTypeInfo* info = FindBillType(billType);
    bool ok = false;
    const long long id = billId.trimmed().toLongLong(&ok);
    // Thrown before any database access, for an unknown type as well as an id that is not a
    // number.
    if (!info || !ok) throw std::invalid_argument("not a draft: " + billId.toStdString());
    plat::Transaction t(AppDb());
    const plat::Rows r = AppDb().query(QStringLiteral("select ifcheck from billindex where billid=?"), {id});
    // This return and the next leave the transaction without a commit; nothing has been written by
    // then.
    if (r.empty()) return DeleteDraftOutcome::AlreadyGone;
    if (r.first().integer("ifcheck") == 1) return DeleteDraftOutcome::Posted;
    AppDb().exec(QStringLiteral("delete from billindex where billid=?"), {id});
    // The table comes from the billType argument, not from the stored row. The caller must pass
    // the bill's own type, or its lines stay behind in another table.
    AppDb().exec(QStringLiteral("delete from %1 where billid=?").arg(QLatin1String(info->detailTable)), {id});
    // Types that settle other bills also keep rows in balance, which would otherwise outlive the
    // draft.
    if (SettlesOthers(info->type)) AppDb().exec(QStringLiteral("delete from balance where billid=?"), {id});
    t.commit();
    return DeleteDraftOutcome::Deleted;
}

bool DeleteDraftBill(const QString& billId, const QString& billType)
{
    switch (DeleteDraft(billId, billType)) {
    case DeleteDraftOutcome::Deleted:
        return true;
    // Counts as success: the draft the user wanted removed no longer exists.
    case DeleteDraftOutcome::AlreadyGone:
        postDialogs().show(message(QStringLiteral("提示"), QStringLiteral("原单据已经被删除！"), plat::ui::Icon::None));
        return true;
    case DeleteDraftOutcome::Posted:
        postDialogs().show(
            message(QStringLiteral("提示"), QStringLiteral("该单据已经被别人过账！"), plat::ui::Icon::Warning));
        return false;
    }
    return false;
}
