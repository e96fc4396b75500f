/*
 * Posts a draft bill inside one database transaction: it checks the header and lines, lets the
 * caller's body write the stock and account rows, marks the bill posted and then moves the
 * balances. When a body needs an answer it throws, the transaction is rolled back, the user is
 * asked, and the whole posting starts again with the answer remembered, so no dialog waits on an
 * open transaction. PostAnswers lives through these passes, a PostRun lasts for one, and a static
 * list of stock moves is emptied at the start of each. Refusals are thrown too, and runPoster
 * turns them into messages.
 */
#include "posting/postframe.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/syslog.h"
#include "masterdata/balances.h"
#include "platform/dates.h"
#include "platform/env.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace posting {

namespace {

// billdate as the date checks read it: a text as stored, any other value in
// its SQL form (X'…' for bytes, the number for a number), so that a date not
// stored as text never passes for a day; it would fall out of every range.
#define BILLDATE_AS_STORED                                                                                             \
    "case typeof(billdate) when 'text' then billdate when 'null' then '' else quote(billdate) end as billdate"

// Each notice of a run by its place among equal notices, so a rerun that
// meets it again does not show it twice.
QString noticeKey(const PostPrompt& p, int occurrence)
{
    return QString::number(p.line) + QLatin1Char('|') + p.caption + QLatin1Char('|') + p.text + QLatin1Char('|') +
        QString::number(occurrence);
}

// Must be called once the pass's transaction has ended, because each dialog waits for the user.
void showNotices(const PostRun& run, PostAnswers& answers)
{
    // Counts within this pass only, under the key with place 0; answers.shown is what carries over
    // between passes.
    QHash<QString, int> seen;
    for (const PostPrompt& p : run.notices()) {
        const QString base = noticeKey(p, 0);
        const QString key = noticeKey(p, seen[base]++);
        if (answers.shown.contains(key)) continue;
        // Recorded before the dialog opens, so the notice counts as shown from here on.
        answers.shown.insert(key);
        postDialogs().show(p);
    }
}

// Asks the question or runs the cost prompt the run stopped at; false when
// the answer ends the posting.
bool askPending(const PostPrompt& p, PostAnswers& answers)
{
    PostDialogs& dlg = postDialogs();
    if (p.kind == PostPrompt::Question) {
        const bool yes = dlg.ask(p);
        // The answer is stored even when it is no, but a no also ends the posting, so only a yes
        // is ever read back by a rerun.
        answers.setQuestion(p.key, p.line, yes);
        return yes;
    }
    // Repeats until a usable cost is typed or the user declines to go on. The retry question goes
    // straight to the dialogs and is not stored in the answers, so it is asked again after each
    // bad input.
    for (;;) {
        // A cancelled input is handled as an empty text and goes through the same checks as a
        // typed one.
        const QString s = dlg.input(p).value_or(QString());
        PostPrompt retry{
            PostPrompt::Question,    QStringLiteral("retry_cost"), p.line, p.ptypeid, QStringLiteral("提示"), QString(),
            plat::ui::Icon::Question};
        double c = 0;
        bool number = IsNumber(s);
        if (number) {
            c = StrToFloatStrict(s);
            // A text that converts to infinity counts as no number, so it cannot reach the cost
            // arithmetic.
            number = std::isfinite(c);
        }
        if (!number) {
            retry.text = QStringLiteral("您输入的成本单价格式不合法，是否继续过账？");
            if (!dlg.ask(retry)) return false;
            continue;
        }
        // Zero is turned down as well as a negative cost.
        if (c <= 0) {
            retry.text = QStringLiteral("您输入的成本单价不能小于等于0，是否继续过账？");
            if (!dlg.ask(retry)) return false;
            continue;
        }
        answers.setCost(p.line, c);
        return true;
    }
}

// The goods lines' query (a bill's lines with the goods' stock in the
// warehouse and name), the detail row's columns `more` after its own.
constexpr int kGoodsLineColumns = 9;
// The result takes two bound values in this order: the warehouse for the join, then the bill id.
// Both joins are left joins, so a line whose goods have no stock row still appears, with 0 as
// nowqty and costprice. The fixed select list has kGoodsLineColumns entries, so the first of
// `more` sits at index 9; change the two together.
QString goodsLinesSql(const QString& table, const QStringList& more)
{
    QString extra;
    for (const QString& c : more)
        extra += QStringLiteral(", b.") + c;
    // Lines in the order they were stored, so a rerun meets them in the same order.
    return QStringLiteral(
               "select b.orderid, b.ptypeid, b.qty, b.price, b.total, b.comment, coalesce(g.qty,0) as nowqty, "
               "coalesce(g.price,0) as costprice, p.fullname%2 from %1 b "
               "left join goodsstocks g on g.ptypeid=b.ptypeid and g.ktypeid=? "
               "left join b_ptype p on p.typeid=b.ptypeid where b.billid=? order by b.rowid")
        .arg(table, extra);
}

// The REAL columns of a detail table, and whether it holds goods lines.
struct DetailColumns {
    // Names as the table spells them, in the table's column order; they are pasted into SQL and
    // also used to name a column in a refusal.
    QStringList real;
    bool goods = false;
};

// Asks SQLite for the table's columns. A table that does not exist gives no rows, hence no real
// columns and goods false, and the callers then skip the line checks.
DetailColumns detailColumnsOf(const QString& table)
{
    DetailColumns d;
    QSet<QString> names;
    for (const plat::Row c :
         AppDb().query(QStringLiteral("select name, lower(type)='real' from pragma_table_info(?)"), {table})) {
        names.insert(c.str(0).toLower());
        if (c.value(1).toLongLong() != 0) d.real << c.str(0);
    }
    // Starts true and is cleared by the first missing name, so a table holds goods lines only when
    // it has all six columns that goodsLinesSql reads from it.
    d.goods = true;
    for (const char* n : {"orderid", "ptypeid", "qty", "price", "total", "comment"})
        d.goods = d.goods && names.contains(QLatin1String(n));
    return d;
}

// The amount of a settlement row, as the refusals name it.
const QString kSettledColumn = QStringLiteral("balance.total");

// How a refusal names a stored figure's column.
QString figureCaption(const QString& column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("qty"), QStringLiteral("数量")},
        {QStringLiteral("price"), QStringLiteral("单价")},
        {QStringLiteral("total"), QStringLiteral("金额")},
        {QStringLiteral("intotal"), QStringLiteral("收款金额")},
        {QStringLiteral("outtotal"), QStringLiteral("付款金额")},
        {QStringLiteral("oldprice"), QStringLiteral("调整前单价")},
        {QStringLiteral("oldtotal"), QStringLiteral("调整前金额")},
        {QStringLiteral("newprice"), QStringLiteral("调整后单价")},
        {QStringLiteral("newtotal"), QStringLiteral("调整后金额")},
        {kSettledColumn, QStringLiteral("结算金额")},
    };
    // A column without a caption is named as it is spelled in the table. The lookup is by lower
    // case, so the keys above must stay in lower case.
    return captions.value(column.toLower(), column);
}

