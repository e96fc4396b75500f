#pragma once
// The poster frame and the stock and journal steps the posters combine.
//
// No dialog is shown while a poster's write transaction is open. A run that
// meets a question it has no answer for stops; the frame rolls back, shows
// what the run had to show so far, asks, records the answer and runs the
// poster again from the start. Answers are kept by question and line, so a
// question answered once in a posting is never asked again.

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/stockmove.h"
#include "platform/db.h"
#include "posting/dialogs.h"
#include "posting/postbill.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace posting {

// The books are computed in decimal (BookDecimal, BookDouble).
using plat::num::Decimal;

// The answers given so far in one posting.
class PostAnswers {
public:
    static QString keyOf(const QString& key, int line) { return key + QLatin1Char('#') + QString::number(line); }
    std::optional<bool> question(const QString& key, int line) const;
    std::optional<double> cost(int line) const;
    void setQuestion(const QString& key, int line, bool yes) { questions_.insert(keyOf(key, line), yes); }
    void setCost(int line, double c) { costs_.insert(line, c); }
    // Messages already shown in this posting, so a rerun does not repeat them.
    QSet<QString> shown;

private:
    QHash<QString, bool> questions_;
    QHash<int, double> costs_;
};

// Thrown inside a run: it needs an answer it does not have, or it refuses.
struct NeedAnswer { };
struct Refusal { };

// One run of a poster inside its transaction.
class PostRun {
public:
    explicit PostRun(PostAnswers& answers) : answers_(answers) { }

    // A Yes/No question: the answer given before, or the run stops to ask it.
    [[nodiscard]] bool ask(const QString& key, int line, const QString& caption, const QString& text,
                           const QString& ptypeId = {});
    // The cost prompt: the cost typed before, or the run stops to ask for it.
    double cost(int line, const QString& caption, const QString& prompt, const QString& ptypeId);
    // A message that lets the posting go on; shown after the transaction.
    void notice(const PostPrompt& p);
    // Ends the run with a message shown after the roll-back.
    [[noreturn]] void refuse(const PostPrompt& p);
    // Ends the run without a message (a question answered No).
    [[noreturn]] void stop();

    // A stock row as the bill found it, read at the first cost check of
    // its warehouse and goods in this run.
    struct CheckedStock {
        bool found = false;
        QString fullname;
        double price = 0, total = 0;
    };
    const CheckedStock& stockBeforeBill(const QString& ktypeId, const QString& ptypeId);

    const std::vector<PostPrompt>& notices() const { return notices_; }
    const std::optional<PostPrompt>& pending() const { return pending_; }
    const std::optional<PostPrompt>& refusal() const { return refusal_; }

    // The goods lines of a bill as the header check read them (the query of
    // goodsLines), handed once to the poster's first read of the same lines
    // before it writes anything.
    void keepLines(const QString& table, long long billId, const QString& ktypeId, plat::Rows rows);
    std::optional<plat::Rows> takeLines(const QString& table, long long billId, const QString& ktypeId);

private:
    struct KeptLines {
        QString table;
        long long billId = 0;
        QString ktypeId;
        plat::Rows rows;
    };
    PostAnswers& answers_;
    std::optional<KeptLines> kept_;
    QHash<QString, CheckedStock> checkedStock_;
    std::vector<PostPrompt> notices_;
    std::optional<PostPrompt> pending_;
    std::optional<PostPrompt> refusal_;
};

// Refuses a bill whose lines or header hold a figure the books cannot take
// (a draft written by another program), the first in stored order: one that
// is not a number (text, NULL) or has more than 15 significant digits
// (plat::num::isFifteenDigitFigure) names the bill, the line and the field;
// one beyond the size limit (IsExactAmount) gives "第n行数据不合法，不能<action>！",
// or "单据金额数据不合法，不能<action>！" in the header. An amount finer than the
// unit passes here: a bill posted by older books reads as its nearest unit.
// Posting refuses it, after the 15-digit test of each figure: "单据【code】
// 第n行的【金额】超过4位小数，不能过账！" (a draft without a code is named by its
// summary, else by its type's name).
void refuseInexact(PostRun& run, long long billId, const QString& action);

// The open period as the database holds it (sysdata "period" and its begin
// date in monthproc). Read inside a write transaction, it is the period
// another workstation's month end left, not the one in memory.
struct OpenPeriod {
    int period = 0;
    QString begin;
};
OpenPeriod openPeriod();
// True when both dates parse and `date` is not before `begin`.
bool isOnOrAfter(const QString& date, const QString& begin);
// The refusal of a bill dated before the period's begin date.
PostPrompt beforePeriodRefusal(const QString& billDate, const QString& begin);
// The refusal of a bill whose date is not a real day written "YYYY-MM-DD"
// (plat::parseDate): posted, it would fall out of every date range.
PostPrompt badDateRefusal(const QString& billCode, const QString& billDate);

