// Posting a 299-line purchase and sale against the raw SQLite writes of the
// same rows, red-reversing a 299-line sale against the raw writes of its red
// bill, 10,000 one-line bills to show the cost per bill stays flat as the
// journals grow, and 10,000 random bills of all 29 types through postdrafts
// beside the raw writes of the rows they gave.
//
// The goals run first, each figure the least processor time of several
// runs, and a judged miss (see benchgoals.h) makes the exit status 1: posting one-line bills on books
// of 200,000 partners and 200,000 stock rows within 2x the same bills on
// small books, a bill there that takes the partners' sums afresh (as the
// first after another program's commit) within 50 ms, the 299-line
// purchase within 1.5x its raw writes and the red reversal of a 299-line
// sale within 1.5x its.
// --goals_only skips the benchmarks after them; --purchase_goal runs the
// 299-line purchase alone, e.g. under valgrind --tool=callgrind with
// --toggle-collect='PostBill*' and then '*rawWrites*' to count where
// posting spends its instructions beside the floor; --reversal_goal the
// red reversal alone ('RedReverseBill*' and '*rawReverse*').
#include "benchgoals.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "draftgen.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "posting/postbill.h"
#include "posting/redreverse.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sqlite3.h>

namespace {

// This is both the length of the large bills and the number of goods a BenchDb creates, so a
// full-length draft names each goods once. No line of such a bill meets a stock row that an
// earlier line of the same bill has already moved.
constexpr int kLines = 299;

// The number is padded to four digits, so goods(7) gives "P0007" and ids sort as text in number
// order. Numbers 1 to kLines are the ones a BenchDb has goods and stock rows for.
QString goods(int i)
{
    return QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A set of books in a temporary directory, with the program's globals pointed at it. The directory
// is declared first and so destroyed last, after the data module that works on the file inside it.
struct BenchDb {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    // Registered by address in the constructor, so the destructor has to withdraw it before this
    // member goes away.
    plat::ui::TestHooks hooks;
    // Bill ids are handed out from here without asking the table. Code that lets a bill be added
    // by other means, as a reversal does, must move this past the new id, or the next draft would
    // use that id again.
    long long nextId = 1;

    BenchDb()
    {
        QDir(dir.path()).mkpath("data");
        QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), dir.path() + "/data/kvrdb.fdb");
        // QFile::copy carries the source's permissions over, so a read-only source would otherwise
        // give books that cannot be written.
        QFile(dir.path() + "/data/kvrdb.fdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        plat::env::setProgramDir(dir.path() + "/");
        // The clock is fixed on the date the drafts carry, 2024-03-05, which lies after the start
        // of period 1 set below as 2024-01-01. Results therefore don't depend on the day the bench
        // runs, and rows posted in one book can be compared with rows written raw in another.
        plat::env::setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        plat::ui::setTestHooks(&hooks);
        dm = &data;
        MainFrm = &state;
        if (!data.Connect()) std::abort();
        auto& db = data.adocon;
        plat::Transaction t(db);
        db.exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db.exec("update monthproc set begindate='2024-01-01' where period=1");
        db.exec("update syscon set subvalue=1 where subid='Sys_AllowNeg'");
        db.exec("insert into b_btype(typeid, parid, fullname) values('B1', '00000', 'B1')");
        for (int i = 1; i <= kLines; ++i) {
            db.exec("insert into b_ptype(typeid, parid, fullname) values(?, '00000', ?)", {goods(i), goods(i)});
            // Quantity times price equals the total (1e6 × 5 = 5e6), so the row starts out
            // consistent. At 2 a line, the sales of a run hardly touch the quantity.
            db.exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('K1', ?, 1e6, 5, 5e6)",
                    {goods(i)});
        }
        t.commit();
        // The state is loaded after the commit, so that it starts from the settings written above
        // and not from those of the copied file.
        state.LoadSysData();
        state.LoadSysCon();
        state.IsAdmin = true;
    }
    // Makes these books the program's, where two are open at once.
    void use()
    {
        // PostBill and RedReverseBill are given a bill's id and type but no books, so these
        // pointers decide where they work. The constructor sets them too, which means the BenchDb
        // built last holds them until another one calls use().
        dm = &data;
        MainFrm = &state;
    }
    // The globals are cleared, not set back to books opened earlier. Where two BenchDb are open,
    // nothing may be posted once the first of them has ended, unless the other calls use() again.
    ~BenchDb()
    {
        plat::ui::setTestHooks(nullptr);
        dm = nullptr;
        MainFrm = nullptr;
    }

    // Writes an unposted bill (ifcheck 0) with its lines, in one transaction, and returns its id.
    // Each line has quantity 2, so the header's total is lines × 2 × price: 299 lines at 7 make
    // 4186. Nothing is paid in or out, which leaves the whole amount on the partner's account. A
    // type beginning with 1 puts its lines in buybill, another type in salebill.
    long long draft(const char* type, int lines, double price, int firstGoods = 1)
    {
        auto& db = data.adocon;
        const long long id = nextId++;
        plat::Transaction t(db);
        db.exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, etypeid2, "
                "ifcheck, total, atypeid, intotal, outtotal, detailcount) "
                "values(?,?,?,'2024-03-05','B1','K1','E1','',0,?,?,0,0,?)",
                {id, QString::number(id), QString::fromLatin1(type), lines * 2 * price, AtypeCash, lines});
        for (int i = 0; i < lines; ++i)
            db.exec("insert into " + QString::fromLatin1(type[0] == '1' ? "buybill" : "salebill") +
                        "(billid, orderid, ptypeid, qty, price, total) values(?,?,?,2,?,?)",
                    {id, i + 1, goods((firstGoods + i - 1) % kLines + 1), price, 2 * price});
        t.commit();
        return id;
    }
};

void step(sqlite3_stmt* s);
void bindAll(sqlite3_stmt* s, const std::vector<QVariant>& v);