// The amount columns: a figure in them is a whole number of units.
bool isAmountColumn(const QString& column)
{
    // The settlement name is in this set as well as in the captions, so settlement amounts are
    // held to the unit like a detail row's total.
    static const QSet<QString> amounts{QStringLiteral("total"),    QStringLiteral("intotal"),
                                       QStringLiteral("outtotal"), QStringLiteral("oldtotal"),
                                       QStringLiteral("newtotal"), kSettledColumn};
    return amounts.contains(column.toLower());
}

// A stored figure the books cannot take, and why.
enum class FigureFault { None, NotNumber, TooLarge, TooManyDigits, OffUnit };

// Gives the first fault found, from the coarsest to the finest: type, finiteness, size, digits,
// unit. The later tests can therefore count on a finite number within the limit. `amount` adds
// only the last test: 1.23456 can stand as a price, but as an amount it has more than four
// decimals and is OffUnit.
FigureFault figureFault(const QVariant& v, bool amount)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        break;
    default:
        // A text is turned down even if it reads as a number, because only the stored type is
        // looked at.
        return FigureFault::NotNumber; // text, NULL, bytes
    }
    const double d = v.toDouble();
    if (!std::isfinite(d)) return FigureFault::NotNumber;
    if (!IsExactAmount(d)) return FigureFault::TooLarge;
    if (!plat::num::isFifteenDigitFigure(d)) return FigureFault::TooManyDigits;
    if (amount && !IsOnAmountUnit(BookDecimal(d))) return FigureFault::OffUnit;
    return FigureFault::None;
}

// How a refusal names a bill: its code; a draft the program wrote without
// one (a stocktake's) by its summary, else by its type's name.
QString billName(const QString& code, const QString& type, const QString& summary)
{
    // The first name that is not empty wins; an unknown type without code or summary is named by
    // the raw type value.
    if (!code.isEmpty()) return code;
    if (!summary.isEmpty()) return summary;
    const BillTypeInfo* info = FindBillType(type);
    return info ? QString::fromUtf8(info->name) : type;
}

// The refusal of a figure of the bill (`line` 0: of its header).
[[noreturn]] void refuseFigure(PostRun& run, FigureFault f, const QString& billCode, int line, const QString& column,
                               const QString& action)
{
    const QString where = QStringLiteral("单据【") + billCode + QStringLiteral("】") +
        (line > 0 ? QStringLiteral("第") + QString::number(line) + QStringLiteral("行") : QString()) +
        QStringLiteral("的【") + figureCaption(column) + QStringLiteral("】");
    // The cases need no break, since PostRun::refuse throws. TooLarge is the fault that goes
    // through default to the message after the switch.
    switch (f) {
    case FigureFault::NotNumber:
        run.refuse(plainMessage(where + QStringLiteral("不是数字，不能") + action + QStringLiteral("！")));
    case FigureFault::TooManyDigits:
        run.refuse(plainMessage(where + QStringLiteral("超过15位有效数字，不能") + action + QStringLiteral("！")));
    case FigureFault::OffUnit:
        run.refuse(plainMessage(where + QStringLiteral("超过4位小数，不能") + action + QStringLiteral("！")));
    default:
        break;
    }
    run.refuse(plainMessage(where + QStringLiteral("超出范围（绝对值不能超过10000000000000），不能") + action +
                            QStringLiteral("！")));
}

// The first line, in stored order, holding a figure the books cannot take
// in the columns from `first` refuses the bill; with `units`, also an amount
// finer than the unit (a draft; a bill posted by older books reads as its
// nearest unit).
void refuseInexactRows(PostRun& run, const plat::Rows& rows, int first, const QStringList& columns, bool units,
                       const QString& billCode, const QString& action)
{
    // Lines are numbered from 1 by their place in the result, not by orderid, so the query's order
    // decides which number the user is told.
    int n = 0;
    for (const QVariantList& v : rows.data) {
        ++n;
        // Column i of `columns` is at index first + i of the row. With goods lines `first` is 9,
        // so the REAL columns are tested where goodsLinesSql appended them; with a plain select it
        // is 0.
        for (int i = 0; i < columns.size(); ++i)
            if (const FigureFault f = figureFault(v.at(first + i), units && isAmountColumn(columns.at(i)));
                f != FigureFault::None)
                refuseFigure(run, f, billCode, n, columns.at(i), action);
    }
}

// The bill's total, received and paid amounts from column `first` of h.
void refuseInexactTotals(PostRun& run, const plat::Row& h, int first, bool units, const QString& billCode,
                         const QString& action)
{
    static const QStringList columns{QStringLiteral("total"), QStringLiteral("intotal"), QStringLiteral("outtotal")};
    for (int i = 0; i < 3; ++i)
        if (const FigureFault f = figureFault(h.value(first + i), units); f != FigureFault::None)
            refuseFigure(run, f, billCode, 0, columns.at(i), action);
}

// The settlement rows saved with a payment or receipt hold amounts like its
// lines, counted from 1 in stored order.
void refuseInexactSettlement(PostRun& run, long long id, const QString& billCode, const QString& action)
{
    const plat::Rows rows =
        AppDb().query(QStringLiteral("select total from balance where billid=? order by orderid, rowid"), {id});
    // The unit test is fixed to true here, so this suits drafts only.
    refuseInexactRows(run, rows, 0, {kSettledColumn}, true, billCode, action);
}

