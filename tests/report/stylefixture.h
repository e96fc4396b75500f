#pragma once
// Templates prepared with the styles: the fixed-width measurer (exact page
// breaks), the report parser and the style classes, and the message hooks.
#include "platform/ui.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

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

    // A table of `cols` columns and a row 30 high for each of `rows`, whose
    // cells take the texts given (UTF-8), laid out.
    static void grid(TQelReport& r, const std::vector<std::vector<const char*>>& rows, int cols = 2)
    {
        r.NewTable(cols, int(rows.size()));
        for (int row = 0; row < int(rows.size()); ++row) {
            r.Rows.at(row)->FixedHeight = 30;
            for (int c = 0; c < cols && c < int(rows[size_t(row)].size()); ++c)
                r.CellAt(row, c)->Memo = QelTextLines(QString::fromUtf8(rows[size_t(row)][size_t(c)]));
        }
        r.RecalcLines();
    }
    // Prepared page `i` of `r`, loaded.
    static std::unique_ptr<TQelReport> page(TQelReport& r, int i)
    {
        auto p = std::make_unique<TQelReport>();
        QByteArray bytes = r.PreparedPages.at(i);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        p->LoadFromStream(in);
        return p;
    }
    // The texts of column `c`, a row each.
    static QStringList column(TQelReport& p, int c = 0)
    {
        QStringList texts;
        for (int row = 0; row < p.Rows.size(); ++row)
            texts << (c < p.Rows.at(row)->Cells.size() ? p.CellAt(row, c)->GetText() : QString());
        return texts;
    }

    std::shared_ptr<TQelTextMeasurer> previous;
    plat::ui::TestHooks hooks;
};