// The rows a posting of the purchase or sale writes, written straight
// through SQLite with prepared statements from the draft's header and lines:
// the stock journal, the stock rows (read and written), the price records,
// the account journal, the account totals with their folders, the
// partner's balance, the header and the period's bill count. The same rows
// as the posting, without its checks and questions.
void rawWrites(sqlite3* db, long long id, bool sale)
{
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    auto text = [](sqlite3_stmt* s, int col) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
    };
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, which is needed because the
    // byte array ends with this function while the binding is used later.
    auto bindText = [](sqlite3_stmt* s, int n, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(s, n, b.constData(), b.size(), SQLITE_TRANSIENT);
    };
    const BillTypeInfo& type = BillTypeOf(sale ? btSaleBill : btBuyBill);
    const QString now = plat::env::nowText();
    // One transaction covers the whole bill, so the cost of a commit is paid once a bill and not
    // once a statement. Being immediate, it takes the write lock at the start, before the header
    // is read.
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt* head =
        prep("select billdate, billtype, btypeid, ktypeid, etypeid, etypeid2, total from billindex where billid=?1");
    sqlite3_bind_int64(head, 1, id);
    sqlite3_step(head);
    // The texts are copied into strings here because SQLite's column pointers are void once the
    // statement is finalized below.
    const QString date = text(head, 0), billtype = text(head, 1), btype = text(head, 2), ktype = text(head, 3),
                  etype = text(head, 4), etype2 = text(head, 5);
    const double total = sqlite3_column_double(head, 6);
    sqlite3_finalize(head);
    const QByteArray lineSql = QByteArray("select orderid, ptypeid, qty, price, total, comment from ") +
        type.detailTable + " where billid=?1 order by orderid, rowid";
    sqlite3_stmt* lines = prep(lineSql.constData());
    sqlite3_stmt* inout = prep("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                               "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                               "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
    sqlite3_stmt* read = prep("select qty, price, total from goodsstocks where ktypeid=?1 and ptypeid=?2");
    // A sale changes the row's quantity and total and leaves its average price alone; a purchase
    // also sets the average and the last price. The key is bound as ?1 and ?2 in both forms, so
    // the loop below can bind it without asking which one it has.
    sqlite3_stmt* stock = sale ? prep("update goodsstocks set qty=?3, total=?4 where ktypeid=?1 and ptypeid=?2")
                               : prep("update goodsstocks set qty=?3, total=?4, price=?5, lastprice=?6 "
                                      "where ktypeid=?1 and ptypeid=?2");
    sqlite3_stmt* follow = sale
        ? prep("update pricefollow set saleprice=?3, saledate=?4 where btypeid=?1 and ptypeid=?2")
        : prep("update pricefollow set buyprice=?3, buydate=?4 where btypeid=?1 and ptypeid=?2");
    // Inserts only if the update just before it found no row: changes() gives the row count of the
    // last completed write on the connection. The two must therefore run back to back, update
    // first. The partner's first bill for a goods updates 0 rows and so inserts; a later one
    // updates 1 row and the insert's select yields nothing.
    sqlite3_stmt* follow2 = sale
        ? prep("insert into pricefollow(btypeid, ptypeid, saleprice, saledate) select ?1, ?2, ?3, ?4 "
               "where changes()=0")
        : prep("insert into pricefollow(btypeid, ptypeid, buyprice, buydate) select ?1, ?2, ?3, ?4 "
               "where changes()=0");
    double costSum = 0;
    sqlite3_bind_int64(lines, 1, id);
    while (sqlite3_step(lines) == SQLITE_ROW) {
        const QString ptype = text(lines, 1);
        const double q = sqlite3_column_double(lines, 2), price = sqlite3_column_double(lines, 3),
                     amount = sqlite3_column_double(lines, 4);
        bindText(read, 1, ktype);
        bindText(read, 2, ptype);
        sqlite3_step(read);
        const double sq = sqlite3_column_double(read, 0), sp = sqlite3_column_double(read, 1),
                     st = sqlite3_column_double(read, 2);
        sqlite3_reset(read);
        // A purchase enters at its amount; a sale leaves at the average
        // times its quantity on the amount unit of 0.0001, and the row
        // moves by exactly that cost.
        const double cost = sale ? std::round(q * sp * 10000) / 10000 : amount;
        // For a sale at price 7 from stock with an average of 5, a line of 2 costs 10 though its
        // amount is 14, and 299 such lines add up to 2990. The journal row, the stock row and this
        // sum take the same rounded cost, so the stock account moves by what the stock rows move
        // by.
        costSum += cost;
        // In a sale the quantity and both totals are negative while the prices stay positive: 2
        // sold at 7 with an average of 5 gives qty -2, costprice 5, costtotal -10, price 7, total
        // -14. A purchase of 2 at 7 gives 2, 7, 14, 7, 14. A NULL line comment is passed on as
        // NULL, not as empty text.
        bindAll(inout,
                {id, sqlite3_column_int64(lines, 0), date, billtype, AtypeStock, ptype, btype, etype, etype2, ktype,
                 sale ? -q : q, sale ? sp : price, sale ? -cost : cost, price, sale ? -amount : amount,
                 sqlite3_column_type(lines, 5) == SQLITE_NULL ? QVariant() : QVariant(text(lines, 5))});
        step(inout);
        bindText(stock, 1, ktype);
        bindText(stock, 2, ptype);
        if (sale) {
            sqlite3_bind_double(stock, 3, sq - q);
            sqlite3_bind_double(stock, 4, st - cost);
        } else {
            sqlite3_bind_double(stock, 3, sq + q);
            sqlite3_bind_double(stock, 4, st + amount);
            // The average is taken from the row as the purchase leaves it: 2 at 7 on top of
            // 1,000,000 at 5 gives 5,000,014 / 1,000,002, about 5.000004.
            sqlite3_bind_double(stock, 5, (st + amount) / (sq + q));
            sqlite3_bind_double(stock, 6, price);
        }
        step(stock);
        for (sqlite3_stmt* s : {follow, follow2}) {
            bindText(s, 1, btype);
            bindText(s, 2, ptype);
            sqlite3_bind_double(s, 3, price);
            bindText(s, 4, now);
            step(s);
        }
    }
    // The account journal: a purchase on stock and payable, a sale on
    // stock, sales cost, sales income and receivable.
    std::vector<std::pair<QString, double>> accounts;
    // For 299 lines of 2 at price 7 and average cost 5, a sale gives stock -2990, sales cost 2990,
    // sales income 4186 and receivable 4186. A purchase gives 4186 on both stock and payable; the
    // header's total can serve for the stock side because a purchase enters at its amount.
    if (sale)
        accounts = {
            {AtypeStock, -costSum}, {AtypeSalesCost, costSum}, {AtypeSalesIncome, total}, {AtypeReceivable, total}};
    else
        accounts = {{AtypeStock, total}, {AtypePayable, total}};
    sqlite3_stmt* list = prep("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "total, costtotal) values(?1,?2,?3,?4,?5,?6,?7,?8,0)");
    for (const auto& [a, amount] : accounts) {
        bindAll(list, {id, date, billtype, btype, etype, etype2, a, amount});
        step(list);
    }
    // The condition on ifcheck lets the header be marked once only: a bill that is already posted
    // matches no row.
    sqlite3_stmt* header = prep("update billindex set ifcheck=1, passtime=?2, period=1 where billid=?1 and ifcheck=0");
    sqlite3_bind_int64(header, 1, id);
    bindText(header, 2, now);
    step(header);
    sqlite3_exec(db, "update monthproc set billcount=billcount+1 where period=1", nullptr, nullptr, nullptr);
    // The totals: each account, then its folders, equity and profit; the
    // partner's balance netted.
    sqlite3_stmt* atotal = prep("update b_atype set total=total+?2, totalsum=totalsum+?2 where typeid=?1");
    // Both expressions read the row as it was before the update, so together they net the partner
    // to one side. With 4186 receivable and 0 payable, an amount of -5000 gives max(4186-0-5000,
    // 0) = 0 receivable and max(0-4186+5000, 0) = 814 payable.
    sqlite3_stmt* btotal =
        prep("update b_btype set artotal=max(artotal-aptotal+?2,0), aptotal=max(aptotal-artotal-?2,0) "
             "where typeid=?1");
    // Receivable and payable amounts go to the partner's row and not to an account row. The
    // payable is negated because the partner statement takes what the partner owes: a purchase of
    // 4186 counts as -4186.
    for (const auto& [a, amount] : accounts) {
        const bool partner = a == AtypeReceivable || a == AtypePayable;
        sqlite3_stmt* s = partner ? btotal : atotal;
        bindText(s, 1, partner ? btype : a);
        sqlite3_bind_double(s, 2, a == AtypePayable ? -amount : amount);
        step(s);
    }
    // Longer ids come first, so a folder is summed after the folders inside it already hold their
    // new totals. In the other order a parent would add up stale figures. The root is left out,
    // and so is the 00005 branch, which is worked out from the others below. The updates change
    // only total, which this select neither filters nor sorts by.
    sqlite3_stmt* folders = prep("select typeid from b_atype where sonsum<>0 and deleted=0 and typeid<>'00000' and "
                                 "substr(typeid,1,5)<>'00005' order by length(typeid) desc, typeid");
    sqlite3_stmt* rollUp = prep("update b_atype set total=(select coalesce(sum(c.total),0) from b_atype c "
                                "where c.deleted=0 and c.parid=?1) where typeid=?1");
    while (sqlite3_step(folders) == SQLITE_ROW) {
        sqlite3_bind_value(rollUp, 1, sqlite3_column_value(folders, 0));
        step(rollUp);
    }
    // This runs after the roll-up because it reads the fresh totals of 00001 and 00002, and its
    // two updates depend on their order. With 1000 and 600 there, 00005 becomes 400; if 0000500001
    // holds 300, then 0000500002 becomes 100. A missing 0000500001 counts as 0.
    sqlite3_exec(db,
                 "update b_atype set total=(select total from b_atype where typeid='00001')-"
                 "(select total from b_atype where typeid='00002') where typeid='00005';"
                 "update b_atype set total=(select total from b_atype where typeid='00005' and deleted=0)-"
                 "coalesce((select total from b_atype where typeid='0000500001' and deleted=0),0) "
                 "where typeid='0000500002'",
                 nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : {lines, inout, read, stock, follow, follow2, list, header, atotal, btotal, folders, rollUp})
        sqlite3_finalize(s);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

// The rows a purchase or sale leaves, for comparing the floor with posting;
// the journals without their row ids.
QStringList writtenRows(plat::Database& db)
{
    QStringList out;
    for (const char* sql :
         {"select * from inout order by billid, orderid", "select * from listtable order by billid, atypeid",
          "select * from goodsstocks order by ktypeid, ptypeid", "select * from pricefollow order by btypeid, ptypeid",
          "select typeid, total, totalsum from b_atype order by typeid",
          "select typeid, artotal, aptotal from b_btype order by typeid", "select * from billindex order by billid",
          "select * from monthproc order by period", "select count(*) from balance"})
        for (const plat::Row r : db.query(QString::fromLatin1(sql))) {
            QStringList cells;
            // Figures to the 15 significant digits the books keep: the floor
            // divides in binary where posting divides in decimal.
            for (int i = 0; i < r.size(); ++i)
                cells << (r.value(i).typeId() == QMetaType::Double ? QString::number(r.value(i).toDouble(), 'g', 15)
                                                                   : r.value(i).toString());
            // The row is prefixed with the fourth word of its query. That is the table's name in
            // the "select * from" queries and a column's name in the two that list columns, enough
            // to tell in a printed difference which query the row came from.
            out << QString::fromLatin1(sql).section(QLatin1Char(' '), 3, 3) + QLatin1Char(':') +
                    cells.join(QLatin1Char('|'));
        }
    return out;
}

// Whether the floor writes what posting writes: two bills posted on one
// book and written raw on another leave the same rows.
bool floorWritesThePostedRows(bool sale)
{
    const char* type = sale ? "21" : "11";
    QStringList posted, raw;
    {
        // The first books live in a block of their own because their destructor clears the
        // program's globals. Were they still open when the second books are built, their end would
        // take the globals from the second.
        BenchDb b;
        // The second bill takes paths the first cannot: its price records are updated, not
        // inserted, and it meets a partner balance that is no longer zero.
        for (int i = 0; i < 2; ++i)
            if (!PostBill(QString::number(b.draft(type, kLines, 7)), QString::fromLatin1(type))) return false;
        posted = writtenRows(b.data.adocon);
    }
    BenchDb b;
    // Both books hand out ids from 1, so the drafts here have the same ids as the posted ones and
    // the rows can be compared position by position.
    for (int i = 0; i < 2; ++i)
        rawWrites(b.data.adocon.handle(), b.draft(type, kLines, 7), sale);
    raw = writtenRows(b.data.adocon);
    if (posted == raw) return true;
    // The loop runs to the longer list, and value() gives an empty string past the end, so a
    // missing row shows up as a blank against the other side's row. Only the first difference is
    // printed, since one extra row shifts all those after it.
    for (qsizetype i = 0; i < std::max(posted.size(), raw.size()); ++i)
        if (posted.value(i) != raw.value(i)) {
            std::fprintf(stderr, "posted: %s\nraw:    %s\n", qPrintable(posted.value(i)), qPrintable(raw.value(i)));
            break;
        }
    return false;
}

// The same books serve all iterations, so each bill is posted on journals grown by the earlier
// ones. Writing the draft is kept out of the measured time.
void postLarge(benchmark::State& st, const char* type)
{
    BenchDb b;
    for (auto _ : st) {
        st.PauseTiming();
        const long long id = b.draft(type, kLines, 7);
        st.ResumeTiming();
        if (!PostBill(QString::number(id), QString::fromLatin1(type))) st.SkipWithError("posting failed");
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()) * kLines, benchmark::Counter::kIsRate);
}