// A bill adds up as its window makes it: the header's total is the sum of
// its lines' amounts (of the products on a production bill, of the
// adjustments on a cost adjustment); a cash expense is paid in whole. A
// bill whose poster refuses it without lines is left to that refusal.
void refuseOffTotal(PostRun& run, const BillTypeInfo& info, long long id, const QString& billCode)
{
    const QString table = QLatin1String(info.detailTable);
    const plat::Rows h =
        AppDb().query(QStringLiteral("select total, outtotal, detailcount, "
                                     "(select count(*) from %1 where billid=?) as lines from billindex where billid=?")
                          .arg(table),
                      {id, id});
    if (h.empty()) return;
    // The line count the header states is the lines' count (a payment's
    // or receipt's counts its settlement rows, which are checked apart).
    const QVariant count = h.first().value("detailcount");
    // The count must be stored as an integer: a text or NULL is refused even if it would read as
    // the right number. This comes before the test for missing lines, so a header that states 2
    // over an empty detail table is refused here.
    if (!SettlesOthers(info.type) &&
        (count.typeId() != QMetaType::LongLong || count.toLongLong() != h.first().integer("lines")))
        run.refuse(plainMessage(QStringLiteral("单据【") + billCode +
                                QStringLiteral("】的【明细行数】与明细不一致，不能过账！")));
    const bool produce = info.type == btProduceBill;
    const bool noLinesRefused = detailColumnsOf(table).goods || info.type == btProduceBill ||
        info.type == btAdPriceBill || info.type == btPayBill || info.type == btGatheringBill;
    // For the other types an empty detail table goes on to the comparison: the sum is 0, and only
    // a header total of 0 passes.
    if (noLinesRefused && !AppDb().exists(QStringLiteral("select 1 from %1 where billid=?").arg(table), {id})) return;
    // Summed as Decimal, so that the comparison with the header can be exact. Lines of 60 and 30
    // under a header of 100 give 90 and are refused; no tolerance is applied.
    Decimal lines;
    AppDb().each(QStringLiteral("select total from %1 where billid=?%2 order by rowid")
                     .arg(table, produce ? QStringLiteral(" and direction=1") : QString()),
                 {id}, [&lines](const plat::Cursor& c) { lines += BookDecimal(c.number(0)); });
    const Decimal total = BookDecimal(h.first().num("total"));
    auto refuse = [&](const QString& column) {
        run.refuse(plainMessage(QStringLiteral("单据【") + billCode + QStringLiteral("】的【") + figureCaption(column) +
                                QStringLiteral("】与明细合计不一致，不能过账！")));
    };
    if (total != lines) refuse(QStringLiteral("total"));
    if (info.type == btCashExpenseBill && BookDecimal(h.first().num("outtotal")) != total)
        refuse(QStringLiteral("outtotal"));
}

// A bill whose date is no real "YYYY-MM-DD" day, or dated before the open
// period, is refused; the period comes from the
// database inside the transaction, so a month end another workstation has
// just committed counts. So is a number beyond exact cents. The goods lines
// read for that check are kept for the poster.
void checkHeader(PostRun& run, long long id, const OpenPeriod& open)
{
    // The columns are read by index below: 0 date, 1 type, 2 to 4 the three amounts, 5 warehouse,
    // 6 code, 7 summary. A column added in between shifts them all.
    const plat::Rows r =
        AppDb().query(QStringLiteral("select " BILLDATE_AS_STORED
                                     ", billtype, total, intotal, outtotal, ktypeid, billcode, summary from billindex "
                                     "where billid=?"),
                      {id});
    if (r.empty()) return; // gone: the poster says so
    const plat::Row h = r.first();
    const QString date = h.str(0);
    const QString name = billName(h.str(6), h.str(1), h.str(7));
    // The strict day check comes first, because isOnOrAfter parses loosely and would let through
    // spellings that are refused here.
    if (!plat::parseDate(date).isValid()) run.refuse(badDateRefusal(h.str(6), date));
    if (!isOnOrAfter(date, open.begin)) run.refuse(beforePeriodRefusal(date, open.begin));
    const QString action = QStringLiteral("过账");
    // With an unknown bill type no line can be checked, but the header's amounts still are.
    if (const BillTypeInfo* info = FindBillType(h.str(1))) {
        const QString table = QLatin1String(info->detailTable);
        const DetailColumns cols = detailColumnsOf(table);
        if (cols.goods) {
            const QString ktypeId = h.str(5);
            // One query serves both the check and the posting: the appended REAL columns are for
            // the check, the fixed columns in front for goodsLinesOf.
            plat::Rows lines = AppDb().query(goodsLinesSql(table, cols.real), {ktypeId, id});
            refuseInexactRows(run, lines, kGoodsLineColumns, cols.real, true, name, action);
            // Handed over only after the check has passed. The warehouse is kept with the rows
            // because nowqty and costprice belong to that warehouse alone.
            run.keepLines(table, id, ktypeId, std::move(lines));
        } else if (!cols.real.isEmpty()) {
            const plat::Rows lines = AppDb().query(
                QStringLiteral("select %1 from %2 where billid=? order by rowid").arg(cols.real.join(u','), table),
                {id});
            refuseInexactRows(run, lines, 0, cols.real, true, name, action);
        }
        if (SettlesOthers(info->type)) refuseInexactSettlement(run, id, name, action);
    }
    refuseInexactTotals(run, h, 2, true, name, action);
    // Comes last, so the sums are made from figures already known to be numbers within range.
    if (const BillTypeInfo* info = FindBillType(h.str(1))) refuseOffTotal(run, *info, id, name);
}

// The condition ifcheck=0 makes the update itself the test for a double posting. If another
// workstation posted the bill first, no row changes, the refusal is thrown, and everything this
// pass wrote is rolled back. The bill's period becomes the open one, replacing a period that
// writePostLog may have set earlier in the pass.
void markPosted(PostRun& run, long long id, const OpenPeriod& open)
{
    const int changed = AppDb().exec(
        QStringLiteral("update billindex set ifcheck=1, passtime=?, period=? where billid=? and ifcheck=0"),
        {plat::env::nowText(), open.period, id});
    if (changed == 0)
        run.refuse(message(QStringLiteral("提示"), QStringLiteral("该单据已经被别人过账！"), plat::ui::Icon::Warning));
    // Only reached when the bill changed from draft to posted in this pass, so each posting counts
    // once.
    AppDb().exec(QStringLiteral("update monthproc set billcount=billcount+1 where period=?"), {open.period});
}

} // namespace

// An empty result means the question has not been answered yet, which is different from an answer
// of no.
std::optional<bool> PostAnswers::question(const QString& key, int line) const
{
    const auto it = questions_.constFind(keyOf(key, line));
    if (it == questions_.constEnd()) return std::nullopt;
    return *it;
}

// Costs are kept by line number alone, so a line can have one typed cost per posting.
std::optional<double> PostAnswers::cost(int line) const
{
    const auto it = costs_.constFind(line);
    if (it == costs_.constEnd()) return std::nullopt;
    return *it;
}

// On the first pass this throws, and the code after the call does not run; on the rerun it returns
// the stored answer. Key and line identify the question, not its text, so two different questions
// on the same line need different keys, and the same question must come with the same key and line
// on each pass.
bool PostRun::ask(const QString& key, int line, const QString& caption, const QString& text, const QString& ptypeId)
{
    if (const auto a = answers_.question(key, line)) return *a;
    pending_ = PostPrompt{PostPrompt::Question, key, line, ptypeId, caption, text, plat::ui::Icon::Question};
    throw NeedAnswer{};
}

// Works like ask, but with a number. A returned cost has passed askPending, so it is finite and
// above 0.
double PostRun::cost(int line, const QString& caption, const QString& prompt, const QString& ptypeId)
{
    if (const auto c = answers_.cost(line)) return *c;
    pending_ =
        PostPrompt{PostPrompt::Input, QStringLiteral("cost"), line, ptypeId, caption, prompt, plat::ui::Icon::None};
    throw NeedAnswer{};
}