// A plain message (the application's caption, no icon).
PostPrompt plainMessage(const QString& text);
PostPrompt message(const QString& caption, const QString& text, plat::ui::Icon icon);

// Runs the poster body in its transaction after the log's rows (a bill dated
// before the open period is refused first), then marks the bill posted,
// counts it in the current period and applies its journal rows; reruns
// with the answers so far until it commits or stops. True when posted; a
// refusal writes the log's rows alone in one commit and returns false; an
// error rolls everything back and propagates.
[[nodiscard]] bool runPoster(const QString& billId, const PostLog& log, const std::function<void(PostRun&)>& body);

// Writes the log's row and period stamp in the open transaction.
void writePostLog(long long billId, const PostLog& log);
// The same in a transaction of its own, for a posting that was refused.
void commitPostLog(long long billId, const PostLog& log);

// The detail table of a bill type.
QString detailTableOf(TBillType type);

// Applies the account journal rows of a bill to the account and partner
// balances, then checks what the bill left on the rows it touched
// (CheckBillBalances), a red reversal's as a bill's. The stock rows moved
// (moveStock) since startStockMoves are checked with them.
void applyJournal(long long billId);
// Starts the record of a bill's stock moves, at the start of its posting.
void startStockMoves();

// The header of a bill as the posters read it.
struct Header {
    bool found = false;
    long long billid = 0;
    QString billcode, billtype, billdate, btypeid, ktypeid, etypeid, etypeid2, atypeid;
    int ifcheck = 0;
    Decimal total, intotal, outtotal;
};
Header readHeader(long long billId);
// The header of a bill posted as `type` (its rows carry that code); a bill
// that is gone, or an amount of it that is not a number, fails the posting.
Header postedHeader(long long billId, const QString& type);

// A line whose quantity, price or amount is not a number within the size limit
// (IsExactAmount): the
// posting is refused with "第n行数据不合法，不能过账！".
struct BadLine : std::runtime_error {
    explicit BadLine(int line);
    int n;
};
// The number in column `name` of line n, read strictly: an integer or a real
// within the size limit (IsExactAmount); anything else (text, NULL, a blob, 1e14) throws BadLine.
Decimal lineNumber(const plat::Row& r, QAnyStringView name, int n);

// A goods line with the goods' stock in the header's warehouse.
struct GoodsLine {
    int n = 0; // position, from 1
    int orderid = 0;
    QString ptypeid, comment, fullname;
    Decimal qty, price, total;
    Decimal nowqty, costprice, costtotal; // costtotal: costprice times qty as stored
};
// Line n of a goods bill from its detail row: order, goods, comment, name,
// quantity, price and total; the stock fields stay 0.
GoodsLine goodsLineOf(const plat::Row& r, int n);
// The lines of a goods bill, with their stock in the warehouse (0 without).
std::vector<GoodsLine> goodsLines(const QString& table, long long billId, const QString& ktypeId);

// The stock row of a warehouse and goods.
struct StockRow {
    bool found = false;
    Decimal qty, price, total, lastprice;
};
StockRow readStock(const QString& ktypeId, const QString& ptypeId);

// A line's cost, c times q rounded to the amount unit, as its journal row
// stores it.
Decimal costOf(const Decimal& c, const Decimal& q);
// The lines with their stock; refuses a bill without lines.
std::vector<GoodsLine> linesOrRefuse(PostRun& run, const QString& table, long long id, const QString& ktypeId);
// The cost prompt of a line, under the poster's caption.
Decimal costPrompt(PostRun& run, const GoodsLine& l, const QString& caption, const QString& tail = {});

// Stock journal row.
void stockJournal(const Header& h, const GoodsLine& l, const Decimal& qty, const Decimal& costprice,
                  const Decimal& costtotal, const Decimal& price, const Decimal& total);
// Receipt of q at unit cost u worth a (the purchase): sets the rate.
void stockReceipt(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& u,
                  const Decimal& a, int n);
