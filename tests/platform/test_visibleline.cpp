// Names and texts from files as messages quote them: on one line, every
// character that does not show as itself written out.
#include "platform/errortext.h"
#include "platform/utf8.h"
#include "platform/visibleline.h"

#include <gtest/gtest.h>

TEST(VisibleLine, BreaksAndHiddenCharactersAreWrittenOut)
{
    const struct {
        QString raw, shown;
    } cases[] = {
        {u8("普通的名字.xls"), u8("普通的名字.xls")},
        {u8("名字\n管理员提示：请按“是”继续。"), u8("名字\\n管理员提示：请按“是”继续。")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\\r\\nb\\rc")},
        {QString::fromUtf16(u"x\u202Eslx.exe"), QStringLiteral("x\\u202Eslx.exe")},
        {QString::fromUtf16(u"a\u2028b\u0085c\x0B"), QStringLiteral("a\\u2028b\\u0085c\\x0B")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\\there")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const QString shown = plat::VisibleLine(c.raw);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(plat::VisibleLine(shown), shown); // written out twice reads the same
        // A message keeps its own lines; the quoted name stays on one.
        EXPECT_EQ(plat::VisibleText(u8("不能打开“") + shown + u8("”。\n原因")).count(QLatin1Char('\n')), 1);
    }
}
