// The test build keeps Q_ASSERT: a broken invariant in the program's code
// ends the program.
#include "platform/sqlfrag.h"

#include <gtest/gtest.h>

namespace {

using plat::Sql;

TEST(InvariantsDeathTest, AssertionsFireInTheTestBuild)
{
#ifndef QT_FORCE_ASSERTS
    GTEST_SKIP() << "configured with CORVANE_ASSERTS=OFF";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An "or" outside parentheses in the text before " and " would take the
    // new condition into its second branch.
    EXPECT_DEATH(Sql(QStringLiteral("a = ? or b = ?"), {1, 2}).andWhere(Sql(QStringLiteral("c = ?"), {3})),
                 "Sql::andWhere");
    // Words that only contain "or", quoted text and parentheses are fine.
    Sql fine(QStringLiteral("ordered = ? and note <> ' or ' and (a = 1 or b = 2) and color = 'x'"), {1});
    fine.andWhere(Sql(QStringLiteral("c = ? or d = ?"), {3, 4}));
    fine.andWhere(Sql(QStringLiteral("e = ?"), {5}));
    EXPECT_EQ(fine.text(), QStringLiteral("ordered = ? and note <> ' or ' and (a = 1 or b = 2) and color = 'x' and "
                                          "(c = ? or d = ?) and e = ?"));
}

} // namespace
