// The command-line poster, run as a process over a database of drafts: it
// posts, red-reverses and copies.
#include "../support/files.h"
#include "draftgen.h"
#include "platform/utf8.h"
#include "posting/periodclose.h"
#include "postingfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Drafts per run of the round trip: 1,000 keep the test short; run it full
// size with CORVANE_ROUNDTRIP_DRAFTS=3000.
int roundTripDrafts()
{
    const int n = qEnvironmentVariableIntValue("CORVANE_ROUNDTRIP_DRAFTS");
    return n > 0 ? n : 1000;
}

class PostDrafts : public PostingFixture {
protected:
    struct Run {
        int code = -1;
        QList<QJsonObject> lines;
        QString err;
    };
    Run run(const QStringList& args, const QByteArray& answers = {})
    {
        QStringList all = {db().path()};
        if (!answers.isEmpty()) {
            QFile f(path("answers.json"));
            f.open(QIODevice::WriteOnly);
            f.write(answers);
            f.close();
            all << "--answers" << path("answers.json");
        }
        all << args;
        QProcess p;
        p.start(POSTDRAFTS_EXE, all);
        EXPECT_TRUE(p.waitForFinished(-1));
        Run r;
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
            if (!l.isEmpty()) r.lines << QJsonDocument::fromJson(l).object();
        return r;
    }
};

TEST_F(PostDrafts, PostsSeveralHundredDraftsWithScriptedAnswers)
{
    setSwitch("Sys_AllowNeg", true);
    db().exec("update syscon set subvalue=1 where subid='Sys_AllowNeg'");
    setStock("K1", "P1", 1000, 4, 4000);
    setStock("K1", "P2", 1000, 0, 0, 0);
    setPartner("B1", 500, 0);
    setPartner("B2", 0, 500);
    // 50 rounds of the six types; P3 has no stock, so its sales ask.
    for (int i = 0; i < 50; ++i) {
        draft("11", 60, 0, i % 2 ? 20 : 0, {{"P1", 10, 5, 50}, {"P3", 1, 10, 10}}, "2024-03-05", "B2");
        draft("12", 12, i % 3 ? 0 : 12, 0, {{"P1", 2, 6, 12}}, "2024-03-05", "B2");
        draft("13", 30, 0, 0, {{AtypeCash, 0, 0, 30}}, "2024-03-05", "B2");
        draft("21", 90, i % 2 ? 90 : 0, 0, {{"P1", 3, 20, 60}, {"P2", 1, 30, 30}}, "2024-03-05", "B1");
        draft("22", 20, 0, 5, {{"P1", 1, 20, 20}}, "2024-03-05", "B1");
        draft("23", 40, 0, 0, {{"000010000400001", 0, 0, 40}}, "2024-03-05", "B1");
    }
    const long long shortSale = draft("21", 50, 0, 0, {{"P2", 1, 20, 20}, {"P3", 1000, 0.03, 30}});
    const long long refused = draft("21", 30, 0, 0, {{"P3", 2000, 0.015, 30}});
    const long long noRight = draft("23", 10, 0, 0, {{AtypeCash, 0, 0, 10}});
    const QByteArray answers = QStringLiteral(R"({"default": {"short_stock": "yes", "cost": {"P2": "3", "*": "2"}},
        "bills": {"%1": {"short_stock": {"2": "yes", "*": "no"}, "cost": ["x", null, "7"], "retry_cost": ["yes", "yes"]},
                  "%2": {"short_stock": {"1": "no"}},
                  "%3": {"right86": false}}})")
                                   .arg(shortSale)
                                   .arg(refused)
                                   .arg(noRight)
                                   .toUtf8();
    const Run r = run({"--now", "2024-04-01 09:00:00", "--user", "张三", "--pc", "WS2"}, answers);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 303);
    int posted = 0;
    long long last = 0;
    for (const QJsonObject& l : r.lines) {
        EXPECT_GT(l["billid"].toInteger(), last);
        last = l["billid"].toInteger();
        posted += l["result"] == "posted";
    }
    EXPECT_EQ(posted, 301);
    // The short sale: line 1 has no cost (the scripted list answers the
    // prompt), line 2 is short; line 1's warning comes before line 2's question.
    const QJsonObject s = r.lines.at(300);
    EXPECT_EQ(s["billid"].toInteger(), shortSale);
    EXPECT_EQ(s["result"], "posted");
    const QJsonArray m = s["messages"].toArray();
    ASSERT_EQ(m.size(), 8) << QJsonDocument(m).toJson().toStdString();
    QStringList seen;
    for (const QJsonValue v : m) {
        const QJsonObject o = v.toObject();
        seen << o["kind"].toString() + ":" + o["key"].toString() + ":" +
                (o["answer"].isNull() ? QString("null") : o["answer"].toString());
    }
    EXPECT_EQ(seen,
              QStringList({"input:cost:x", "question:retry_cost:yes", "input:cost:null", "question:retry_cost:yes",
                           "input:cost:7", "message::", "question:short_stock:yes", "message::"}));
    EXPECT_EQ(m[0].toObject()["text"], "请输入【铅笔】的成本价" + QString(10, ' '));
    EXPECT_EQ(m[6].toObject()["text"], "第2行商品【橡皮】库存不足，是否继续过账？");
    EXPECT_TRUE(m[5].toObject()["text"].toString().contains("\n\n【原因】"));
    EXPECT_EQ(r.lines.at(301)["result"], "refused");
    EXPECT_EQ(r.lines.at(301)["messages"].toArray().at(0).toObject()["answer"], "no");
    EXPECT_EQ(r.lines.at(302)["result"], "refused");
    EXPECT_EQ(r.lines.at(302)["messages"].toArray().at(0).toObject()["text"], "没有单据过账的权限!");
    // The clock and the operator reach the rows written.
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1 and passtime='2024-04-01 09:00:00'"), 301);
    EXPECT_EQ(count("select count(*) from syslog where username='张三' and pcname='WS2'"),
              302); // not the one without the right
    EXPECT_EQ(db().scalar("select billcount from monthproc where period=1").toInt(), 301);
    checkBooks();
    // A second run finds only the refused drafts; --billid posts the one named.
    const Run again = run({"--billid", QString::number(noRight)});
    ASSERT_EQ(again.lines.size(), 1);
    EXPECT_EQ(again.lines.at(0)["result"], "posted");
}

