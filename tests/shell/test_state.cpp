// Settings and switches loaded into the program state; the operation log.
#include "../support/fixture.h"
#include "common/rights.h"
#include "common/syslog.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFile>

namespace {

using State = ProgramFixture;

// Loads settings and switches from the database into the program state, then checks the fields,
// status texts and window caption they lead to. Tests change the tables first, through SetSysData
// or plain SQL, and load afterwards, as the state takes up new values only with a load. The
// operation log is checked in both its places, the syslog table and the log file, and its line
// coding by a round trip. The rights test needs no database: it hangs a state of its own on the
// global MainFrm.
TEST_F(State, LoadSysDataOfTheDeliveredDatabase)
{
    // Set before the load, since the first status text carries this name.
    state->CurrentUserName = QStringLiteral("系统管理员");
    state->LoadSysData();
    EXPECT_EQ(state->DataVersion, "3.4.0.0");
    EXPECT_EQ(state->BooksOpened, "0");
    EXPECT_EQ(state->CurrentPeriod, "0");
    EXPECT_EQ(state->PriceDecimal, "2");
    EXPECT_EQ(state->TotalDecimal, "2");
    EXPECT_GT(state->BillRows, 0);
    EXPECT_GT(state->AutoBackupDays, 0);
    EXPECT_EQ(state->PeriodBeginDate, "");
    EXPECT_EQ(state->StatusTexts[0], "当前操作员:系统管理员");
    EXPECT_EQ(state->StatusTexts[1], "未开账");
    EXPECT_EQ(state->StatusTexts[2], "会计期间：第0期");
    EXPECT_EQ(state->Etype2MenuCaption, state->Etype2Caption + "销售排行榜");
    EXPECT_EQ(state->WindowCaption, "Corvane经典版-正式版 - V3.4.0.0 -【】");
}

TEST_F(State, LoadSysDataAfterOpeningTheBooks)
{
    // "ifbegin" turns the second status text to 已开账. The period does two jobs: it goes into the
    // third text, and it picks the monthproc row whose begindate becomes PeriodBeginDate.
    SetSysData("ifbegin", "1");
    SetSysData("period", "3");
    SetSysData("company", "华联商行");
    SetSysData("nosuchkey", "x"); // never inserted
    db().exec(QStringLiteral("update monthproc set begindate='2024-03-01' where period=3"));
    db().exec(QStringLiteral("delete from sysdata where subname='billrow'"));
    // A value the load would not produce by itself, so a field left alone can be told from one
    // reset to 0.
    state->BillRows = 77;
    state->LoadSysData();
    EXPECT_EQ(state->StatusTexts[1], "已开账");
    EXPECT_EQ(state->StatusTexts[2], "会计期间：第3期");
    EXPECT_EQ(state->PeriodBeginDate, "2024-03-01");
    EXPECT_EQ(state->WindowCaption, "Corvane经典版-正式版 - V3.4.0.0 -【华联商行】");
    EXPECT_EQ(state->BillRows, 77); // a missing key leaves its field
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sysdata where subname='nosuchkey'")).toInt(), 0);
}

TEST_F(State, LoadSysDataComparesKeysExactly)
{
    db().exec(QStringLiteral("update sysdata set subname='COMPANY', subvalue='x' where subname='company'"));
    state->LoadSysData();
    EXPECT_EQ(state->CompanyName, "");
    // SetSysData finds the key without regard to case
    SetSysData("company", "y");
    // A third spelling: the row is stored as COMPANY, written as company and read as Company.
    EXPECT_EQ(sysdata("Company"), "y");
}

TEST_F(State, NonNumericSettingIsAConversionError)
{
    // Unlike a missing key, which leaves BillRows as it was, a value that is no number stops the
    // load.
    SetSysData("billrow", "abc");
    EXPECT_THROW(state->LoadSysData(), ConversionError);
}

TEST_F(State, LoadSysConSwitches)
{
    db().exec(QStringLiteral("update syscon set subvalue=1"));
    db().exec(QStringLiteral("update syscon set subvalue=2 where subid='Sys_SysLog'"));
    db().exec(QStringLiteral("update syscon set subvalue=0 where subid='Sys_AllowNeg'"));
    // Starts as true, so the false below can only come from the load reading 2.
    state->SysSysLog = true;
    state->LoadSysCon();
    EXPECT_FALSE(state->SysSysLog); // only exactly 1 is on
    EXPECT_FALSE(state->SysAllowNeg);
    for (bool on : {state->SysShowArAp, state->SysAutoSummary, state->SysModifyBilldate, state->SysCommentShowTel,
                    state->SysSaveAndPrint, state->SysUnderCost, state->SysUnderCostAudi, state->SysCostAbnormity,
                    state->SysPriceFollow, state->SysClearBillHead})
        EXPECT_TRUE(on);
    EXPECT_EQ(state->StatusTexts[1], "未开账");
    db().exec(QStringLiteral("update syscon set subvalue='x' where subid='Sys_ShowArAp'"));
    EXPECT_THROW(state->LoadSysCon(), ConversionError);
}

TEST_F(State, ConnectFailureEndsTheProgram)
{
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("data/kvrdb.fdb"))));
    // Starts as true, so the failed connection itself must clear it.
    state->LoggedIn = true;
    EXPECT_FALSE(state->ConnectDatabase());
    EXPECT_FALSE(state->LoggedIn);
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text, "连接数据库失败!");
    EXPECT_EQ(hooks.ended, 1);
}

