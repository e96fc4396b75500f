/*
 * Builds a small set of books in a database, writes draft bills straight into its tables, posts
 * them and checks the result against figures worked out separately. The openings are held in
 * openQty, openTotal and openArAp; the setters that change a balance change these with it, and
 * checkBooks adds the journal rows to them to get what each balance must be. SetUp has to run
 * first, since it reads the openings and puts the watch in place of the posting dialogs. For
 * rollback tests, failWriteAt makes a chosen write fail and snapshot gives the text to compare
 * before and after.
 */
#include "postingfixture.h"

#include "../support/exactsum.h"
#include "platform/errortext.h"

#include <algorithm>
#include <cmath>

void TransactionWatch::check(const PostPrompt& p)
{
    EXPECT_FALSE(dm->adocon.inTransaction()) << "dialog shown inside a transaction: " << p.text.toStdString();
    // The prompt is recorded before the hook runs, so a hook finds the current dialog as the last
    // entry of prompts.
    prompts.push_back(p);
    if (onDialog) onDialog(p);
}

void TransactionWatch::show(const PostPrompt& p)
{
    check(p);
    PostDialogs::show(p);
}

bool TransactionWatch::ask(const PostPrompt& p)
{
    check(p);
    return PostDialogs::ask(p);
}

std::optional<QString> TransactionWatch::input(const PostPrompt& p)
{
    check(p);
    return PostDialogs::input(p);
}

void PostingFixture::SetUp()
{
    ProgramFixture::SetUp();
    hooks.strictNotices = true;
    // The settings and master rows are written before LoadSysData and LoadSysCon, so the state is
    // loaded with the rows already in place.
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
    for (const auto& [id, name] :
         std::vector<std::pair<const char*, const char*>>{{"P1", "钢笔"}, {"P2", "铅笔"}, {"P3", "橡皮"}})
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                  {id, id, QString::fromUtf8(name)});
    for (const char* id : {"B1", "B2"})
        db().exec("insert into b_btype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {id, id, id});
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K1', '00000', 'K1', '总仓')");
    state->LoadSysData();
    state->LoadSysCon();
    state->IsAdmin = true;
    state->CurrentUserName = "管理员";
    setPostDialogs(&watch);
    // Whatever total an account holds at this point counts as its opening figure. A test that
    // later sets b_atype.total by hand must change openTotal as well, or checkBooks will report
    // the difference.
    for (const plat::Row r : db().query("select typeid, total from b_atype"))
        openTotal[r.str(0)] = r.num("total");
}

void PostingFixture::TearDown()
{
    // The dialogs point at watch, a member of this fixture, so they are detached before the
    // fixture is destroyed.
    setPostDialogs(nullptr);
    ProgramFixture::TearDown();
}

void PostingFixture::setSwitch(const char* key, bool on)
{
    // The update matches a subid that is already there; a key with no row changes nothing and
    // raises no error. The reload after it brings the new value into the state.
    db().exec("update syscon set subvalue=? where subid=?", {on ? 1 : 0, key});
    state->LoadSysCon();
}

void PostingFixture::setStock(const QString& k, const QString& p, double qty, double price, double total,
                              double lastprice)
{
    // The old quantity has to be read before the row is replaced. It is 0 when there was no row.
    const double old = stock(k, p).qty;
    db().exec("insert or replace into goodsstocks(ktypeid, ptypeid, qty, price, total, lastprice) values(?,?,?,?,?,?)",
              {k, p, qty, price, total, lastprice});
    // Only the difference goes into the opening, because quantities moved by posting are already
    // in the journal. With an opening of 10 and a posted purchase of 5 the stock is 15; setting it
    // to 20 raises the opening by 5 to 15, and 15 plus the journalled 5 is again 20.
    openQty[{k, p}] += qty - old;
}

void PostingFixture::setPartner(const QString& b, double ar, double ap)
{
    const auto [a0, p0] = arap(b);
    db().exec("update b_btype set artotal=?, aptotal=? where typeid=?", {ar, ap, b});
    // The opening is kept as one net figure, receivable less payable, over all partners. Going
    // from 0 and 0 to 100 and 30 adds 70.
    openArAp += (ar - ap) - (a0 - p0);
}