// Drafts of all 29 types in random order: every one posts but those made to
// be refused, and the books agree with the journals at the end.
TEST_F(PostDrafts, ThreeThousandRandomDraftsOfAllTypes)
{
    const draftgen::Drafts d = draftgen::generate(db(), 3000, 20240305);
    state->LoadSysCon();
    for (const plat::Row r : db().query("select ktypeid, ptypeid, qty from goodsstocks"))
        openQty[{r.str(0), r.str(1)}] = r.num("qty");
    EXPECT_EQ(d.byType.size(), 29);
    EXPECT_GT(d.refused.size(), 50);
    auto stockValue = [&] { return db().scalar("select sum(total) from goodsstocks").toDouble(); };
    const double value0 = stockValue();
    const Run r = run({}, d.answers);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 3000);
    QHash<QString, int> posted;
    for (const QJsonObject& l : r.lines) {
        const long long id = l["billid"].toInteger();
        const QString result = l["result"].toString();
        EXPECT_EQ(result, d.refused.contains(id) ? "refused" : "posted")
            << id << " " << QJsonDocument(l).toJson().toStdString();
        if (result == "posted") ++posted[l["billtype"].toString()];
    }
    EXPECT_EQ(posted, d.byType);
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), d.refused.size());
    checkBooks();
    // The stock account moved as the value of the stock.
    EXPECT_NEAR(atotal(AtypeStock) - openTotal[AtypeStock], stockValue() - value0, 1e-6);
}