void rawLarge(benchmark::State& st, bool sale)
{
    // Checked ahead of the measuring loop: a floor that wrote fewer or other rows than posting
    // would make the comparison meaningless. The check uses books of its own, so the measured ones
    // start fresh.
    if (!floorWritesThePostedRows(sale)) {
        st.SkipWithError("the floor writes other rows than posting");
        return;
    }
    BenchDb b;
    for (auto _ : st) {
        st.PauseTiming();
        const long long id = b.draft(sale ? "21" : "11", kLines, 7);
        st.ResumeTiming();
        rawWrites(b.data.adocon.handle(), id, sale);
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()) * kLines, benchmark::Counter::kIsRate);
}

void BM_PostPurchase299(benchmark::State& st)
{
    postLarge(st, "11");
}
void BM_RawPurchase299(benchmark::State& st)
{
    rawLarge(st, false);
}
void BM_PostSale299(benchmark::State& st)
{
    postLarge(st, "21");
}
void BM_RawSale299(benchmark::State& st)
{
    rawLarge(st, true);
}
BENCHMARK(BM_PostPurchase299)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPurchase299)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostSale299)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSale299)->Unit(benchmark::kMillisecond);

// The rows a red reversal of the bill writes, straight through SQLite with
// prepared statements: the red header and lines, the red stock journal with
// each stock row read and written, the red account journal, the account and
// partner totals, the marking and the bill count.
void rawReverse(sqlite3* db, long long id, long long red)
{
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    // Binds the red bill's id as ?1 and the original's as ?2, and the statements passed to it are
    // written to that order.
    auto run = [&](const char* sql) {
        sqlite3_stmt* s = prep(sql);
        sqlite3_bind_int64(s, 1, red);
        sqlite3_bind_int64(s, 2, id);
        step(s);
        sqlite3_finalize(s);
    };
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    // The red header takes ifcheck from the original, so it stands as posted from the start. It
    // carries redword 1 with redold 0, while the original is given 1 in both further down; redold
    // is what tells the two apart.
    run("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ifcheck, etypeid, etypeid2, "
        "total, atypeid, intotal, outtotal, redword, redold, summary, passtime) select ?1, billcode, billtype, "
        "billdate, btypeid, ktypeid, ifcheck, etypeid, etypeid2, total, atypeid, intotal, outtotal, 1, 0, "
        "'-红字反冲', '2024-03-05 00:00:00' from billindex where billid=?2");
    // The bill's lines are copied with their signs unchanged. The reversal shows in the stock and
    // account journals, whose figures are negated.
    run("insert into salebill(billid, orderid, ptypeid, qty, price, total, comment) "
        "select ?1, orderid, ptypeid, qty, price, total, comment from salebill where billid=?2");
    // The loop below inserts into the table it is reading. That doesn't disturb the walk, because
    // the new rows carry the red bill's id and this select asks for the original's.
    sqlite3_stmt* rows = prep("select orderid, ptypeid, ktypeid, qty, costprice, costtotal, price, total "
                              "from inout where billid=?1 order by rowid");
    sqlite3_stmt* inout = prep("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                               "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                               "values(?1,?2,'2024-03-05','21','0000100001',?3,'B1','E1','',?4,?5,?6,?7,?8,?9,'')");
    sqlite3_stmt* read = prep("select qty, total from goodsstocks where ktypeid=?1 and ptypeid=?2");
    // The average is worked out again from the new total and quantity, and the last price becomes
    // the cost price of the reversed line. For a sold line with qty -2 and costtotal -10, a row at
    // 999,998 and 4,999,990 goes back to 1,000,000 and 5,000,000, with price 5.
    sqlite3_stmt* stock =
        prep("update goodsstocks set qty=?3, total=?4, price=?4/?3, lastprice=?5 where ktypeid=?1 and ptypeid=?2");
    sqlite3_bind_int64(rows, 1, id);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const double q = sqlite3_column_double(rows, 3), c = sqlite3_column_double(rows, 5);
        sqlite3_bind_int64(inout, 1, red);
        sqlite3_bind_int64(inout, 2, sqlite3_column_int64(rows, 0));
        sqlite3_bind_value(inout, 3, sqlite3_column_value(rows, 1));
        sqlite3_bind_value(inout, 4, sqlite3_column_value(rows, 2));
        // Negating a sale's outflow makes an inflow: -2 in the original becomes 2 here. The cost
        // total and the amount are turned the same way, while the prices keep their sign.
        sqlite3_bind_double(inout, 5, -q);
        sqlite3_bind_value(inout, 6, sqlite3_column_value(rows, 4));
        sqlite3_bind_double(inout, 7, -c);
        sqlite3_bind_value(inout, 8, sqlite3_column_value(rows, 6));
        sqlite3_bind_double(inout, 9, -sqlite3_column_double(rows, 7));
        step(inout);
        sqlite3_bind_value(read, 1, sqlite3_column_value(rows, 2));
        sqlite3_bind_value(read, 2, sqlite3_column_value(rows, 1));
        double sq = 0, st = 0;
        if (sqlite3_step(read) == SQLITE_ROW) {
            sq = sqlite3_column_double(read, 0);
            st = sqlite3_column_double(read, 1);
        }
        sqlite3_reset(read);
        sqlite3_bind_value(stock, 1, sqlite3_column_value(rows, 2));
        sqlite3_bind_value(stock, 2, sqlite3_column_value(rows, 1));
        sqlite3_bind_double(stock, 3, sq - q);
        sqlite3_bind_double(stock, 4, st - c);
        sqlite3_bind_value(stock, 5, sqlite3_column_value(rows, 4));
        step(stock);
    }
    // The red rows are stored with their totals already negated. The loop below reads them back
    // under the red id and simply adds them, so an account that the sale raised by 4186 comes down
    // by 4186.
    run("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, total, costtotal) "
        "select ?1, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, 0-total, costtotal from listtable "
        "where billid=?2");
    sqlite3_stmt* list = prep("select atypeid, total from listtable where billid=?1");
    sqlite3_stmt* atotal = prep("update b_atype set total=total+?2, totalsum=totalsum+?2 where typeid=?1");
    sqlite3_stmt* btotal = prep("update b_btype set artotal=artotal+?2 where typeid='B1'");
    sqlite3_bind_int64(list, 1, red);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QByteArray a(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_stmt* s = (a == AtypeReceivable.toLatin1() || a == AtypePayable.toLatin1()) ? btotal : atotal;
        // The partner statement names its partner itself and has no use for ?1. Binding it is
        // still valid, because its highest parameter is ?2, so both statements can be filled
        // alike.
        sqlite3_bind_text(s, 1, a.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 2, sqlite3_column_double(list, 1));
        step(s);
    }
    // Marks the original as reversed; the test on redword keeps a second reversal from matching
    // it. The red bill is not touched, as it has another id.
    sqlite3_stmt* mark = prep("update billindex set redword=1, redold=1 where billid=?1 and redword=0");
    sqlite3_bind_int64(mark, 1, id);
    step(mark);
    sqlite3_exec(db, "update monthproc set billcount=billcount+1 where period=1", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : {rows, inout, read, stock, list, atotal, btotal, mark})
        sqlite3_finalize(s);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