long long PostingFixture::draft(const QString& type, double total, double intotal, double outtotal,
                                const std::vector<DraftLine>& lines, const QString& date, const QString& btype,
                                const QString& atype)
{
    // The type must be a code that FindBillType knows, as its prefix and detail table are used
    // below without a test.
    const BillTypeInfo* info = FindBillType(type);
    const long long id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toLongLong();
    // These four types get lines of goods and the warehouse K1; any other type gets account lines,
    // where qty and price are ignored. Stock, price adjustment and production bills are therefore
    // drafted as "11" by their own helpers and changed afterwards.
    const bool goods = type == "11" || type == "12" || type == "21" || type == "22";
    // The header total is taken from the caller and not compared with the lines, so a test can
    // make them disagree. The period is 1 whatever the date, and ifcheck 0 makes the bill a draft.
    db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
              "etypeid2, bille, ifcheck, total, atypeid, intotal, outtotal, period, detailcount) "
              "values(?,?,?,?,?,?,'','E1','E2','00000',0,?,?,?,?,1,?)",
              {id, QString::fromLatin1(info->prefix) + "-" + QString::number(id), type, date, btype, goods ? "K1" : "",
               total, type.startsWith('3') ? QString() : atype, intotal, outtotal, int(lines.size())});
    int order = 0;
    for (const DraftLine& l : lines) {
        ++order;
        if (goods)
            db().exec(QStringLiteral("insert into %1(billid, orderid, ptypeid, qty, price, total, comment) "
                                     "values(?,?,?,?,?,?,'')")
                          .arg(QLatin1String(info->detailTable)),
                      {id, order, l.id, l.qty, l.price, l.total});
        else
            db().exec(QStringLiteral("insert into %1(billid, orderid, atypeid, total, comment) values(?,?,?,?,'')")
                          .arg(QLatin1String(info->detailTable)),
                      {id, order, l.id, l.total});
    }
    return id;
}

long long PostingFixture::spoiledDraft(const QString& type, const QString& table, const QString& set)
{
    // Both layouts add up to the header total of 30, so the bill is consistent until the
    // assignment below spoils it.
    const long long id = type == "13" ? draft(type, 30, 0, 0, {{AtypeCash, 0, 0, 10}, {AtypeCash, 0, 0, 20}})
                                      : draft(type, 30, 0, 0, {{"P1", 1, 10, 10}, {"P1", 2, 10, 20}});
    if (table == "billindex")
        db().exec(QStringLiteral("update billindex set %1 where billid=?").arg(set), {id});
    else
        db().exec(QStringLiteral("update %1 set %2 where billid=? and rowid=(select max(rowid) from %1 where billid=?)")
                      .arg(table, set),
                  {id, id});
    return id;
}

bool PostingFixture::post(long long id, const QString& type)
{
    // The books are checked after a refused posting too, since a refusal must also leave them in
    // balance. When PostBill throws, the check is not reached.
    const bool ok = PostBill(QString::number(id), type);
    checkBooks();
    return ok;
}

long long PostingFixture::stockDraft(const QString& type, const std::vector<DraftLine>& lines, const QString& k2,
                                     const QString& btype)
{
    QStringList totals;
    // The amounts are added as decimal texts and not as doubles, so lines of 0.1 and 0.2 give a
    // header total of 0.3 without a binary remainder.
    for (const DraftLine& l : lines)
        totals << figure(l.total);
    const long long id = draft("11", exactDecimalSum(totals).toDouble(), 0, 0, lines, "2024-03-05", btype);
    const BillTypeInfo* info = FindBillType(type);
    // The lines were written to buybill and are moved from there. "select *" matches columns by
    // position, so the detail table must have the columns of buybill in the same order. The copy
    // must come before the delete.
    db().exec(QStringLiteral("insert into %1 select * from buybill where billid=?").arg(info->detailTable), {id});
    db().exec("delete from buybill where billid=?", {id});
    db().exec("update billindex set billtype=?, billcode=?, ktypeid2=?, atypeid='' where billid=?",
              {type, QString::fromLatin1(info->prefix) + "-" + QString::number(id), k2, id});
    return id;
}

long long PostingFixture::adpriceDraft(const std::vector<AdLine>& lines)
{
    // Figures as a bill window writes them: each product to its digits.
    auto product = [](double a, double b) { return figure(a * b).toDouble(); };
    QStringList totals;
    // Each line adds its new value and takes off its old one: 10 pieces going from 5 to 6 put in
    // "60" and "-50", which makes a total of 10.
    for (const AdLine& l : lines)
        totals << figure(product(l.qty, l.newprice)) << "-" + figure(product(l.qty, l.oldprice));
    // Without lines the draft writes just the header, with a detailcount of 0; the real count is
    // set once the lines are in.
    const long long id = draft("11", exactDecimalSum(totals).toDouble(), 0, 0, {}, "2024-03-05", "");
    db().exec("update billindex set billtype='37', billcode=?, atypeid='' where billid=?",
              {"TJ-" + QString::number(id), id});
    int order = 0;
    for (const AdLine& l : lines)
        db().exec("insert into adpricebill(billid, orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, "
                  "total, comment) values(?,?,?,?,?,?,?,?,?,'')",
                  {id, ++order, l.id, l.qty, l.oldprice, product(l.qty, l.oldprice), l.newprice,
                   product(l.qty, l.newprice),
                   exactDecimalSum({figure(product(l.qty, l.newprice)), "-" + figure(product(l.qty, l.oldprice))})
                       .toDouble()});
    db().exec("update billindex set detailcount=? where billid=?", {order, id});
    return id;
}