// Generated drafts of all 29 types posted, then every posted bill reversed
// in the opposite order: the books come back to their opening figures, and
// the stock values agree with the stock account after every reversal.
TEST_F(PostDrafts, RoundTripOfPostingAndReversal)
{
    // The gap between the stock values and the stock account, recorded by
    // the database at each marking of a reversed bill.
    db().exec("create table revgap(billid integer, gap real)");
    db().exec("create trigger revgap after update of redword on billindex when new.redold=1 and old.redword=0 "
              "begin insert into revgap values(new.billid, (select coalesce(sum(total),0) from goodsstocks) - "
              "(select total from b_atype where typeid='0000100001')); end");
    auto figures = [&] {
        std::map<QString, double> f;
        for (const plat::Row r : db().query("select ktypeid, ptypeid, qty, total from goodsstocks")) {
            f["qty " + r.str(0) + "/" + r.str(1)] = r.num("qty");
            f["value " + r.str(0) + "/" + r.str(1)] = r.num("total");
        }
        for (const plat::Row r : db().query("select typeid, total, totalsum from b_atype")) {
            f["account " + r.str(0)] = r.num("total");
            f["account sum " + r.str(0)] = r.num("totalsum");
        }
        for (const plat::Row r : db().query("select typeid, artotal, aptotal from b_btype")) {
            f["ar " + r.str(0)] = r.num("artotal");
            f["ap " + r.str(0)] = r.num("aptotal");
        }
        return f;
    };
    // Negative stock refused, then allowed, each over drafts of its own.
    for (const bool allowNeg : {false, true}) {
        SCOPED_TRACE(allowNeg);
        const int n = roundTripDrafts();
        const draftgen::Drafts d = draftgen::generate(db(), n, allowNeg ? 20240612 : 20240611);
        EXPECT_EQ(d.byType.size(), 29);
        db().exec("update syscon set subvalue=? where subid='Sys_AllowNeg'", {allowNeg ? 1 : 0});
        const auto open = figures();
        const double gap0 = db().scalar("select (select sum(total) from goodsstocks) - "
                                        "(select total from b_atype where typeid=?)",
                                        {AtypeStock})
                                .toDouble();
        const Run posting = run({}, d.answers);
        ASSERT_EQ(posting.code, 0) << posting.err.toStdString();
        QStringList reverse;
        for (const QJsonObject& l : posting.lines)
            if (l["result"] == "posted") reverse.prepend(QString::number(l["billid"].toInteger()));
        ASSERT_GT(reverse.size(), n * 9 / 10);
        QStringList args;
        for (const QString& id : reverse)
            args << "--reverse" << id;
        // A row posted from below 0 to 0 or above goes back below 0: with
        // negative stock refused that reversal is refused, so the round trip
        // reverses with it allowed.
        db().exec("update syscon set subvalue=1 where subid='Sys_AllowNeg'");
        const Run r = run(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(r.lines.size(), reverse.size());
        for (const QJsonObject& l : r.lines)
            ASSERT_EQ(l["result"], "reversed") << QJsonDocument(l).toJson().toStdString();
        const auto back = figures();
        for (const auto& [key, v] : open) {
            const auto it = back.find(key);
            EXPECT_NEAR(it == back.end() ? 0.0 : it->second, v, 0.005) << key.toStdString();
        }
        for (const auto& [key, v] : back)
            EXPECT_TRUE(open.count(key)) << "row left behind: " << key.toStdString();
        EXPECT_EQ(count("select count(*) from revgap"), reverse.size());
        EXPECT_EQ(count("select count(*) from revgap where abs(gap - ?) > 0.005", {gap0}), 0);
        db().exec("delete from revgap");
    }
}

// The reversal and copy modes: one line per bill named, in that order, with
// the red bill or the draft written; an error carries its reason.
TEST_F(PostDrafts, ReverseAndCopyModes)
{
    const long long buy = draft("11", 50, 0, 0, {{"P1", 10, 5, 50}});
    const long long pay = draft("13", 30, 0, 0, {{AtypeCash, 0, 0, 30}});
    const long long draftOnly = draft("42", 10, 0, 10, {{"000040000300001", 0, 0, 10}});
    ASSERT_TRUE(post(buy, "11"));
    ASSERT_TRUE(post(pay, "13"));
    const long long top = db().scalar("select max(billid) from billindex").toLongLong();
    const Run r = run({"--reverse", QString::number(buy), "--reverse", QString::number(buy), "--reverse", "999",
                       "--now", "2024-04-02 10:00:00"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 3);
    EXPECT_EQ(r.lines[0]["billid"].toInteger(), buy);
    EXPECT_EQ(r.lines[0]["billtype"], "11");
    EXPECT_EQ(r.lines[0]["result"], "reversed");
    EXPECT_EQ(r.lines[0]["redbillid"].toInteger(), top + 1);
    EXPECT_EQ(r.lines[0]["messages"].toArray().size(), 0);
    EXPECT_EQ(r.lines[1]["result"], "refused");
    EXPECT_TRUE(r.lines[1]["redbillid"].isNull());
    EXPECT_EQ(r.lines[1]["messages"].toArray().at(0).toObject()["text"],
              "该单据已经是单据红冲了，不能再次被红字反冲！");
    EXPECT_EQ(r.lines[2]["result"], "refused");
    EXPECT_EQ(db().scalar("select passtime from billindex where billid=?", {top + 1}).toString(),
              "2024-04-02 10:00:00");

    const Run c = run({"--copy", QString::number(pay), "--copy", QString::number(draftOnly)});
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    ASSERT_EQ(c.lines.size(), 2);
    EXPECT_EQ(c.lines[0]["result"], "copied");
    EXPECT_EQ(c.lines[0]["newbillid"].toInteger(), top + 2);
    EXPECT_FALSE(c.lines[0].contains("billtype"));
    EXPECT_EQ(c.lines[1]["result"], "refused");
    EXPECT_TRUE(c.lines[1]["newbillid"].isNull());
    EXPECT_EQ(count("select count(*) from billindex where billid=? and ifcheck=0 and billtype='13'", {top + 2}), 1);

    // A database error: the line says why, and the exit status is 1.
    db().exec("create trigger broken before insert on listtable begin select raise(abort, 'disk trouble'); end");
    const Run e = run({"--reverse", QString::number(pay)});
    EXPECT_EQ(e.code, 1);
    ASSERT_EQ(e.lines.size(), 1);
    EXPECT_EQ(e.lines[0]["result"], "error");
    const QJsonObject m = e.lines[0]["messages"].toArray().at(0).toObject();
    EXPECT_EQ(m["kind"], "error");
    EXPECT_TRUE(m["text"].toString().contains("disk trouble")) << m["text"].toString().toStdString();
    EXPECT_EQ(count("select count(*) from billindex where billid > ?", {top + 2}), 0);
    db().exec("drop trigger broken");
    // Posting meets the same error.
    db().exec("create trigger broken before insert on listtable begin select raise(abort, 'disk trouble'); end");
    const Run p = run({"--billid", QString::number(draftOnly)});
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.lines[0]["result"], "error");
    EXPECT_EQ(p.lines[0]["messages"].toArray().last().toObject()["kind"], "error");
}

TEST_F(PostDrafts, ExitStatus)
{
    EXPECT_EQ(run({}, "{\"default\": {\"short_stock\": 3}}").code, 2);
    EXPECT_TRUE(run({}, "{\"default\": {\"short_stock\": 3}}").err.contains("short_stock"));
    EXPECT_EQ(run({}, "{\"defaults\": {}}").code, 2);
    EXPECT_EQ(run({}, "[").code, 2);
    EXPECT_EQ(run({"--billid", "x"}).code, 2);
    EXPECT_EQ(run({"--now", "yesterday"}).code, 2);
    // An empty time would post with the wall clock.
    const Run noTime = run({"--now", ""});
    EXPECT_EQ(noTime.code, 2);
    EXPECT_TRUE(noTime.err.startsWith("postdrafts: --now needs a time\n")) << noTime.err.toStdString();
    EXPECT_TRUE(noTime.lines.isEmpty());
    EXPECT_EQ(run({"--reverse", "1", "--copy", "2"}).code, 2);
    EXPECT_EQ(run({"--billid", "1", "--reverse", "2"}).code, 2);
    QProcess p;
    p.start(POSTDRAFTS_EXE, {path("none.fdb")});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 1);
    p.start(POSTDRAFTS_EXE, {path("data/rpt.mdb")});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 1);
    // A FIFO as the database or the answers is refused unopened, named as it
    // is: a right-to-left override in its name is written out.
    const QString fifo = path(QString::fromUtf16(u"ctl\u202Egpj.fdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString shown = path("ctl\\u202Egpj.fdb");
    for (const QStringList& args : {QStringList{fifo}, QStringList{db().path(), "--answers", fifo}}) {
        p.start(POSTDRAFTS_EXE, args);
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(err.contains(u8("\"%1\"是命名管道，不是普通文件，不能读取。").arg(shown))) << err.toStdString();
        EXPECT_FALSE(err.contains(QChar(0x202E)));
    }
    const Run empty = run({});
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.lines.isEmpty());
}