// A posted 299-line sale; each iteration reverses a new one.
void reverseLarge(benchmark::State& st, bool raw)
{
    BenchDb b;
    for (auto _ : st) {
        st.PauseTiming();
        const long long id = b.draft("21", kLines, 7);
        if (!PostBill(QString::number(id), QStringLiteral("21"))) st.SkipWithError("posting failed");
        // Foretells the red bill's id as the next free one: after sale 1 the red bill is expected
        // as 2. The raw writer is given this id, while the program's reversal chooses its own, and
        // the check after the clock looks for the rows under the foretold one.
        const long long red = b.data.adocon.scalar("select max(billid)+1 from billindex").toLongLong();
        // Steps over the red bill's id, so that the next draft doesn't collide with it.
        b.nextId = red + 1;
        st.ResumeTiming();
        if (raw)
            rawReverse(b.data.adocon.handle(), id, red);
        else if (!RedReverseBill(QString::number(id), QStringLiteral("21")))
            st.SkipWithError("reversal failed");
        // The result is checked with the clock stopped: all 299 journal rows and bill lines, at
        // least one account row, and the original marked. A reversal that wrote too little would
        // otherwise look fast.
        st.PauseTiming();
        auto& db = b.data.adocon;
        if (db.scalar("select count(*) from inout where billid=?", {red}).toInt() != kLines ||
            db.scalar("select count(*) from salebill where billid=?", {red}).toInt() != kLines ||
            db.scalar("select count(*) from listtable where billid=?", {red}).toInt() == 0 ||
            db.scalar("select redword from billindex where billid=?", {id}).toInt() != 1)
            st.SkipWithError("the red bill is not complete");
        st.ResumeTiming();
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()) * kLines, benchmark::Counter::kIsRate);
}

