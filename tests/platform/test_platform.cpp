#include "../support/fixture.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "platform/textcodec.h"

#include <QDialog>

namespace {

TEST(Codec, Gbk)
{
    EXPECT_EQ(plat::codec::toGbk(QStringLiteral("苹果A1")),
              QByteArray("\xC6\xBB\xB9\xFB"
                         "A1"));
    EXPECT_EQ(plat::codec::fromGbk(QByteArray("\xC6\xBB\xB9\xFB"
                                              "A1")),
              QStringLiteral("苹果A1"));
    EXPECT_EQ(plat::codec::gbkLength(QStringLiteral("进货单x")), 7);
}

TEST(Dates, StrictAndLooseParsingAndText)
{
    const struct {
        const char* text;
        const char* strict; // "" when invalid
        const char* loose;
    } cases[] = {
        {"2024-03-05", "2024-03-05", "2024-03-05"},
        {"2024-3-5", "", "2024-03-05"},
        {"2024-03-5", "", "2024-03-05"},
        {" 2024-03-05\t", "", "2024-03-05"},
        {"2024-02-29", "2024-02-29", "2024-02-29"},
        {"2023-02-29", "", ""},
        {"2024-13-01", "", ""},
        {"2024/03/05", "", ""},
        {"20240305", "", ""},
        {"24-03-05", "", ""},
        {"2024-003-05", "", ""},
        {"2024-03-05 00:00:00", "", ""},
        {"2024-03-05\n", "", "2024-03-05"},
        {"2024-02-30", "", ""},
        {"+2024-03-05", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(plat::dateText(plat::parseDate(text)), c.strict) << c.text;
        EXPECT_EQ(plat::dateText(plat::parseLooseDate(text)), c.loose) << c.text;
    }
    // A text field also takes eight digits.
    for (const auto& [text, typed] : std::initializer_list<std::pair<const char*, const char*>>{
             {"20240305", "2024-03-05"}, {" 20241231 ", "2024-12-31"}, {"2024-3-5", "2024-03-05"},
             {"20230229", ""}, {"2024035", ""}, {"202403051", ""}, {"2024/03/05", ""}})
        EXPECT_EQ(plat::dateText(plat::parseTypedDate(QString::fromLatin1(text))), typed) << text;
    EXPECT_EQ(plat::dateText(QDate(987, 6, 5)), "0987-06-05");
    EXPECT_EQ(plat::dateText(QDate()), "");

    const QDateTime t(QDate(2024, 1, 2), QTime(13, 4, 5));
    EXPECT_EQ(plat::dateTimeText(t), "2024-01-02 13:04:05");
    EXPECT_EQ(plat::parseDateTime("2024-01-02 13:04:05"), t);
    for (const char* bad : {"2024-01-02", "2024-01-02 25:00:00", "2024-01-02T13:04:05", "2024-1-2 13:04:05"})
        EXPECT_FALSE(plat::parseDateTime(QString::fromLatin1(bad)).isValid()) << bad;
}

class EnvTest : public TempDirFixture { };

TEST_F(EnvTest, ClockNameFolderAndSettingsCanBeSet)
{
    plat::env::setNow(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(plat::env::todayText(), "2024-01-02");
    EXPECT_EQ(plat::env::nowText(), "2024-01-02 03:04:05");
    EXPECT_EQ(plat::env::stampText(), "20240102030405");
    plat::env::setNow(QDateTime());
    EXPECT_EQ(plat::env::today(), QDate::currentDate());

    plat::env::setComputerName(QStringLiteral("PC-1"));
    EXPECT_EQ(plat::env::computerName(), "PC-1");
    plat::env::setComputerName(QString());

    plat::env::setProgramDir(tmp.path());
    EXPECT_EQ(plat::env::databaseFile(), tmp.path() + "/data/kvrdb.fdb");
    EXPECT_EQ(plat::env::backupDir(), tmp.path() + "/backup/");
    plat::env::setProgramDir(QString());

    plat::settings::setStoreFile(path(QStringLiteral("s.ini")));
    plat::settings::setValue(QStringLiteral("Software\\QelReport\\Options"), QStringLiteral("ShowGrid"), true);
    EXPECT_TRUE(
        plat::settings::value(QStringLiteral("software\\qelreport\\options"), QStringLiteral("showgrid")).toBool());
    EXPECT_FALSE(plat::settings::value(QStringLiteral("x"), QStringLiteral("y"), false).toBool());
    plat::settings::setStoreFile(QString());
}

} // namespace
