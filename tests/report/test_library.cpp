// The report library links on its own, over the platform layer.
#include "platform/numbers.h"

#include <gtest/gtest.h>

TEST(ReportLibrary, Links)
{
    EXPECT_TRUE(plat::num::isNumber(u"1"));
}