// Only queues the notice and lets the posting go on; runPoster shows the queue when the pass has
// ended, whether it committed or not.
void PostRun::notice(const PostPrompt& p)
{
    notices_.push_back(p);
}

// Never returns. The message is stored first, since the exception carries nothing and runPoster
// reads it from the run.
void PostRun::refuse(const PostPrompt& p)
{
    refusal_ = p;
    throw Refusal{};
}

// Ends the posting like a refusal but stores no message, so the user sees only the queued notices.
void PostRun::stop()
{
    throw Refusal{};
}

// The figure checks of checkHeader for a caller with its own action name: amounts finer than the
// unit are accepted, and neither the date, the settlement rows nor the sums are looked at. A bill
// that is gone passes silently. It throws through run.refuse, so the caller must be ready for a
// Refusal.
void refuseInexact(PostRun& run, long long billId, const QString& action)
{
    const plat::Rows h = AppDb().query(
        QStringLiteral("select billtype, total, intotal, outtotal, billcode, summary from billindex where billid=?"),
        {billId});
    if (h.empty()) return;
    const QString code = billName(h.first().str(4), h.first().str(0), h.first().str(5));
    if (const BillTypeInfo* info = FindBillType(h.first().str(0))) {
        const QString table = QLatin1String(info->detailTable);
        const DetailColumns cols = detailColumnsOf(table);
        if (!cols.real.isEmpty()) {
            const plat::Rows lines = AppDb().query(
                QStringLiteral("select %1 from %2 where billid=? order by rowid").arg(cols.real.join(u','), table),
                {billId});
            refuseInexactRows(run, lines, 0, cols.real, false, code, action);
        }
    }
    refuseInexactTotals(run, h.first(), 1, false, code, action);
}

// There is room for one set of lines; a second call replaces the first.
void PostRun::keepLines(const QString& table, long long billId, const QString& ktypeId, plat::Rows rows)
{
    kept_ = KeptLines{table, billId, ktypeId, std::move(rows)};
}

// Hands the kept rows out once. The slot is emptied even when table, bill or warehouse do not
// match, so a second call gives nothing and the caller has to query again, which then sees the
// stock as moved so far.
std::optional<plat::Rows> PostRun::takeLines(const QString& table, long long billId, const QString& ktypeId)
{
    std::optional<KeptLines> k = std::move(kept_);
    // Moving from an optional leaves it engaged with a moved-from value, so it must be reset
    // explicitly.
    kept_.reset();
    // A null and an empty QString compare equal, so nullness is compared separately to keep the
    // two apart.
    if (!k || k->table != table || k->billId != billId || k->ktypeId != ktypeId ||
        k->ktypeId.isNull() != ktypeId.isNull())
        return std::nullopt;
    return std::move(k->rows);
}

// Throws when the period is missing or not a whole number, because no bill can be given a period
// then. A period without a monthproc row is let through with a null begin.
OpenPeriod openPeriod()
{
    OpenPeriod o;
    const plat::Rows r = AppDb().query(QStringLiteral("select subvalue from sysdata where subname='period'"));
    bool ok = false;
    // With no row, toInt is not called and ok stays false, so a missing period and an unreadable
    // one end in the same exception.
    o.period = r.empty() ? 0 : r.first().str(0).trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("posting: the current period is not recorded");
    const plat::Rows b = AppDb().query(QStringLiteral("select begindate from monthproc where period=?"), {o.period});
    o.begin = b.empty() ? QString() : b.first().str(0);
    return o;
}

// The first day of the period counts as inside: with begin 2024-03-01, a bill of 2024-03-01 passes
// and one of 2024-02-29 does not. If either date cannot be parsed the answer is false, so the bill
// is refused rather than posted without a period check.
bool isOnOrAfter(const QString& date, const QString& begin)
{
    const QDate d = plat::parseLooseDate(date);
    const QDate b = plat::parseLooseDate(begin);
    return d.isValid() && b.isValid() && d >= b;
}

PostPrompt beforePeriodRefusal(const QString& billDate, const QString& begin)
{
    return message(QStringLiteral("失败"),
                   QStringLiteral("说明：\n当前单据日期【") + billDate + QStringLiteral("】在本期开始日期【") + begin +
                       QStringLiteral("】之前\n\n处理方法：\n请讲单据日期调整到【") + begin + QStringLiteral("】之后"),
                   plat::ui::Icon::Information);
}

PostPrompt badDateRefusal(const QString& billCode, const QString& billDate)
{
    return message(QStringLiteral("失败"),
                   QStringLiteral("单据日期不合法！\n单据【") + billCode + QStringLiteral("】的单据日期【") + billDate +
                       QStringLiteral("】不是“年-月-日”（如2024-03-05）格式的日期。"),
                   plat::ui::Icon::Information);
}

PostPrompt plainMessage(const QString& text)
{
    return message(QString::fromUtf8(kAppTitle), text, plat::ui::Icon::None);
}

PostPrompt message(const QString& caption, const QString& text, plat::ui::Icon icon)
{
    PostPrompt p;
    p.kind = PostPrompt::Message;
    p.caption = caption;
    p.text = text;
    p.icon = icon;
    return p;
}

QString detailTableOf(TBillType type)
{
    return QString::fromLatin1(BillTypeOf(type).detailTable);
}