TEST_F(State, WriteSysLogOnlyWhileTheSwitchIsOn)
{
    state->CurrentUserName = QStringLiteral("李四");
    state->SysSysLog = false;
    WriteSysLog(QStringLiteral("打开进货单"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from syslog")).toInt(), 0);
    EXPECT_FALSE(QFile::exists(LogFilePath()));

    state->SysSysLog = true;
    WriteSysLog(QStringLiteral("打开进货单"));
    // The caller hands over only the summary. The operator comes from CurrentUserName; time and
    // computer name are fixed in the test run, so whole texts can be compared.
    const plat::Rows r = db().query(QStringLiteral("select username, logdate, pcname, summary from syslog"));
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.first().str("username"), "李四");
    EXPECT_EQ(r.first().str("logdate"), "2024-03-05 10:20:30");
    EXPECT_EQ(r.first().str("pcname"), "TESTPC");
    EXPECT_EQ(r.first().str("summary"), "打开进货单");
    const QStringList lines = ReadLogFile();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("~操作员：李四  ~操作：打开进货单")));
}

TEST(LogLine, EncodeDecode)
{
    const QString line = QStringLiteral("2024-03-05 10:20:30  ~计算机：PC  ~操作：提交事务！");
    const QString enc = EncodeLogLine(line);
    // Two characters for each GBK byte: "P" is one byte and gives two, "计" is two bytes and gives
    // four.
    EXPECT_EQ(enc.size(), 2 * plat::codec::gbkLength(line));
    EXPECT_EQ(enc, enc.toUpper());
    QString dec;
    ASSERT_TRUE(DecodeLogLine(enc, &dec));
    EXPECT_EQ(dec, line);
    ASSERT_TRUE(DecodeLogLine(enc + "A", &dec)); // odd last character ignored
    EXPECT_EQ(dec, line);
    // The length is even here, so it is the characters themselves that are refused.
    EXPECT_FALSE(DecodeLogLine(QStringLiteral("ZZ"), &dec));
}

} // namespace

namespace {

TEST(Rights, HasRight)
{
    TMainFrmState s;
    MainFrm = &s;
    // Right n is the nth character, counted from 1. With 89 characters, 89 is the last one
    // granted, 90 lies past the end and 0 before the start.
    s.UserRights = QString(89, '1');
    EXPECT_TRUE(HasRight(1));
    EXPECT_TRUE(HasRight(89));
    EXPECT_FALSE(HasRight(90)); // a missing character is not granted
    EXPECT_FALSE(HasRight(0));
    s.UserRights = QStringLiteral("0100");
    EXPECT_FALSE(HasRight(1));
    EXPECT_TRUE(HasRight(2));
    s.UserRights.clear();
    // An administrator needs no character at all: 90, refused above, is granted with an empty
    // string.
    s.IsAdmin = true;
    EXPECT_TRUE(HasRight(90));
    // s ends with this test, and the global must not go on pointing to it.
    MainFrm = nullptr;
}

} // namespace