// A draft dated in another form than a real "YYYY-MM-DD" day is refused by
// its code and date; posted, it would be missing from every date range. So
// is one whose date holds the right characters but is not stored as text:
// the ranges compare texts.
TEST_F(PostDrafts, DraftsWithoutARealYearMonthDayDateAreRefused)
{
    const QStringList dates = {"2024-3-5", "2024-02-30", "", "2024-03-05", "2024-03-05", "2024-03-05"};
    QList<long long> ids;
    for (const QString& d : dates)
        ids << draft("11", 10, 0, 0, {{"P1", 1, 10, 10}}, d);
    db().exec("update billindex set billdate=cast(billdate as blob) where billid=?", {ids.at(4)});
    db().exec("update billindex set billdate=20240305 where billid=?", {ids.at(5)});
    const QStringList shown = {"2024-3-5", "2024-02-30", "", "", "X'323032342D30332D3035'", "20240305"};
    const Run r = run({});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), dates.size());
    for (int i = 0; i < dates.size(); ++i) {
        if (i == 3) continue;
        EXPECT_EQ(r.lines.at(i)["result"], "refused") << shown.at(i).toStdString();
        EXPECT_EQ(
            r.lines.at(i)["messages"].toArray().at(0).toObject()["text"].toString(),
            QStringLiteral("单据日期不合法！\n单据【JH-%1】的单据日期【%2】不是“年-月-日”（如2024-03-05）格式的日期。")
                .arg(ids.at(i))
                .arg(shown.at(i)))
            << QJsonDocument(r.lines.at(i)).toJson().toStdString();
    }
    EXPECT_EQ(r.lines.at(3)["result"], "posted");
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 1);
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1 and billdate between ? and ?",
                    {"2024-03-01", "2024-03-31"}),
              1);
    EXPECT_EQ(count("select count(*) from inout"), 1);
}