void BM_ReverseSale299(benchmark::State& st)
{
    reverseLarge(st, false);
}
void BM_RawReverseSale299(benchmark::State& st)
{
    reverseLarge(st, true);
}
BENCHMARK(BM_ReverseSale299)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReverseSale299)->Unit(benchmark::kMillisecond);

// 10,000 one-line bills, alternately purchases and sales; the counters give
// the time per bill over the first and the last thousand.
void BM_Post10000OneLineBills(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        BenchDb b;
        std::vector<long long> ids;
        // Even numbers are purchases and odd ones sales, and the goods move on by one with each
        // bill, starting again after 299. All drafts exist before the clock starts, so the loop
        // below times posting alone.
        for (int i = 0; i < 10000; ++i)
            ids.push_back(b.draft(i % 2 ? "21" : "11", 1, 7, i % kLines + 1));
        st.ResumeTiming();
        QElapsedTimer t;
        double first = 0, last = 0;
        for (int i = 0; i < 10000; ++i) {
            // The timer starts again at every thousandth bill, so the readings at 999 and 9999
            // each cover the thousand bills just posted. Nanoseconds over 1000 give microseconds,
            // and over 1000 again the figure per bill: 0.4 s for a thousand is 400 us.
            if (i % 1000 == 0) t.start();
            if (!PostBill(QString::number(ids[size_t(i)]), i % 2 ? QStringLiteral("21") : QStringLiteral("11"))) {
                st.SkipWithError("a bill was not posted");
                return;
            }
            if (i == 999) first = double(t.nsecsElapsed()) / 1000.0 / 1000;
            if (i == 9999) last = double(t.nsecsElapsed()) / 1000.0 / 1000;
        }
        st.counters["us/bill first 1000"] = first;
        st.counters["us/bill last 1000"] = last;
    }
}
BENCHMARK(BM_Post10000OneLineBills)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows posting wrote for one bill, to be written again raw.
struct BillRows {
    long long id = 0;
    // The values stand in the column order of the selects in postedRows, and rawReplay picks them
    // by position. In a stock journal row 5 is the goods, 9 the warehouse, 10 the quantity and 12
    // the cost total; in an account row 3 is the partner, 6 the account and 7 the total. A change
    // to those selects must be followed there.
    std::vector<std::vector<QVariant>> inout, list, balance;
};