long long PostingFixture::produceDraft(const std::vector<DraftLine>& materials, const std::vector<DraftLine>& products,
                                       const QString& k2)
{
    QStringList totals;
    for (const DraftLine& l : products)
        totals << figure(l.total);
    const long long id = draft("11", exactDecimalSum(totals).toDouble(), 0, 0, {}, "2024-03-05", "");
    db().exec("update billindex set billtype='38', billcode=?, ktypeid2=?, atypeid='' where billid=?",
              {"CZ-" + QString::number(id), k2, id});
    int order = 0;
    // Materials are written first with direction 0, then products with direction 1, and orderid
    // runs on through both: two materials and one product get 1, 2 and 3.
    for (int direction : {0, 1})
        for (const DraftLine& l : direction ? products : materials)
            db().exec("insert into producebill(billid, orderid, ptypeid, qty, price, total, comment, direction) "
                      "values(?,?,?,?,?,?,'',?)",
                      {id, ++order, l.id, l.qty, l.price, l.total, direction});
    db().exec("update billindex set detailcount=? where billid=?", {order, id});
    return id;
}

void PostingFixture::failWriteAt(int n)
{
    // The counter tables and triggers are made at the first call and found again through
    // sqlite_temp_master later. Being temporary, they belong to the connection and leave the main
    // schema as it is.
    if (!db().scalar("select count(*) from sqlite_temp_master where name='failat'").toInt()) {
        db().exec("create temp table writes(n integer)");
        db().exec("insert into temp.writes values(0)");
        db().exec("create temp table failat(n integer)");
        db().exec("insert into temp.failat values(-1)");
        const char* tables[] = {"inout",          "goodsstocks", "pricefollow",   "listtable",    "balance",
                                "billindex",      "b_atype",     "b_btype",       "monthproc",    "buybill",
                                "salebill",       "paybill",     "gatheringbill", "overflowbill", "lossbill",
                                "movebill",       "givebill",    "adpricebill",   "producebill",  "expensebill",
                                "bankchangebill", "incomebill",  "adjustbill",    "fixedbill"};
        for (const char* t : tables)
            for (const char* op : {"insert", "update", "delete"})
                db().exec(QStringLiteral("create temp trigger fail_%1_%2 before %2 on main.%1 begin "
                                         "update writes set n=n+1; "
                                         "select raise(abort, 'injected') where (select n from writes) = "
                                         "(select n from failat); end")
                              .arg(QLatin1String(t), QLatin1String(op)));
    }
    // Counting starts again at each call. The first write makes the counter 1, so a target of -1
    // is never met and the writes are merely counted.
    db().exec("update temp.writes set n=0");
    db().exec("update temp.failat set n=?", {n});
}

int PostingFixture::counted()
{
    // The table exists once failWriteAt has been called; use failWriteAt(-1) to count without
    // failing.
    return db().scalar("select n from temp.writes").toInt();
}

void PostingFixture::postFailingEachWrite(long long id, const QString& type)
{
    bool posted = false;
    int k = 1;
    // A posting with N writes fails at k = 1 to N and goes through at N + 1. The limit ends the
    // loop for a bill that never posts.
    for (; k < 400; ++k) {
        failWriteAt(k);
        const QString before = snapshot();
        // PostBill is called directly, so checkBooks does not run here. A throw leaves posted
        // false; a plain refusal gives an empty error text and fails the expectation below.
        const QString error = errorOf([&] { posted = PostBill(QString::number(id), type); });
        if (posted) break;
        EXPECT_TRUE(error.contains("injected")) << k << ": " << error.toStdString();
        EXPECT_EQ(snapshot(), before) << "failure at write " << k;
    }
    EXPECT_TRUE(posted);
    EXPECT_GT(k, 3); // the posting's writes were each made to fail first
    // After the successful attempt the counter stands one short of k, so the test's next write
    // would fail if the target were left in place.
    failWriteAt(-1);
}