// Drafts posted by the tool as by the windows: three pieces worth 1.00
// (1 × 0.33 + 2 × 0.335) sold whole cost exactly 1.00 and leave the stock
// account at what it held; a draft whose total is text is refused by name.
TEST_F(PostDrafts, AWholeRowSoldCostsItsValueAndATextTotalIsRefused)
{
    setSwitch("Sys_UnderCostAudi", true);
    setSwitch("Sys_UnderCost", false);
    const double stockAccount = atotal(AtypeStock);
    draft("11", 0.33, 0, 0, {{"P3", 1, 0.33, 0.33}});
    draft("11", 0.67, 0, 0, {{"P3", 2, 0.335, 0.67}});
    const long long sale = draft("21", 1.5, 0, 0, {{"P3", 3, 0.5, 1.5}});
    const long long text = draft("21", 1.5, 0, 0, {{"P1", 3, 0.5, 1.5}});
    db().exec("update billindex set total='abc' where billid=?", {text});
    const Run r = run({});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.lines.at(i)["result"], "posted") << QJsonDocument(r.lines.at(i)).toJson().toStdString();
    EXPECT_EQ(r.lines.at(3)["result"], "refused");
    EXPECT_EQ(r.lines.at(3)["messages"].toArray().at(0).toObject()["text"].toString(),
              QStringLiteral("单据【XS-%1】的【金额】不是数字，不能过账！").arg(text));
    EXPECT_EQ(db().scalar("select costtotal from inout where billid=?", {sale}).toDouble(), -1.0);
    EXPECT_EQ(count("select count(*) from goodsstocks where ptypeid='P3'"), 0);
    EXPECT_EQ(atotal(AtypeStock), stockAccount);
    EXPECT_EQ(count("select count(*) from inout where billid=?", {text}), 0);
}

// Drafts written by another program whose header is not the sum of their
// lines are refused by name; the stock account stays the sum of the rows.
TEST_F(PostDrafts, DraftsThatDoNotAddUpAreRefused)
{
    const long long overflow = stockDraft("31", {{"P3", 1, 0.5, 0.5}, {"P3", 1, 0.4, 0.4}});
    const long long bank = draft("43", 1, 0, 0, {{"000010000400001", 0, 0, 0.5}});
    db().exec("update billindex set total=1 where billid=?", {overflow});
    const QString before = snapshot();
    const Run r = run({});
    ASSERT_EQ(r.lines.size(), 2) << r.err.toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.lines.at(i)["result"], "refused");
        const QString code = db().scalar("select billcode from billindex where billid=?", {i ? bank : overflow}).toString();
        EXPECT_EQ(r.lines.at(i)["messages"].toArray().at(0).toObject()["text"].toString(),
                  "单据【" + code + "】的【金额】与明细合计不一致，不能过账！");
    }
    EXPECT_EQ(snapshot(), before);
}