// Value i goes to parameter i+1. Doubles and integers keep their type, a null variant becomes
// NULL, and other values are bound as UTF-8 text. Bindings outlive step's reset, so a shorter list
// would leave the later parameters at the previous row's values.
void bindAll(sqlite3_stmt* s, const std::vector<QVariant>& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        const int n = int(i) + 1;
        if (v[i].typeId() == QMetaType::Double)
            sqlite3_bind_double(s, n, v[i].toDouble());
        else if (v[i].typeId() == QMetaType::LongLong || v[i].typeId() == QMetaType::Int)
            sqlite3_bind_int64(s, n, v[i].toLongLong());
        else if (v[i].isNull())
            sqlite3_bind_null(s, n);
        else {
            const QByteArray t = v[i].toString().toUtf8();
            sqlite3_bind_text(s, n, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
    }
}

// Runs the statement to its end, passing over any rows, and resets it. Without the reset, SQLite
// would refuse the next bindings on it.
void step(sqlite3_stmt* s)
{
    while (sqlite3_step(s) == SQLITE_ROW) { }
    sqlite3_reset(s);
}

// Each bill's journal, stock and settlement rows and its header and totals,
// one transaction per bill, with prepared statements: the floor under
// posting the same bills.
double rawReplay(const QString& path, const std::vector<BillRows>& bills)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    sqlite3_stmt* inout = prep("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                               "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                               "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* stock = prep("update goodsstocks set qty=qty+?1, total=total+?2 where ktypeid=?3 and ptypeid=?4");
    // The partner of the update above: it inserts the stock row when that update changed none. It
    // has to run directly after it, since changes() speaks of the last write only.
    sqlite3_stmt* stock2 = prep("insert into goodsstocks(qty, total, ktypeid, ptypeid) select ?1, ?2, ?3, ?4 "
                                "where changes()=0");
    sqlite3_stmt* list = prep("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "total, costtotal) values(?,?,?,?,?,?,?,?,0)");
    sqlite3_stmt* atotal = prep("update b_atype set total=total+?1, totalsum=totalsum+?1 where typeid=?2");
    sqlite3_stmt* btotal = prep("update b_btype set artotal=artotal+?1 where typeid=?2");
    sqlite3_stmt* balance =
        prep("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?,?,?,?,?,?)");
    sqlite3_stmt* header = prep("update billindex set ifcheck=1, passtime='2024-03-05 00:00:00' where billid=?");
    sqlite3_stmt* count = prep("update monthproc set billcount=billcount+1 where period=1");
    // Opening the file and preparing the statements stay outside the clock, so the figure is the
    // cost of the writes and the commits.
    QElapsedTimer t;
    t.start();
    for (const BillRows& b : bills) {
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        for (const auto& r : b.inout) {
            bindAll(inout, r);
            step(inout);
            for (sqlite3_stmt* s : {stock, stock2}) {
                // Quantity, cost total, warehouse and goods, in the order of ?1 to ?4 of both
                // stock statements. The journal's figures are already signed, so adding them
                // serves inflows and outflows alike.
                bindAll(s, {r[10], r[12], r[9], r[5]});
                step(s);
            }
        }
        for (const auto& r : b.list) {
            bindAll(list, r);
            step(list);
            const QString a = r[6].toString();
            sqlite3_stmt* s = (a == AtypeReceivable || a == AtypePayable) ? btotal : atotal;
            // The key depends on the statement chosen: the partner for a receivable or payable
            // row, the account for others.
            bindAll(s, {r[7], s == btotal ? r[3] : r[6]});
            step(s);
        }
        for (const auto& r : b.balance) {
            bindAll(balance, r);
            step(balance);
        }
        bindAll(header, {b.id});
        step(header);
        step(count);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    for (sqlite3_stmt* s : {inout, stock, stock2, list, atotal, btotal, balance, header, count})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds;
}

// Lists the posted bills by id first, then reads each journal once and hands its rows to their
// bills through the map from id to position. The list doesn't grow after that, so the positions
// hold. Rows of a bill that is not among the posted ones are dropped.
std::vector<BillRows> postedRows(plat::Database& db)
{
    std::vector<BillRows> out;
    QHash<long long, size_t> at;
    for (const plat::Row r : db.query("select billid from billindex where ifcheck=1 order by billid")) {
        at.insert(r.integer("billid"), out.size());
        out.push_back({r.integer("billid"), {}, {}, {}});
    }
    // The pointer to member says which of a bill's three lists the query fills, so one loop serves
    // all three. Each query must select billid, as the rows are assigned by it.
    auto rows = [&](const char* sql, auto member) {
        const plat::Rows rs = db.query(QString::fromLatin1(sql));
        for (const plat::Row r : rs) {
            std::vector<QVariant> v;
            for (int i = 0; i < r.size(); ++i)
                v.push_back(r.value(i));
            const auto it = at.find(r.integer("billid"));
            if (it != at.end()) (out[*it].*member).push_back(std::move(v));
        }
    };
    rows("select billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, etypeid, etypeid2, ktypeid, qty, "
         "costprice, costtotal, price, total, comment from inout order by rowid",
         &BillRows::inout);
    rows("select billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, total from listtable order by rowid",
         &BillRows::list);
    rows("select billid, oldbillid, btypeid, total, direction, orderid from balance order by rowid",
         &BillRows::balance);
    return out;
}

void BM_PostDrafts10000Mixed(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        BenchDb b;
        const draftgen::Drafts d = draftgen::generate(b.data.adocon, 10000, 7);
        const QString path = b.data.adocon.path();
        const QString raw = b.dir.path() + "/raw.fdb";
        // The copy is taken after the drafts are written and before any is posted. The raw replay
        // thus starts from the same books as the program and finds the headers it has to mark.
        QFile::copy(path, raw);
        QFile answers(b.dir.path() + "/answers.json");
        answers.open(QIODevice::WriteOnly);
        answers.write(d.answers);
        answers.close();
        st.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QProcess p;
        // The program runs as a process of its own, so its start-up is part of the time measured.
        // The wait has no time limit.
        p.start(QStringLiteral(POSTDRAFTS_EXE), {path, "--answers", answers.fileName()});
        p.waitForFinished(-1);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        st.PauseTiming();
        const int posted = int(p.readAllStandardOutput().count("\"posted\""));
        // Every draft must be accounted for, either as posted in the output or among those the
        // generator expected to be refused. With 200 expected refusals, for example, 9800 must be
        // posted.
        if (p.exitCode() != 0 || posted + d.refused.size() != 10000) st.SkipWithError("postdrafts failed");
        const std::vector<BillRows> rows = postedRows(b.data.adocon);
        const double rawSeconds = rawReplay(raw, rows);
        st.counters["bills posted"] = posted;
        st.counters["bills/s postdrafts"] = posted / seconds;
        st.counters["bills/s raw writes"] = double(rows.size()) / rawSeconds;
        st.ResumeTiming();
    }
}
BENCHMARK(BM_PostDrafts10000Mixed)->Unit(benchmark::kMillisecond)->Iterations(1);

// Processor time of the process so far, in seconds.
double cpuSeconds()
{
    // This clock adds up the time of all threads of this process and leaves out waiting, for
    // instance for the disk, and other processes. Differences between two readings are therefore
    // steadier than elapsed time on a busy machine.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The least of several runs is kept because disturbances can only add to a run's time.
constexpr int kRuns = 7;

// The 299-line purchase posted on one book and written raw on another, a
// new draft each run: the least processor time of each.
bool purchaseGoal()
{
    if (!floorWritesThePostedRows(false)) {
        std::printf("299-line purchase: the floor writes other rows than posting\n");
        return false;
    }
    // Both books are open together so that the runs can alternate and both journals grow at the
    // same pace. That is why use() comes before each turn.
    BenchDb posted, raw;
    double post = 1e9, floor = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        posted.use();
        const long long a = posted.draft("11", kLines, 7);
        double t = cpuSeconds();
        if (!PostBill(QString::number(a), QStringLiteral("11"))) {
            std::printf("299-line purchase: posting failed\n");
            return false;
        }
        post = std::min(post, cpuSeconds() - t);
        raw.use();
        const long long b = raw.draft("11", kLines, 7);
        t = cpuSeconds();
        rawWrites(raw.data.adocon.handle(), b, false);
        floor = std::min(floor, cpuSeconds() - t);
    }
    // A ratio of exactly 1.5 still meets the goal, for example 3 ms of posting over 2 ms of raw
    // writes.
    const double ratio = post / floor;
    const char* v = BenchGoals::get().verdict(ratio > 1.5, "299-line purchase against its raw writes", true);
    std::printf("299-line purchase: posting %.2f ms cpu, raw writes %.2f ms cpu, %.2fx (goal <= 1.5x, least of %d runs)%s\n",
                post * 1e3, floor * 1e3, ratio, kRuns, v);
    // True means the goal could be measured, whether or not it was met; a miss is reported through
    // verdict above. False is kept for runs that could not be made.
    return true;
}

constexpr int kBigBooks = 200000;
constexpr int kFlatBills = 100;

// Books of kBigBooks partners with balances and kBigBooks more stock rows
// of goods of their own, beside the bench's goods.
void growBooks(BenchDb& b)
{
    auto& db = b.data.adocon;
    plat::Transaction t(db);
    for (int i = 0; i < kBigBooks; ++i) {
        const QString id = QStringLiteral("Q%1").arg(i, 6, 10, QLatin1Char('0'));
        // A partner has a balance on one side only: odd numbers are receivable, even ones payable.
        // Q000001 has 1.25 receivable, Q000002 has 2.25 payable. The bills measured use B1 and the
        // bench's own goods, so these rows are there for size.
        const double balance = double(i % 1000) + 0.25;
        db.exec("insert into b_btype(typeid, parid, fullname, artotal, aptotal) values(?, '00000', ?, ?, ?)",
                {id, id, i % 2 ? balance : 0.0, i % 2 ? 0.0 : balance});
        db.exec("insert into b_ptype(typeid, parid, fullname) values(?, '00000', ?)", {id, id});
        db.exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('K1', ?, 4, 0.25, 1)", {id});
    }
    t.commit();
}

// Processor time per bill of kFlatBills one-line purchases and sales on
// credit (each moves its partner, its accounts and one stock row), the
// drafts written before the clock starts: the least of kRuns runs.
double perBill(BenchDb& b)
{
    double least = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        std::vector<long long> ids;
        // The goods go on from run to run and wrap at 299. The first run takes 1 to 100, the
        // second 101 to 200, and the third 201 to 299 and then 1.
        for (int i = 0; i < kFlatBills; ++i)
            ids.push_back(b.draft(i % 2 ? "21" : "11", 1, 7, (r * kFlatBills + i) % kLines + 1));
        const double t = cpuSeconds();
        for (int i = 0; i < kFlatBills; ++i)
            if (!PostBill(QString::number(ids[size_t(i)]), i % 2 ? QStringLiteral("21") : QStringLiteral("11")))
                return 1e9;
        least = std::min(least, (cpuSeconds() - t) / kFlatBills);
    }
    return least;
}