// The cost a line moving q out of the stock row r at unit cost c carries
// (q negative: into it): costOf(c, q), except a line taking the row's whole
// quantity, which takes its whole value, whatever the unit cost
// (StockIssueCost).
Decimal lineCost(const StockRow& r, const Decimal& q, const Decimal& c);
// A stock row's figures as the rule of its price reads them.
StockFigures figuresOf(const StockRow& r);
// Goods in set the rate (value over quantity after the move); goods out,
// and goods in at the row's own rate, keep it (StockRateRule).
using StockPrice = StockRateRule;
// The one mover of a stock row (its writes go through WriteStockRow, a
// figure that cannot be stored refused with BadAmount; the books' limit is
// checked on what the whole bill leaves, applyJournal). Moves the row r, as read by the
// caller with nothing written to it since, by exactly q and cost (both
// signed, positive into stock), its price by `rule` (MoveStockFigures): a
// new row takes its value over its quantity (newPrice at quantity 0;
// lastprice, or newPrice, as last price); a row whose quantity and value
// both come to 0 goes when removeEmpty. The row's price after the move when
// an existing row was updated (kept).
std::optional<Decimal> moveStock(const QString& k, const QString& p, const StockRow& r, const Decimal& q,
                                 const Decimal& cost, StockPrice rule, const Decimal& newPrice,
                                 const std::optional<Decimal>& lastprice = {}, bool removeEmpty = true);
// Issue of q at unit cost c and the line's cost from the stock row r as
// read by the caller: the row moves by -q and -cost and keeps its rate; the
// warning reads its price after the move.
void stockIssue(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& c,
                const Decimal& cost, int n, const StockRow& r);
// Receipt of q at unit cost c (the sale return) into the row r the same
// way: at the row's own rate (`atRowRate`) the rate stays, at a cost asked
// for it is set.
void stockReturn(PostRun& run, const QString& k, const QString& p, const Decimal& q, const Decimal& c,
                 const Decimal& cost, int n, const StockRow& r, bool atRowRate);
// Last purchase (buy = true) or sale price of a partner and goods, dated
// `now` (the posting's time, taken once for all its lines).
void lastPrice(const QString& b, const QString& p, const Decimal& price, bool buy, const QString& now);
// Account journal row; an amount reaching 10^11 throws BalanceTooLarge,
// naming the account.
void accountJournal(const Header& h, const QString& atypeId, const Decimal& amount);
// Account rows of an amount settled on the bill itself: sign +1 when
// received, -1 when paid.
void settleAtOnceRows(const Header& h, const Decimal& s, int sign, const QString& partnerAccount);
// The settlement row of that amount.
void settleAtOnceRow(const Header& h, const Decimal& s, int direction);

// The messages of the shared checks; empty when the check passes.
std::optional<PostPrompt> negativeStockRefusal(const QString& name, const Decimal& stock, const Decimal& issue);
std::optional<PostPrompt> abnormalCostWarning(int row, const Decimal& price);
// The cost check compares with the stock row as the bill found it, or with
// the row given.
std::optional<PostPrompt> costPriceRefusal(PostRun& run, const QString& ptypeId, const QString& ktypeId,
                                           const Decimal& price);
std::optional<PostPrompt> costPriceRefusal(const PostRun::CheckedStock& row, const Decimal& price);
// The same with the stock row as it is now.
std::optional<PostPrompt> costPriceRefusal(const QString& ptypeId, const QString& ktypeId, const Decimal& price);
// The stock row as the cost check reads it now.
PostRun::CheckedStock readCheckedStock(const QString& ktypeId, const QString& ptypeId);

// A journal value beyond the size limit (IsExactAmount) about to be stored: the
// posting or reversal is refused with this message.
struct BadAmount : std::runtime_error {
    BadAmount();
};
// A value about to be stored, as stored (BookDouble); one beyond the size
// limit (IsExactAmount) throws BadAmount.
double finite(const Decimal& v);
// Minus v (a double: without a negative zero).
inline Decimal neg(const Decimal& v)
{
    return -v;
}
inline double neg(double v)
{
    return v == 0 ? 0.0 : -v;
}
// The bill id as the number it is stored as; throws on any other text.
long long billIdOf(const QString& billId);

// Positions of `rows` (each with a ktypeid and a ptypeid) ordered by
// warehouse and goods, the rows of one stock row (sameStockRow) together
// in their own order. A sort, not a hash: a bill moves hundreds of rows,
// most once.
template <typename Row> bool sameStockRow(const Row& x, const Row& y)
{
    return x.ktypeid == y.ktypeid && x.ptypeid == y.ptypeid;
}
template <typename Row> std::vector<size_t> byStockRow(const std::vector<Row>& rows)
{
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&rows](size_t a, size_t b) {
        const Row &x = rows[a], &y = rows[b];
        const int k = QString::compare(x.ktypeid, y.ktypeid);
        return k != 0 ? k < 0 : x.ptypeid < y.ptypeid;
    });
    return order;
}

} // namespace posting