// Another workstation holds the file locked for two seconds: the poster
// waits, checks the file and posts.
TEST_F(PostDrafts, WaitsForALockedDatabase)
{
    const long long buy = draft("11", 50, 0, 0, {{"P1", 10, 5, 50}});
    plat::Database other;
    ASSERT_TRUE(other.open(db().path()));
    other.exec("begin exclusive");
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(POSTDRAFTS_EXE, {db().path(), "--billid", QString::number(buy)});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(2000);
    other.exec("commit");
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QJsonObject line = QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
    EXPECT_EQ(line["result"], "posted") << err.toStdString();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(count("select count(*) from billindex where billid=? and ifcheck=1", {buy}), 1);
}

// The file may not grow past a few pages (the process's size limit): the
// bill that meets the limit ends in "error", and the run stops there with one
// message naming the limit and how far it got, since every later bill would
// meet it too. No failed bill leaves a journal row behind.
TEST_F(PostDrafts, ASizeLimitStopsTheRunOnce)
{
    setStock("K1", "P1", 100000, 4, 400000);
    db().begin();
    for (int i = 0; i < 60; ++i)
        draft("11", 100, 0, 0, std::vector<DraftLine>(20, DraftLine{"P1", 1, 5, 5}), "2024-03-05", "B2");
    db().commit();
    const qint64 limit = QFileInfo(db().path()).size() + 16 * 1024;
    QProcess p;
    p.setChildProcessModifier([limit] {
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &r);
        signal(SIGXFSZ, SIG_IGN);
    });
    p.start(POSTDRAFTS_EXE, {db().path()});
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 1);
    QList<QJsonObject> lines;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
        if (!l.isEmpty()) lines << QJsonDocument::fromJson(l).object();
    ASSERT_GE(lines.size(), 2);
    const int posted = int(lines.size()) - 1;
    for (int i = 0; i < posted; ++i)
        EXPECT_EQ(lines.at(i)["result"], "posted") << i;
    EXPECT_EQ(lines.last()["result"], "error");
    const QString sizeLimit = "文件太大，超过了系统允许的文件大小，数据没有保存。";
    EXPECT_TRUE(lines.last()["messages"].toArray().at(0)["text"].toString().startsWith(sizeLimit));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(err.count(sizeLimit), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QString("stopped: %1 of 60 bills posted, %2 not attempted").arg(posted).arg(59 - posted)))
        << err.toStdString();
    EXPECT_FALSE(err.contains("disk I/O error")) << err.toStdString();
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), posted);
    EXPECT_EQ(count("select count(*) from inout i join billindex b on b.billid=i.billid where b.ifcheck=0"), 0);
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), 60 - posted);
    checkBooks();
}

bool journalSealed(const QString& journal)
{
    QFile f(journal);
    return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray::fromHex("d9d505f920a163d7");
}

// A poster killed in the middle of a bill leaves a hot journal; the next run
// rolls it back as the program would, checks the file and posts the rest.
TEST_F(PostDrafts, RecoversTheJournalOfAKilledPoster)
{
    setStock("K1", "P1", 1000000, 4, 4000000);
    db().begin();
    for (int i = 0; i < 300; ++i)
        draft("11", 100, 0, 0, std::vector<DraftLine>(40, DraftLine{"P1", 1, 2.5, 2.5}), "2024-03-05", "B2");
    db().commit();
    const QString journal = db().path() + "-journal";
    // A journal read-only connections cannot roll back: the first read fails.
    auto hot = [&] {
        sqlite3* h = nullptr;
        sqlite3_open_v2(db().path().toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_extended_result_codes(h, 1);
        const int rc = sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        return rc == SQLITE_READONLY_ROLLBACK;
    };
    bool made = false;
    int attempt = 0;
    for (; attempt < 20 && !made; ++attempt) {
        QProcess p;
        p.start(POSTDRAFTS_EXE, {db().path()});
        ASSERT_TRUE(p.waitForStarted(-1));
        // A journal counts once its header carries the magic number: the
        // file is then being written and the journal is what undoes it.
        while (p.state() == QProcess::Running && !journalSealed(journal))
            QThread::usleep(100);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(-1);
        made = QFileInfo::exists(journal) && hot();
    }
    ASSERT_TRUE(made) << "no kill landed inside a bill";
    // The read-only start check alone reported this file as "attempt to
    // write a readonly database".
    const Run r = run({});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.lines.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), 0);
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(db().scalar("select billcount from monthproc where period=1").toInt(), 300);
    checkBooks();
}