bool flatGoal()
{
    // The small books are measured to the end before the large ones are built. The large ones then
    // take over the program's globals, so no use() is needed, but nothing may be posted on the
    // small books after that point.
    BenchDb small;
    // The first bill on a connection also prepares the statements posting
    // keeps: on small books, beside the large books' first below.
    const long long smallFirst = small.draft("21", 1, 7, 1);
    const double t1 = cpuSeconds();
    if (!PostBill(QString::number(smallFirst), QStringLiteral("21"))) return false;
    const double smallFirstBill = cpuSeconds() - t1;
    const double s = perBill(small);
    BenchDb big;
    // The partners must be there before the first bill is posted on this connection, because that
    // bill is the one timed as taking their sums.
    growBooks(big);
    // The connection's first bill takes the partners' sums, as does the
    // first after another program's commit.
    const long long first = big.draft("21", 1, 7, 1);
    const double t = cpuSeconds();
    if (!PostBill(QString::number(first), QStringLiteral("21"))) return false;
    const double firstBill = cpuSeconds() - t;
    const double g = perBill(big);
    const double ratio = g / s;
    const char* v = BenchGoals::get().verdict(ratio > 2, "one-line bill on large books against small", true);
    std::printf("one-line bill: %.3f ms cpu on small books, %.3f ms cpu on %d partners and %d more stock rows, "
                "%.2fx (goal <= 2x, least of %d runs of %d bills)%s\n",
                s * 1e3, g * 1e3, kBigBooks, kBigBooks, ratio, kRuns, kFlatBills, v);
    std::printf("first bill on the large books' connection, taking the partners' sums: %.3f ms cpu "
                "(on the small books' connection %.3f ms cpu)\n",
                firstBill * 1e3, smallFirstBill * 1e3);
    // A bill that takes the sums afresh, as the first after another
    // program's commit: the least of kRuns, each after another connection
    // raised a partner's payable; the sums' row then carries the stamp the
    // connection's bill took them at. Beside it the floor, a bare read of
    // the two columns on the same connection.
    auto& db = big.data.adocon;
    double afresh = 1e9, scan = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        const long long id = big.draft("21", 1, 7, r % kLines + 1);
        {
            // The second connection is closed before the clock starts, and its update commits by
            // itself. Only the bill on the main connection is timed, and it finds a change made
            // from outside.
            plat::Database other;
            if (!other.open(db.path())) return false;
            other.exec("update b_btype set aptotal=aptotal+1 where typeid='Q000000'");
        }
        const double t0 = cpuSeconds();
        if (!PostBill(QString::number(id), QStringLiteral("21"))) return false;
        afresh = std::min(afresh, cpuSeconds() - t0);
        // Confirms that the bill just timed really took the sums again, by comparing the stamp
        // stored with them to the connection's present count of outside changes. Without this, a
        // bill that went on using old sums would pass as a fast one.
        if (db.scalar("select stamp from temp.partner_sums").toLongLong() != db.outsideChanges()) {
            std::printf("the bill after another program's commit did not take the partners' sums afresh\n");
            return false;
        }
        const double s0 = cpuSeconds();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.handle(), "select artotal, aptotal from b_btype", -1, &st, nullptr) != SQLITE_OK)
            return false;
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += sqlite3_column_double(st, 0) + sqlite3_column_double(st, 1);
        sqlite3_finalize(st);
        scan = std::min(scan, cpuSeconds() - s0);
        benchmark::DoNotOptimize(sum);
    }
    // The times are in seconds, so 0.050 is the 50 ms of the goal. The bare read is printed for
    // comparison and is not judged.
    const char* sums = BenchGoals::get().verdict(afresh > 0.050, "a bill taking the partners' sums afresh", true);
    std::printf("a bill on %d partners taking the partners' sums afresh after another program's commit: %.3f ms cpu "
                "(goal <= 50 ms; a bare read of the two columns %.3f ms cpu; least of %d runs)%s\n",
                kBigBooks, afresh * 1e3, scan * 1e3, kRuns, sums);
    return true;
}

