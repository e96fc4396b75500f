#pragma once
// Templates prepared with the styles: the fixed-width measurer (exact page
// breaks), the report parser and the style classes, and the message hooks.
#include "platform/ui.h"
#include "report/expr/environment.h"
#include "report/expr/qelreportparser.h"
#include "report/model/qellayout.h"
#include "report/styles/qelstyles.h"

#include <gtest/gtest.h>
#include <memory>

class StyledReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
        plat::ui::setTestHooks(&hooks);
        InstallReportParser();
        QelRegisterStyles();
    }
    void TearDown() override
    {
        EXPECT_TRUE(hooks.verify());
        plat::ui::setTestHooks(nullptr);
        SetQelMeasurer(previous);
        rpt::DetachGlobalParser();
    }

    std::shared_ptr<TQelTextMeasurer> previous;
    plat::ui::TestHooks hooks;
};