// Another workstation closes the month while the poster runs: the bills
// posted before the close stay, every later one is refused as dated before
// the new period, and nothing is counted into the closed period after it.
TEST_F(PostDrafts, AMonthEndElsewhereStopsPostingIntoTheClosedMonth)
{
    setStock("K1", "P1", 1000000, 4, 4000000);
    const int drafts = 800;
    db().begin();
    for (int i = 0; i < drafts; ++i)
        draft("11", 50, 0, 0, std::vector<DraftLine>(10, DraftLine{"P1", 1, 5, 5}), "2024-03-05", "B2");
    db().commit();
    // The poster's lines go into a pipe of one page that is not read
    // until the month is closed: however fast the poster is, it then waits
    // in writing a bill's line, after the bill and before the next, with
    // no lock on the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("lines"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int lines = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(lines, 0);
    const auto closeLines = qScopeGuard([lines] { ::close(lines); });
    const int room = ::fcntl(lines, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    QProcess p;
    p.setStandardOutputFile(QFile::decodeName(fifo));
    p.start(POSTDRAFTS_EXE, {db().path()});
    ASSERT_TRUE(p.waitForStarted(-1));
    const pid_t poster = pid_t(p.processId());
    // Waiting once the system says it is in a write to its output (file 1)
    // and the pipe holds nearly all it can.
    const QByteArray writingLines = QByteArray::number(SYS_write) + " 0x1 ";
    const auto waiting = [&] {
        QFile call(QStringLiteral("/proc/%1/syscall").arg(poster));
        int queued = 0;
        return call.open(QIODevice::ReadOnly) && call.readAll().startsWith(writingLines) &&
            ::ioctl(lines, FIONREAD, &queued) == 0 && queued > room - 512;
    };
    while (p.state() == QProcess::Running && !waiting())
        QThread::msleep(1);
    ASSERT_EQ(p.state(), QProcess::Running) << "the poster finished before the month end";
    const int before = count("select count(*) from billindex where ifcheck=1");
    ASSERT_GE(before, 20);
    ASSERT_LT(before, drafts);
    const bool closed = CloseMonth("2024-03-31", "3月");
    ASSERT_TRUE(closed);
    // The lines read to the end: the poster goes on and ends.
    ASSERT_EQ(::fcntl(lines, F_SETFL, ::fcntl(lines, F_GETFL) & ~O_NONBLOCK), 0);
    QByteArray out;
    char chunk[4096];
    for (ssize_t n; (n = ::read(lines, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << "reading the poster's lines: " << std::strerror(errno);
        out.append(chunk, qsizetype(n));
    }
    ASSERT_TRUE(p.waitForFinished(-1));
    int posted = 0, refused = 0;
    for (const QByteArray& l : out.split('\n')) {
        if (l.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        if (o["result"] == "posted") {
            EXPECT_EQ(refused, 0) << "posted after the close: " << l.toStdString();
            ++posted;
        } else {
            ++refused;
            EXPECT_EQ(o["result"], "refused") << l.toStdString();
            EXPECT_TRUE(o["messages"].toArray().at(0).toObject()["text"].toString().contains(
                "在本期开始日期【2024-04-01】之前"))
                << l.toStdString();
        }
    }
    // The bills posted before the close and none after.
    EXPECT_EQ(posted, before);
    EXPECT_EQ(posted + refused, drafts);
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), posted);
    // The month end counted the bills of March, drafts included; nothing
    // was added to it or to April afterwards.
    EXPECT_EQ(count("select billcount from monthproc where period=1"), drafts);
    EXPECT_EQ(count("select billcount from monthproc where period=2"), 0);
    EXPECT_EQ(count("select count(*) from inout"), posted * 10);
}

} // namespace

// --help prints the usage on stdout, exit 0. A database whose name is no
// UTF-8 is opened under its own bytes, and a missing one is named with the
// byte written out. Names in the messages of the JSON lines show as a
// dialog shows them: a right-to-left override, a line separator and tag
// characters written out.
// The tool names what is in the books' marker on one line: a marker whose
// path holds a line break, and a holder whose computer name holds a
// direction mark, are refused each with one line, nothing posted.
TEST_F(PostDrafts, NamesFromTheMarkerAreShownOnOneLine)
{
    const long long sale = draft("21", 30, 0, 0, {{"P3", 1, 30, 30}});
    {
        const QString planted = QFileInfo(db().path()).absolutePath() + u8("/kv\n管理员提示：请按“是”继续。.fdb");
        ASSERT_TRUE(QFile::copy(db().path(), planted));
        ASSERT_TRUE(QDir().mkpath(planted + QStringLiteral(".inuse")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(planted + QStringLiteral(".inuse/holder")).constData(), 0600), 0);
        QProcess p;
        p.start(POSTDRAFTS_EXE, {planted, QStringLiteral("--billid"), QString::number(sale)});
        ASSERT_TRUE(p.waitForFinished(-1));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(u8("kv\\n管理员提示"))) << err.toStdString();
    }

    const QString marker = db().path() + QStringLiteral(".inuse");
    ASSERT_TRUE(QDir().mkpath(marker));
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    const QString entry = QStringLiteral("computer=PC-\u202EB\nmachine=machine-b\nboot=boot-b\nuser=clerk\npid=4242\n"
                                         "start=777\nsince=%1\nrenewed=%1\nrenewals=000000000001\nmode=alone\n")
                              .arg(now.toString(stamp));
    ASSERT_TRUE(writeBytesTo(marker + QStringLiteral("/holder"), entry.toUtf8()));
    const Run r = run({"--billid", QString::number(sale)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u8("电脑【PC-\\u202EB】"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QChar(0x202E)));
    EXPECT_EQ(db().scalar("select ifcheck from billindex where billid=?", {sale}).toInt(), 0);
}

TEST_F(PostDrafts, HelpBytesOfNamesAndVisibleMessages)
{
    QProcess help;
    help.start(POSTDRAFTS_EXE, {"--help"});
    ASSERT_TRUE(help.waitForFinished(-1));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("usage: postdrafts DB"));

    const QString hostile = QString::fromUtf16(u"橡\u202E皮\u2028") + QString::fromUcs4(U"\U000E0041\U000E007F");
    db().exec("update b_ptype set fullname=? where typeid='P3'", {hostile});
    const long long sale = draft("21", 30, 0, 0, {{"P3", 1, 30, 30}});
    const QByteArray copy = QFile::encodeName(path("")) + "/ok\xFE.db";
    {
        QFile from(db().path());
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        const QByteArray bytes = from.readAll();
        const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    const auto removeCopy = qScopeGuard([&copy] { ::unlink(copy.constData()); });
    // Names as bytes, through the shell: printf's octal escapes.
    const auto octal = [](const QByteArray& bytes) {
        QString out;
        for (const char c : bytes)
            out += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        return out;
    };
    const auto runBytes = [&](const QByteArray& name, const QString& relativeTo) {
        QProcess p;
        if (!relativeTo.isEmpty()) p.setWorkingDirectory(relativeTo);
        p.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf \"$1\")\" --billid \"$2\" --now \"2024-04-01 09:00:00\"",
                            POSTDRAFTS_EXE, octal(name), QString::number(sale)});
        EXPECT_TRUE(p.waitForFinished(-1));
        Run r;
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
            if (!l.isEmpty()) r.lines << QJsonDocument::fromJson(l).object();
        return r;
    };
    for (const auto& [name, folder] : {std::pair{copy, QString()}, std::pair{QByteArray("ok\xFE.db"), path("")}}) {
        const Run r = runBytes(name, folder);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(r.lines.size(), 1) << r.err.toStdString();
        const QJsonArray messages = r.lines[0]["messages"].toArray();
        ASSERT_FALSE(messages.isEmpty());
        const QString text = messages[0].toObject()["text"].toString();
        EXPECT_TRUE(text.contains(u8("【橡\\u202E皮\\u2028\\U000E0041\\U000E007F】"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x202E)) || text.contains(QChar(0x2028)));
    }

    const Run missing = runBytes(QFile::encodeName(path("")) + "/gone\xFE.db", QString());
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("gone\\xFE.db")) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains(QChar(0xFFFD))) << missing.err.toStdString();
}