// A 299-line sale red-reversed on one book and its red bill written raw on
// another, a new sale each run: the least processor time of each.
bool reversalGoal()
{
    BenchDb reversed, raw;
    double own = 1e9, floor = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        for (BenchDb* b : {&reversed, &raw}) {
            // PostBill posts the sale in both books, also in the one reversed raw, so the globals
            // must follow the book whose turn it is. Only the reversal itself lies between the two
            // clock readings.
            b->use();
            const long long id = b->draft("21", kLines, 7);
            if (!PostBill(QString::number(id), QStringLiteral("21"))) return false;
            const long long red = b->data.adocon.scalar("select max(billid)+1 from billindex").toLongLong();
            b->nextId = red + 1;
            const double t = cpuSeconds();
            if (b == &raw)
                rawReverse(b->data.adocon.handle(), id, red);
            else if (!RedReverseBill(QString::number(id), QStringLiteral("21")))
                return false;
            (b == &raw ? floor : own) = std::min(b == &raw ? floor : own, cpuSeconds() - t);
        }
    }
    const double ratio = own / floor;
    const char* v = BenchGoals::get().verdict(ratio > 1.5, "299-line sale red-reversed against its raw writes", true);
    std::printf("299-line sale red-reversed: %.2f ms cpu, raw writes %.2f ms cpu, %.2fx (goal <= 1.5x, least of %d "
                "runs)%s\n",
                own * 1e3, floor * 1e3, ratio, kRuns, v);
    return true;
}

// Runs a goal; one that could not run fails the bench.
void goal(bool (*run)(), const char* what)
{
    // False from a goal means that it could not be measured, and it is recorded here as a failure
    // so that a broken run can't end as a success.
    if (!run()) BenchGoals::get().fail(what);
    std::fflush(stdout);
}

void goals()
{
    goal(flatGoal, "the one-line bills");
    goal(purchaseGoal, "the 299-line purchase");
    goal(reversalGoal, "the 299-line red reversal");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchGoals& judge = BenchGoals::get(); // the load before the runs
    bool goalsOnly = false, purchaseOnly = false, reversalOnly = false;
    // Takes the bench's own flags out of the arguments, so that the benchmark library doesn't meet
    // flags it doesn't know. After a removal the index stays, because the next argument has moved
    // into its place: from "--goals_only --x", position 1 is looked at twice. Other arguments are
    // stepped over and kept.
    for (int i = 1; i < argc;) {
        bool* flag = std::strcmp(argv[i], "--goals_only") == 0 ? &goalsOnly
            : std::strcmp(argv[i], "--purchase_goal") == 0  ? &purchaseOnly
            : std::strcmp(argv[i], "--reversal_goal") == 0  ? &reversalOnly
                                                             : nullptr;
        if (!flag) {
            ++i;
            continue;
        }
        *flag = true;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
    }
    // A single goal leaves out the other goals and the benchmarks. If both flags are given, the
    // purchase is the one that runs.
    if (purchaseOnly || reversalOnly) {
        goal(purchaseOnly ? purchaseGoal : reversalGoal, purchaseOnly ? "the 299-line purchase" : "the 299-line red reversal");
    } else {
        goals();
        if (!goalsOnly) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
        }
    }
    judge.summary();
    return judge.exitStatus();
}