namespace {

// The moves of stock rows the bill being posted made so far, each as made.
std::vector<StockMove>& billStockMoves()
{
    // One list for the whole program, so postings must not overlap or nest: a second one would
    // clear or mix up the moves of the first.
    static std::vector<StockMove> moves;
    return moves;
}

// A move of q and total that left the row stored with the figures of s.
void noteStockMove(const QString& k, const QString& p, const Decimal& q, const Decimal& total, const StoredStock& s)
{
    // A removed row is noted with stored figures of 0, whatever s holds.
    billStockMoves().push_back(StockMove{k, p, q, total, true, s.removed ? 0 : s.qty, s.removed ? 0 : s.total});
}

// The net move of each row, in the order the rows were first moved, with
// the figures its last move stored.
std::vector<StockMove> netStockMoves(const std::vector<StockMove>& moves)
{
    const std::vector<size_t> byRow = byStockRow(moves);
    std::vector<std::pair<size_t, StockMove>> net; // the row's first move, its net move
    for (size_t i = 0; i < byRow.size();) {
        StockMove m = moves[byRow[i]];
        size_t j = i + 1;
        for (; j < byRow.size() && sameStockRow(moves[byRow[i]], moves[byRow[j]]); ++j) {
            const StockMove& x = moves[byRow[j]];
            m.qty += x.qty;
            m.total += x.total;
            // The amounts are added up, but the stored figures are overwritten, since each move
            // stored the row's full new figures and only the last set is still in the table.
            m.stored = x.stored;
            m.storedQty = x.storedQty;
            m.storedTotal = x.storedTotal;
        }
        net.emplace_back(byRow[i], std::move(m));
        i = j;
    }
    // Grouping has lost the order of first moves, so it is restored from the index kept with each
    // net move.
    std::sort(net.begin(), net.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StockMove> out;
    out.reserve(net.size());
    for (auto& n : net)
        out.push_back(std::move(n.second));
    return out;
}

} // namespace

// Needed at the start of each pass: a pass that was rolled back leaves its moves in the list
// though its stock rows were undone, and a rerun would count them twice.
void startStockMoves()
{
    billStockMoves().clear();
}

// Reads back the account rows the body inserted for this bill, so it has to run after the body and
// before the commit. Rows written later would be in the journal without having moved a balance.
void applyJournal(long long billId)
{
    std::vector<JournalMove> rows;
    AppDb().each(QStringLiteral("select atypeid, btypeid, total from listtable where billid=? order by rowid"),
                 {billId}, [&rows](const plat::Cursor& c) {
                     rows.push_back({c.text(0), c.text(1), BookAmount(c.number(2))});
                 });
    // What the whole bill leaves, its stock rows included, stays within the
    // books' limit. The record keeps its room for the next bill, unless a
    // large bill made it.
    std::vector<StockMove>& made = billStockMoves();
    const std::vector<StockMove> stock = netStockMoves(made);
    // Emptied before the balances are applied, so an exception from ApplyJournalRows leaves no
    // moves behind.
    made.clear();
    if (made.capacity() > 1024) made.shrink_to_fit();
    ApplyJournalRows(rows, stock);
}

BadAmount::BadAmount() : std::runtime_error("数量、单价或金额将超出范围（绝对值不能超过10000000000000），单据未处理！")
{
}

// The gate for figures on their way into the database: it turns the Decimal into the double to be
// stored and throws BadAmount when that is outside the limit. runPoster reports this as a refusal,
// so the whole bill is undone.
double finite(const Decimal& v)
{
    const double d = BookDouble(v);
    if (!IsExactAmount(d)) throw BadAmount();
    return d;
}

// A bad id is an error of the caller, not something the user can correct, so it is a plain
// exception and not a refusal.
long long billIdOf(const QString& billId)
{
    bool ok = false;
    const long long id = billId.trimmed().toLongLong(&ok);
    if (!ok) throw std::runtime_error("posting: the bill id is not a number");
    return id;
}

// Opens no transaction of its own, so that runPoster can make the log part of the posting's
// transaction.
void writePostLog(long long billId, const PostLog& log)
{
    if (!log.summary.isEmpty()) InsertSysLogRow(log.summary);
    if (log.period) AppDb().exec(QStringLiteral("update billindex set period=? where billid=?"), {*log.period, billId});
}

// For use when the posting's transaction is gone: writes the same rows in a transaction of their
// own, or does nothing if the log is empty.
void commitPostLog(long long billId, const PostLog& log)
{
    if (log.summary.isEmpty() && !log.period) return;
    plat::Transaction t(AppDb());
    writePostLog(billId, log);
    t.commit();
}

bool runPoster(const QString& billId, const PostLog& log, const std::function<void(PostRun&)>& body)
{
    const long long id = billIdOf(billId);
    PostAnswers answers;
    // A refusal keeps the log's rows, written after the roll-back and before
    // any message.
    auto refused = [&](const PostRun& run, const std::optional<PostPrompt>& last) {
        commitPostLog(id, log);
        showNotices(run, answers);
        if (last) postDialogs().show(*last);
        return false;
    };
    for (;;) {
        PostRun run(answers);
        try {
            // Declared inside the try block, so it is destroyed before a handler runs; without a
            // commit the pass is then already rolled back when a dialog opens.
            plat::Transaction t(AppDb());
            startStockMoves();
            writePostLog(id, log);
            const OpenPeriod open = openPeriod();
            // Comes before the body, so a bad figure is refused before stock moves, and the lines
            // kept here are ready for linesOrRefuse.
            checkHeader(run, id, open);
            body(run);
            // The bill is marked and the balances are moved only after the body has finished
            // without a question or refusal.
            markPosted(run, id, open);
            applyJournal(id);
            t.commit();
        } catch (const NeedAnswer&) {
            showNotices(run, answers);
            if (askPending(*run.pending(), answers)) continue;
            return refused(run, std::nullopt);
        } catch (const Refusal&) {
            return refused(run, run.refusal());
        } catch (const BadLine& e) {
            // These types derive from std::runtime_error or carry their own text, and their
            // handlers must stand before the one for std::exception, which would otherwise take a
            // bad line for a program error.
            return refused(run, plainMessage(QString::fromUtf8(e.what())));
        } catch (const BadAmount& e) {
            return refused(run, plainMessage(QString::fromUtf8(e.what())));
        } catch (const BalanceTooLarge& e) {
            return refused(run, plainMessage(e.text()));
        } catch (const std::exception&) {
            // An unexpected error goes on to the caller. Unlike a refusal, it leaves no log rows,
            // because commitPostLog is not called.
            showNotices(run, answers);
            throw;
        }
        showNotices(run, answers);
        return true;
    }
}

// A missing bill gives a header with found false and no exception, so callers have to test found
// before using the rest. The amounts become Decimal here; the date is in the form the date checks
// expect.
Header readHeader(long long billId)
{
    Header h;
    const plat::Rows r = AppDb().query(QStringLiteral("select billid, billcode, billtype, " BILLDATE_AS_STORED
                                                      ", btypeid, ktypeid, etypeid, "
                                                      "etypeid2, atypeid, ifcheck, total, intotal, outtotal "
                                                      "from billindex where billid=?"),
                                       {billId});
    if (r.empty()) return h;
    const plat::Row row = r.first();
    h.found = true;
    h.billid = row.integer("billid");
    h.billcode = row.str("billcode");
    h.billtype = row.str("billtype");
    h.billdate = row.str("billdate");
    h.btypeid = row.str("btypeid");
    h.ktypeid = row.str("ktypeid");
    h.etypeid = row.str("etypeid");
    h.etypeid2 = row.str("etypeid2");
    h.atypeid = row.str("atypeid");
    h.ifcheck = int(row.integer("ifcheck"));
    h.total = BookDecimal(row.num("total"));
    h.intotal = BookDecimal(row.num("intotal"));
    h.outtotal = BookDecimal(row.num("outtotal"));
    return h;
}

// For code that cannot go on without the bill: a missing row throws. The storage types are checked
// separately because reading the amounts as numbers would hide a NULL as 0. The caller's type
// replaces the one stored in the bill.
Header postedHeader(long long billId, const QString& type)
{
    Header h = readHeader(billId);
    if (!h.found) throw std::runtime_error("posting: the bill is gone");
    const plat::Rows r = AppDb().query(
        QStringLiteral("select typeof(total), typeof(intotal), typeof(outtotal) from billindex where billid=?"),
        {billId});
    for (int i = 0; i < 3; ++i) {
        const QString t = r.first().str(i);
        if (t != QLatin1String("real") && t != QLatin1String("integer"))
            throw std::runtime_error("posting: an amount of the bill is not a number");
    }
    h.billtype = type;
    return h;
}

// The message is kept as UTF-8, which runPoster decodes again; n keeps the line number for callers
// that want it without the text.
BadLine::BadLine(int line)
    : std::runtime_error(
          (QStringLiteral("第") + QString::number(line) + QStringLiteral("行数据不合法，不能过账！")).toStdString()),
      n(line)
{
}

namespace {
Decimal lineNumberOf(const QVariant& v, int n);
} // namespace

Decimal lineNumber(const plat::Row& r, QAnyStringView name, int n)
{
    return lineNumberOf(r.value(name), n);
}

namespace {

// The strict reader for a line's own figures: NULL, text or bytes throw BadLine with the line's
// number instead of counting as 0. lineValueNumber is the lenient counterpart.
Decimal lineNumberOf(const QVariant& v, int n)
{
    bool ok = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        d = v.toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !IsExactAmount(d)) throw BadLine(n);
    return BookDecimal(d);
}

// Where the goods line's columns are in a result, looked up once.
struct GoodsColumns {
    int orderid, ptypeid, comment, fullname, qty, price, total;
    // Takes the first column of that name. This matters for kept rows, where qty, price and total
    // can occur twice: once in the fixed part and once among the appended REAL columns. A missing
    // column throws, so no index is ever -1.
    static int at(const QStringList& cols, QLatin1StringView name)
    {
        for (int i = 0; i < cols.size(); ++i)
            if (cols.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
        throw plat::DbError(QStringLiteral("no column %1").arg(name));
    }
    explicit GoodsColumns(const QStringList& cols)
    {
        auto at = [&cols](QLatin1StringView name) { return GoodsColumns::at(cols, name); };
        orderid = at(QLatin1StringView("orderid"));
        ptypeid = at(QLatin1StringView("ptypeid"));
        comment = at(QLatin1StringView("comment"));
        fullname = at(QLatin1StringView("fullname"));
        qty = at(QLatin1StringView("qty"));
        price = at(QLatin1StringView("price"));
        total = at(QLatin1StringView("total"));
    }
};

// As plat::Row::num and Row::integer read a value.
double lineValueNumber(const QVariant& v)
{
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

long long lineValueInteger(const QVariant& v)
{
    if (v.isNull()) return 0;
    // A number stored as REAL is rounded to the nearest whole one, so 2.6 gives 3.
    if (v.typeId() == QMetaType::Double) return static_cast<long long>(std::llround(v.toDouble()));
    bool ok = false;
    const long long n = v.toLongLong(&ok);
    return ok ? n : 0;
}

GoodsLine goodsLineAt(const plat::Row& r, const GoodsColumns& c, int n)
{
    GoodsLine l;
    l.n = n;
    l.orderid = int(lineValueInteger(r.value(c.orderid)));
    l.ptypeid = r.str(c.ptypeid);
    l.comment = r.str(c.comment);
    l.fullname = r.str(c.fullname);
    l.qty = lineNumberOf(r.value(c.qty), n);
    l.price = lineNumberOf(r.value(c.price), n);
    l.total = lineNumberOf(r.value(c.total), n);
    // Quantity and price can each be in range while their product is not: 10,000,000 times
    // 10,000,000 is 10^14, above the limit of 10^13. Such a line is refused before a poster
    // calculates with it.
    if (!IsExactAmount(BookDouble(l.qty * l.price))) throw BadLine(n);
    return l;
}

} // namespace

// The same reading as goodsLineAt, but looking up columns by name for each value, for a single row
// with no prepared GoodsColumns. The two must stay in step. The stock and cost fields keep their
// defaults.
GoodsLine goodsLineOf(const plat::Row& r, int n)
{
    GoodsLine l;
    l.n = n;
    l.orderid = int(r.integer("orderid"));
    l.ptypeid = r.str("ptypeid");
    l.comment = r.str("comment");
    l.fullname = r.str("fullname");
    l.qty = lineNumber(r, "qty", n);
    l.price = lineNumber(r, "price", n);
    l.total = lineNumber(r, "total", n);
    if (!IsExactAmount(BookDouble(l.qty * l.price))) throw BadLine(n);
    return l;
}

namespace {

// Turns query rows into lines numbered from 1 in stored order. The stock figures are those at the
// time of the query: two lines of the same goods carry the same nowqty, even after posting the
// first has moved the stock.
std::vector<GoodsLine> goodsLinesOf(const plat::Rows& rows)
{
    std::vector<GoodsLine> lines;
    lines.reserve(size_t(rows.count()));
    if (rows.empty()) return lines;
    const GoodsColumns cols(rows.columns);
    const int nowqty = GoodsColumns::at(rows.columns, QLatin1StringView("nowqty"));
    const int costprice = GoodsColumns::at(rows.columns, QLatin1StringView("costprice"));
    int n = 0;
    for (const plat::Row r : rows) {
        GoodsLine l = goodsLineAt(r, cols, ++n);
        l.nowqty = BookDecimal(lineValueNumber(r.value(nowqty)));
        l.costprice = BookDecimal(lineValueNumber(r.value(costprice)));
        l.costtotal = costOf(l.costprice, l.qty);
        // The cost total is checked apart from the selling amount, because the stock's cost price
        // can be much higher than the line's price.
        if (!IsExactAmount(BookDouble(l.costtotal))) throw BadLine(n);
        lines.push_back(l);
    }
    return lines;
}

} // namespace

std::vector<GoodsLine> goodsLines(const QString& table, long long billId, const QString& ktypeId)
{
    // The warehouse is bound first, as goodsLinesSql requires. A null or unknown warehouse finds
    // no stock, so the lines come back with zero stock and cost.
    return goodsLinesOf(AppDb().query(goodsLinesSql(table, {}), {ktypeId, billId}));
}

// Reads the row as it stands now, including what earlier lines of the same bill did to it. If no
// row exists, found stays false.
StockRow readStock(const QString& ktypeId, const QString& ptypeId)
{
    StockRow s;
    static const QString sql =
        QStringLiteral("select qty, price, total, lastprice from goodsstocks where ktypeid=? and ptypeid=?");
    AppDb().each(sql, {ktypeId, ptypeId}, [&s](const plat::Cursor& c) {
        // Only the first row counts, should the query give more than one.
        if (s.found) return;
        s.found = true;
        s.qty = BookDecimal(c.number(0));
        s.price = BookDecimal(c.number(1));
        s.total = BookAmount(c.number(2));
        s.lastprice = BookDecimal(c.number(3));
    });
    return s;
}

// Writes the goods movement under the stock account. The signs are taken as given, so the caller
// decides what is incoming and outgoing. finite runs on each figure before the insert, so one out
// of range stores nothing.
void stockJournal(const Header& h, const GoodsLine& l, const Decimal& qty, const Decimal& costprice,
                  const Decimal& costtotal, const Decimal& price, const Decimal& total)
{
    AppDb().exec(QStringLiteral("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                                "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                                "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {h.billid, l.orderid, h.billdate, h.billtype, AtypeStock, l.ptypeid, h.btypeid, h.etypeid, h.etypeid2,
                  h.ktypeid, finite(qty), finite(costprice), finite(costtotal), finite(price), finite(total),
                  l.comment});
}

// Rounds the product to the unit of amounts, so cost totals can be added and compared without
// leftover digits.
Decimal costOf(const Decimal& c, const Decimal& q)
{
    return AmountUnit(c * q);
}

// Takes the rows checkHeader has already read when table, bill and warehouse agree, and queries
// otherwise. The refusal throws, so the returned list is never empty.
std::vector<GoodsLine> linesOrRefuse(PostRun& run, const QString& table, long long id, const QString& ktypeId)
{
    std::optional<plat::Rows> kept = run.takeLines(table, id, ktypeId);
    std::vector<GoodsLine> lines = kept ? goodsLinesOf(*kept) : goodsLines(table, id, ktypeId);
    if (lines.empty()) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
    return lines;
}

// May leave through an exception on the first pass, as the cost comes from PostRun::cost; the line
// number ties the typed cost to this line.
Decimal costPrompt(PostRun& run, const GoodsLine& l, const QString& caption, const QString& tail)
{
    return BookDecimal(run.cost(
        l.n, caption, QStringLiteral("请输入【") + l.fullname + QStringLiteral("】的成本价") + tail, l.ptypeid));
}

namespace {

void warnCost(PostRun& run, int n, const Decimal& price)
{
    if (const auto w = abnormalCostWarning(n, price)) run.notice(*w);
}

} // namespace

// Reads the stock row itself just before the move, so repeated goods in a bill build on each
// other. The price u is passed both as the new price and as the last price.
void stockReceipt(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& u,
                  const Decimal& a, int n)
{
    if (const auto np = moveStock(k, p, readStock(k, p), q, a, StockPrice::Set, u, u)) warnCost(run, n, *np);
}

Decimal lineCost(const StockRow& r, const Decimal& q, const Decimal& c)
{
    return StockIssueCost(figuresOf(r), q, c);
}

StockFigures figuresOf(const StockRow& r)
{
    return StockFigures{r.found, r.qty, r.price, r.total};
}

// Works out the row's new figures, writes them and records the move. The written quantity and
// total are full figures, not differences, so r must be the row as it is now: one read before an
// earlier move of the same goods would wipe that move out. Returns the row's price for the cost
// warning, or nothing when the row is new or was removed.
std::optional<Decimal> moveStock(const QString& k, const QString& p, const StockRow& r, const Decimal& q,
                                 const Decimal& cost, StockPrice rule, const Decimal& newPrice,
                                 const std::optional<Decimal>& lastprice, bool removeEmpty)
{
    const MovedStock m = MoveStockFigures(figuresOf(r), q, cost, rule, newPrice, removeEmpty);
    // finite throws here, ahead of WriteStockRow, so a figure out of range never reaches the stock
    // table.
    StoredStock s{r.found, m.removed, finite(m.qty), finite(m.total), {}, {}};
    if (!r.found) {
        s.price = finite(m.price);
        // A new row needs a last price too; without one from the caller it takes newPrice. An
        // existing row gets its price written only if it changed and its last price only if one
        // was given.
        s.lastprice = finite(lastprice.value_or(newPrice));
    } else {
        if (m.price != r.price) s.price = finite(m.price);
        if (lastprice) s.lastprice = finite(*lastprice);
    }
    if (m.removed) s = StoredStock{true, true, 0, 0, {}, {}};
    WriteStockRow(k, p, s);
    // Records the difference between the old and new row, not q and cost, so the net moves add up
    // to what the row really gained or lost.
    noteStockMove(k, p, r.found ? m.qty - r.qty : m.qty, r.found ? m.total - r.total : m.total, s);
    if (!r.found || m.removed) return std::nullopt;
    return m.price;
}

// Takes quantity and cost as positive figures and negates them here, so a caller must not pass
// them negated. Here r comes from the caller, who must have read it after the last move of these
// goods.
void stockIssue(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& c,
                const Decimal& cost, int n, const StockRow& r)
{
    if (const auto np = moveStock(k, p, r, -q, -cost, StockPrice::Keep, c)) warnCost(run, n, *np);
}

void stockReturn(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& c,
                 const Decimal& cost, int n, const StockRow& r, bool atRowRate)
{
    // With atRowRate the goods come back under the Keep rule that an issue uses; otherwise the Set
    // rule applies with c as the price.
    if (const auto np = moveStock(k, p, r, q, cost, atRowRate ? StockPrice::Keep : StockPrice::Set, c))
        warnCost(run, n, *np);
}

// `buy` indexes both arrays: false is 0, the sale columns, true is 1, the buying columns. One row
// per partner and goods holds both sides, so the update is tried first and leaves the other side
// alone; the insert runs only if no row was changed. The bound values stand in a different order
// in the two statements.
void lastPrice(const QString& b, const QString& p, const Decimal& price, bool buy, const QString& now)
{
    static const QString update[2] = {
        QStringLiteral("update pricefollow set saleprice=?, saledate=? where btypeid=? and ptypeid=?"),
        QStringLiteral("update pricefollow set buyprice=?, buydate=? where btypeid=? and ptypeid=?"),
    };
    static const QString insert[2] = {
        QStringLiteral("insert into pricefollow(btypeid, ptypeid, saleprice, saledate) values(?,?,?,?)"),
        QStringLiteral("insert into pricefollow(btypeid, ptypeid, buyprice, buydate) values(?,?,?,?)"),
    };
    if (AppDb().exec(update[buy], {finite(price), now, b, p}) > 0) return;
    AppDb().exec(insert[buy], {b, p, finite(price), now});
}

// Inserts an account row but moves no balance; applyJournal does that later from these rows. The
// limit is tested first, and the exception names the account by its full name, or by its id if no
// name is found.
void accountJournal(const Header& h, const QString& atypeId, const Decimal& amount)
{
    // An amount reaching 10^11 would lose its units in the 15 digits stored.
    if (!IsBalanceWithinLimit(amount)) {
        const QString name =
            AppDb().scalar(QStringLiteral("select fullname from b_atype where typeid=?"), {atypeId}).toString();
        throw BalanceTooLarge(QStringLiteral("科目【") + (name.isEmpty() ? atypeId : name) + QStringLiteral("】的金额"),
                              amount);
    }
    AppDb().exec(
        QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                       "total, costtotal) values(?,?,?,?,?,?,?,?,0)"),
        {h.billid, h.billdate, h.billtype, h.btypeid, h.etypeid, h.etypeid2, atypeId, finite(amount)});
}

// Splits a bill between the money account and the partner's account. With a total of 100 and sign
// positive, s = 100 books 100 to h.atypeid alone, s = 0 books 100 to the partner alone, and s = 30
// books 30 and 70. A negative sign turns only the money row, so 30 gives -30 and still 70. Paying
// 120 books -20 to the partner.
void settleAtOnceRows(const Header& h, const Decimal& s, int sign, const QString& partnerAccount)
{
    const Decimal money = sign < 0 ? -s : s;
    // Tested before zero, so a bill with total 0 and nothing paid still gets one row of 0 on the
    // money account.
    if (s == h.total) {
        accountJournal(h, h.atypeid, money);
    } else if (s.isZero()) {
        accountJournal(h, partnerAccount, h.total);
    } else {
        accountJournal(h, h.atypeid, money);
        accountJournal(h, partnerAccount, h.total - s);
    }
}

// Both bill ids are the bill's own, so the row settles the bill against itself, as its first and
// only settlement line.
void settleAtOnceRow(const Header& h, const Decimal& s, int direction)
{
    AppDb().exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                                "values(?,?,?,?,?,1)"),
                 {h.billid, h.billid, h.btypeid, finite(s), direction});
}