QString PostingFixture::errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return plat::ErrorMessageText(e);
    }
    return {};
}

PostingFixture::Stock PostingFixture::stock(const QString& k, const QString& p)
{
    Stock s;
    const plat::Rows r =
        db().query("select qty, price, total, lastprice from goodsstocks where ktypeid=? and ptypeid=?", {k, p});
    if (r.empty()) return s;
    // found tells a missing stock row from one whose figures are all zero; checkBooks needs this
    // to count the rows.
    s.found = true;
    s.qty = r.first().num("qty");
    s.price = r.first().num("price");
    s.total = r.first().num("total");
    s.lastprice = r.first().num("lastprice");
    return s;
}

QStringList PostingFixture::journal(long long id)
{
    QStringList out;
    for (const plat::Row r : db().query("select atypeid, total from listtable where billid=? order by rowid", {id}))
        out << r.str(0) + ":" + r.str(1);
    return out;
}

double PostingFixture::atotal(const QString& a)
{
    return db().scalar("select total from b_atype where typeid=?", {a}).toDouble();
}

std::pair<double, double> PostingFixture::arap(const QString& b)
{
    const plat::Rows r = db().query("select artotal, aptotal from b_btype where typeid=?", {b});
    // The partner must exist, since the first row is read without a test for an empty result.
    return {r.first().num("artotal"), r.first().num("aptotal")};
}

int PostingFixture::count(const QString& sql, const plat::Params& params)
{
    return db().scalar(sql, params).toInt();
}

