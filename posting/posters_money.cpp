// The posters of the account bills: expenses, other income, internal
// transfers, prepaid expenses, receivable, payable and fund adjustments and
// fixed assets. They touch no stock; a bill without lines posts its header
// rows alone.
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "posting/postbill.h"
#include "posting/postframe.h"

#include <functional>

using namespace posting;

namespace {

// One journal row per line on the line's account, signed by `sign`.
void lineRows(const Header& h, const QString& table, int sign)
{
    const plat::Rows rows = AppDb().query(
        QStringLiteral("select atypeid, total from %1 where billid=? order by rowid").arg(table), {h.billid});
    int n = 0;
    for (const plat::Row r : rows) {
        const Decimal amount = lineNumber(r, "total", ++n);
        accountJournal(h, r.str("atypeid"), sign < 0 ? neg(amount) : amount);
    }
}

// Posts a bill of the type: its lines from the type's detail table, then its
// header rows.
bool postAccounts(const QString& billId, const PostLog& log, TBillType type, int lineSign,
                  const std::function<void(const Header&)>& headerRows)
{
    return runPoster(billId, log, [&](PostRun&) {
        const Header h = postedHeader(billIdOf(billId), BillTypeCode(type));
        lineRows(h, detailTableOf(type), lineSign);
        headerRows(h);
    });
}

// Settlement at once that tests "all settled" first: s paid (sign -1) or
// received (+1) from the money account, the rest on the partner account.
void settledFirst(const Header& h, const Decimal& s, int sign, const QString& partner, int direction)
{
    settleAtOnceRows(h, s, sign, partner);
    if (!s.isZero()) settleAtOnceRow(h, s, direction);
}

// The same, testing "nothing settled" first (the fixed-asset bills): a bill
// of total 0 settled 0 gets a partner row of 0 and no money row.
void nothingFirst(const Header& h, const Decimal& s, int sign, const QString& partner, int direction)
{
    const Decimal money = sign < 0 ? -s : s;
    if (s.isZero()) {
        accountJournal(h, partner, h.total);
    } else if (s == h.total) {
        accountJournal(h, h.atypeid, money);
    } else {
        accountJournal(h, h.atypeid, money);
        accountJournal(h, partner, h.total - s);
    }
    if (!s.isZero()) settleAtOnceRow(h, s, direction);
}

} // namespace

bool PostCashExpenseBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btCashExpenseBill, 1,
                        [](const Header& h) { accountJournal(h, h.atypeid, neg(h.outtotal)); });
}

bool PostExpenseBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btExpenseBill, 1,
                        [](const Header& h) { settledFirst(h, h.outtotal, -1, AtypePayable, 1); });
}

bool PostBankChangeBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btBankChangeBill, 1,
                        [](const Header& h) { accountJournal(h, h.atypeid, neg(h.total)); });
}

bool PostIncomeBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btIncomeBill, 1,
                        [](const Header& h) { settledFirst(h, h.intotal, 1, AtypeReceivable, 2); });
}

bool PostExpenseHappenBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btExpenseHappenBill, -1,
                        [](const Header& h) { accountJournal(h, AtypePrepaid, h.total); });
}

bool PostExpenseAllocateBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btExpenseAllocateBill, 1,
                        [](const Header& h) { accountJournal(h, AtypePrepaid, neg(h.total)); });
}

bool PostArIncBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btArIncBill, 1,
                        [](const Header& h) { accountJournal(h, AtypeReceivable, h.total); });
}

bool PostArDecBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btArDecBill, 1,
                        [](const Header& h) { accountJournal(h, AtypeReceivable, neg(h.total)); });
}

bool PostApIncBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btApIncBill, 1, [](const Header& h) { accountJournal(h, AtypePayable, h.total); });
}

bool PostApDecBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btApDecBill, 1,
                        [](const Header& h) { accountJournal(h, AtypePayable, neg(h.total)); });
}

bool PostBankrollIncBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btBankrollIncBill, 1,
                        [](const Header& h) { accountJournal(h, h.atypeid, h.total); });
}

bool PostBankrollDecBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btBankrollDecBill, 1,
                        [](const Header& h) { accountJournal(h, h.atypeid, neg(h.total)); });
}

bool PostFixedBuyBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btFixedBuyBill, 1,
                        [](const Header& h) { nothingFirst(h, h.outtotal, -1, AtypePayable, 1); });
}

bool PostFixedSaleBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btFixedSaleBill, -1,
                        [](const Header& h) { nothingFirst(h, h.intotal, 1, AtypeReceivable, 2); });
}

bool PostFixedDepreciationBill(const QString& billId, const PostLog& log)
{
    return postAccounts(billId, log, btFixedDepreciationBill, -1,
                        [](const Header& h) { accountJournal(h, AtypeDepreciation, h.total); });
}