std::optional<PostPrompt> negativeStockRefusal(const QString& name, const Decimal& stock, const Decimal& issue)
{
    // Without a main frame there is no setting to read, and negative stock is treated as not
    // allowed.
    if (MainFrm && MainFrm->SysAllowNeg) return std::nullopt;
    // Issuing exactly what is there is fine: stock 5 and issue 5 pass, stock 5 and issue 6 are
    // refused.
    if (stock >= issue) return std::nullopt;
    return message(QStringLiteral("提示"),
                   QStringLiteral("商品【") + name +
                       QStringLiteral("】的库存将会出现负库存，而当前系统设置不允许负库存") +
                       QStringLiteral("\n\n\n※解决办法※：重新修改销售数量或者在【用户配置】中允许负库存。"),
                   plat::ui::Icon::Information);
}

std::optional<PostPrompt> abnormalCostWarning(int row, const Decimal& price)
{
    // A price of 0 is abnormal as well as a negative one. No main frame or the setting switched
    // off means no warning.
    if (!MainFrm || !MainFrm->SysCostAbnormity || price.sign() > 0) return std::nullopt;
    PostPrompt p = message(QStringLiteral("提示"),
                           QStringLiteral("若过账后，第【") + QString::number(row) +
                               QStringLiteral("】行商品的成本单价是 ") + plat::num::plainText(BookDouble(price)) +
                               QStringLiteral(" ，为异常现象！\n\n【原因】：请参阅帮助文件内的'关于负库存'\n\n"
                                              "【处理】：请及时做成本调价单来处理！"),
                           plat::ui::Icon::Information);
    // The line number becomes part of the notice's key, so warnings for different lines stay
    // apart.
    p.line = row;
    return p;
}