QString PostingFixture::snapshot()
{
    QString out;
    // syslog is not in this list, so a log line written by a refused or failed action does not
    // count as a change.
    const char* tables[] = {"billindex",    "buybill",     "salebill",   "paybill",        "gatheringbill",
                            "overflowbill", "lossbill",    "movebill",   "givebill",       "adpricebill",
                            "producebill",  "expensebill", "incomebill", "bankchangebill", "adjustbill",
                            "fixedbill",    "inout",       "listtable",  "goodsstocks",    "pricefollow",
                            "balance",      "b_atype",     "b_btype",    "monthproc"};
    for (const char* t : tables) {
        // Ordering by rowid makes two snapshots of the same rows equal as text, and "select *"
        // takes in every column.
        const plat::Rows rows = db().query(QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(t)));
        out += QLatin1String(t) + QStringLiteral(":\n");
        for (const plat::Row r : rows) {
            for (int i = 0; i < r.size(); ++i) {
                // Two snapshots that differ only in the period of a bill header compare equal.
                if (QLatin1String(t) == QLatin1String("billindex") && rows.columns[i] == QLatin1String("period"))
                    continue;
                out += r.str(i) + QLatin1Char('|');
            }
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QString PostingFixture::figure(double v)
{
    // Zero and non-finite values leave here because log10 gives no usable exponent for them.
    if (v == 0 || !std::isfinite(v)) return QStringLiteral("0");
    // e is the place of the first significant digit, and 14 - e decimals make 15 digits in all.
    // For 1234.5, e is 3 and 11 decimals are written, then cut back to "1234.5"; 0.1 + 0.2 has e =
    // -1 and 15 decimals, which gives "0.3". From 1e15 up no decimals are left.
    const int e = int(std::floor(std::log10(std::fabs(v))));
    QString t = QString::number(v, 'f', std::max(0, 14 - e));
    // Zeros are cut only behind a decimal point, or a large whole number would lose its own: 1e15
    // is written without a point and must keep all of its zeros.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.')) t.chop(1);
    }
    return t == QStringLiteral("-0") ? QStringLiteral("0") : t;
}

namespace {

// Changes the sign in the text, so no digit passes through a double again. "0" becomes "-0", which
// zeroText still takes as zero.
QString negated(const QString& t)
{
    return t.startsWith(u'-') ? t.mid(1) : QStringLiteral("-") + t;
}

// Looks at digits alone, so "0", "-0" and "0.00" are all zero, and so is a text without digits.
bool zeroText(const QString& t)
{
    for (QChar c : t)
        if (c.isDigit() && c != u'0') return false;
    return true;
}

} // namespace

void PostingFixture::expectExactSum(double stored, const QStringList& parts, const std::string& what)
{
    const QString sum = exactDecimalSum(parts);
    // Exact where every running sum fits the 15 significant digits a
    // balance keeps: the integer digits of the sum of magnitudes and the
    // most decimals of a figure.
    QStringList magnitudes;
    // For 100.25 and -30.5 the magnitudes add up to 130.75: three integer digits and two decimals,
    // so 5 in all and the exact comparison is used. No running sum, in whatever order, can be
    // larger than this bound.
    int decimals = 0;
    for (const QString& p : parts) {
        magnitudes << (p.startsWith(u'-') ? p.mid(1) : p);
        decimals = std::max(decimals, plat::num::decimalCount(p));
    }
    const QString bound = exactDecimalSum(magnitudes);
    const int integerDigits = int(bound.section(u'.', 0, 0).size());
    if (integerDigits + decimals <= 15) {
        // The difference is formed in decimal and tested for zero, so the two texts need not be
        // written alike.
        EXPECT_TRUE(zeroText(exactDecimalSum({figure(stored), negated(sum)})))
            << what << ": " << figure(stored).toStdString() << " is not " << sum.toStdString();
    } else { // each change was rounded to 15 significant digits as it was stored
        // The tolerance is relative, with a floor of 1e-9 that holds up to sums of 10000; at a
        // million it is 1e-7.
        EXPECT_NEAR(stored, sum.toDouble(), std::max(1e-9, std::abs(sum.toDouble()) * 1e-13)) << what;
    }
}

void PostingFixture::checkBooks()
{
    // Each posted bill's account rows balance exactly: assets and expenses
    // against liabilities and income.
    for (const plat::Row b : db().query("select billid from billindex where ifcheck=1")) {
        QStringList rows;
        for (const plat::Row r :
             db().query("select atypeid, total from listtable where billid=?", {b.integer("billid")})) {
            // The first five characters give the account's class, so accounts below a class take
            // its sign: "000040000300001" counts as plus. The signed amounts of a bill must come
            // to zero.
            const QString cls = r.str(0).left(5);
            const QString t = figure(r.num("total"));
            rows << ((cls == "00001" || cls == "00004") ? t : negated(t));
        }
        expectExactSum(0, rows, "bill " + std::to_string(b.integer("billid")) + " balances");
    }
    // Stock = opening + stock journal, per warehouse and goods.
    std::map<std::pair<QString, QString>, QStringList> expect;
    // Openings and journal rows fill the same map, so a pair known from just one of them is
    // checked too. A pair without a stock row reads as 0.
    for (const auto& [key, q] : openQty)
        expect[key] << figure(q);
    for (const plat::Row r : db().query("select ktypeid, ptypeid, qty from inout"))
        expect[{r.str(0), r.str(1)}] << figure(r.num("qty"));
    for (const auto& [key, q] : expect)
        expectExactSum(stock(key.first, key.second).qty, q,
                       "stock " + key.first.toStdString() + "/" + key.second.toStdString());
    // The loop above cannot see a stock row that has neither an opening nor a journal row. Such a
    // row makes the table's count larger than the number of expected pairs found.
    EXPECT_EQ(count("select count(*) from goodsstocks"),
              int(std::count_if(expect.begin(), expect.end(),
                                [&](const auto& e) { return stock(e.first.first, e.first.second).found; })));
    // Leaf accounts = opening + journal; receivables and payables through the partners.
    for (const plat::Row r : db().query("select typeid, total from b_atype where sonsum=0")) {
        const QString a = r.str(0);
        // These four are not compared with their own journal rows here. Receivable and payable are
        // covered by the partners' net balance below.
        if (a == AtypeReceivable || a == AtypePayable || a == AtypeEquity || a == AtypeProfit) continue;
        // An account added after SetUp is not in openTotal and so opens at 0.
        QStringList parts{figure(openTotal[a])};
        for (const plat::Row j : db().query("select total from listtable where atypeid=?", {a}))
            parts << figure(j.value(0).toDouble());
        expectExactSum(r.num("total"), parts, "account " + a.toStdString());
    }
    // Payable rows are negated to match openArAp, which is receivable less payable. The comparison
    // covers the sum over all partners, so an amount booked to the wrong partner does not show
    // here.
    QStringList net{figure(openArAp)};
    for (const plat::Row r :
         db().query("select atypeid, total from listtable where atypeid in (?, ?)", {AtypeReceivable, AtypePayable}))
        net << (r.str(0) == AtypeReceivable ? figure(r.value(1).toDouble()) : negated(figure(r.value(1).toDouble())));
    QStringList partners;
    for (const plat::Row r : db().query("select artotal, aptotal from b_btype"))
        partners << figure(r.value(0).toDouble()) << negated(figure(r.value(1).toDouble()));
    const QString held = exactDecimalSum(partners);
    expectExactSum(held.toDouble(), net, "partners' net balance");
}
