#include "../support/fixture.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "platform/textcodec.h"

#include <QDialog>
#include <iconv.h>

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

// The system's converter, as the codec used it for every text before it
// looked characters up: the bytes of a text, or the text of bytes (empty
// with `ok` false when it refuses them).
QByteArray iconvRun(const char* to, const char* from, const QByteArray& in, bool& ok)
{
    iconv_t cd = iconv_open(to, from);
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
    char* dst = out.data();
    ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    out.resize(out.size() - qsizetype(dstLeft));
    return ok ? out : QByteArray();
}

// Every character of the basic plane between ASCII letters, one beyond it
// (𪚥), lone halves of a pair, and every two-byte sequence with a lead byte
// (valid codes, unassigned ones, a trail byte that is ASCII or a digit) give
// what the system's converter gives.
TEST(Codec, GbkAsTheConverterGivesIt)
{
    bool ok = false;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        const QString text = QStringLiteral("a") + QChar(char16_t(c)) + QStringLiteral("b");
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone half: toUtf8 writes a replacement the converter takes.
            const QByteArray want = iconvRun("GB18030", "UTF-8", text.toUtf8(), ok);
            ASSERT_EQ(plat::codec::toGbk(text), ok ? want : text.toLatin1()) << int(c);
            continue;
        }
        const QByteArray want = iconvRun("GB18030", "UTF-8", text.toUtf8(), ok);
        if (!ok) {
            // One the converter refuses keeps its text as Latin-1 bytes.
            ASSERT_EQ(plat::codec::toGbk(text), text.toLatin1()) << int(c);
            continue;
        }
        ASSERT_EQ(plat::codec::toGbk(text), want) << int(c);
        ASSERT_EQ(plat::codec::fromGbk(want), text) << int(c);
    }
    const QString rare = QStringLiteral("商品名称\U0002A6A5一");
    const QByteArray rareBytes = iconvRun("GB18030", "UTF-8", rare.toUtf8(), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rareBytes.size(), 8 + 4 + 2);
    EXPECT_EQ(plat::codec::toGbk(rare), rareBytes);
    EXPECT_EQ(plat::codec::fromGbk(rareBytes), rare);
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const QByteArray bytes = QByteArray("x") + char(lead) + char(trail) + "y";
            const QByteArray utf8 = iconvRun("UTF-8", "GB18030", bytes, ok);
            if (!ok) {
                // Refused: ASCII kept, every other byte a replacement.
                QString want;
                for (char b : bytes)
                    want += static_cast<unsigned char>(b) < 0x80 ? QChar(QLatin1Char(b)) : QChar(0xFFFD);
                ASSERT_EQ(plat::codec::fromGbk(bytes), want) << lead << ' ' << trail;
            } else {
                ASSERT_EQ(plat::codec::fromGbk(bytes), QString::fromUtf8(utf8)) << lead << ' ' << trail;
            }
        }
    // A lead byte at the end, alone.
    EXPECT_EQ(plat::codec::fromGbk(QByteArray("ab\xC6")), QStringLiteral("ab\uFFFD"));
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