// Reads a stock row once per pass and repeats that answer afterwards. It shows the state before
// the bill only if the first call for the goods comes before their first move, so posters must
// check the cost before moving stock.
const PostRun::CheckedStock& PostRun::stockBeforeBill(const QString& ktypeId, const QString& ptypeId)
{
    // The separator keeps pairs apart that would otherwise join to the same text, such as 1 with
    // 23 and 12 with 3.
    const QString key = ktypeId + QLatin1Char('\x1f') + ptypeId;
    auto it = checkedStock_.find(key);
    if (it != checkedStock_.end()) return *it;
    return *checkedStock_.insert(key, readCheckedStock(ktypeId, ptypeId));
}

// Reads the row as it is at the moment of the call and keeps nothing. The goods' name comes
// through a left join, so a row whose goods are missing from b_ptype is still found.
PostRun::CheckedStock readCheckedStock(const QString& ktypeId, const QString& ptypeId)
{
    PostRun::CheckedStock c;
    const plat::Rows r =
        AppDb().query(QStringLiteral("select p.fullname, g.price, g.total from goodsstocks g "
                                     "left join b_ptype p on p.typeid=g.ptypeid where g.ptypeid=? and g.ktypeid=?"),
                      {ptypeId, ktypeId});
    if (!r.empty()) {
        c.found = true;
        c.fullname = r.first().str("fullname");
        c.price = r.first().num("price");
        c.total = r.first().num("total");
    }
    return c;
}

std::optional<PostPrompt> costPriceRefusal(PostRun& run, const QString& ptypeId, const QString& ktypeId,
                                           const Decimal& price)
{
    // The row as the bill found it: the cost the window offered for every
    // line of the goods, though an earlier line of the bill moved it since.
    return costPriceRefusal(run.stockBeforeBill(ktypeId, ptypeId), price);
}

// Without a run there is no remembered row, so this compares with the stock as it is now,
// including moves already made for the bill.
std::optional<PostPrompt> costPriceRefusal(const QString& ptypeId, const QString& ktypeId, const Decimal& price)
{
    return costPriceRefusal(readCheckedStock(ktypeId, ptypeId), price);
}

std::optional<PostPrompt> costPriceRefusal(const PostRun::CheckedStock& row, const Decimal& price)
{
    // Goods without a stock row have no current cost to differ from, so any price passes.
    if (!row.found) return std::nullopt;
    const double stockPrice = row.price;
    // A row with value but no positive price offers no usable rate and is let through. A row with
    // price 0 and total 0 is still compared.
    if (stockPrice <= 0 && row.total != 0) return std::nullopt;
    // The stored rate, as the picker offers it, so a price left as offered passes.
    const double a = StrToFloatStrict(FormatPrice(plat::num::plainText(stockPrice)));
    // Both sides go through the same price format and back, so they are compared at the precision
    // the user sees and plain equality is enough; a difference in digits that the format drops
    // does not count.
    const double b = StrToFloatStrict(FormatPrice(BookDouble(price)));
    if (a == b) return std::nullopt;
    return message(
        QStringLiteral("过账提示"),
        QStringLiteral("单据上商品【") + row.fullname +
            QStringLiteral("】的成本价和当前成本价不一致，不允许过账！\n\n"
                           "※产生原因※：在做该单子之后，其它单据影响了库存成本的变化。或者该单据为复制来的单据！\n\n"
                           "※解决方法※：修改该单据的明细或者删除该单据重新做。"),
        plat::ui::Icon::Information);
}

} // namespace posting
