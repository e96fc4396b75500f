// The settings window: loading, checks before any write, one save of both tables.
#include "../support/fixture.h"
#include "platform/stringgrid.h"
#include "shell/sysconfrm.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// Drives the settings window over the fixture's database: each test gets a window already loaded
// by FormShow, edits its fields and switch grid, and calls Save. Results are read back from the
// sysdata and syscon tables and from MainFrm, not from the window alone. A failed check must leave
// both tables as they were.
class SysCon : public ProgramFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as FormShow reads the database it sets up; TearDown goes the other
        // way round.
        ProgramFixture::SetUp();
        frm = std::make_unique<TSysConFrm>();
        frm->FormShow();
    }
    void TearDown() override
    {
        frm.reset();
        ProgramFixture::TearDown();
    }
    // Finds a switch by its label in column 1, below the header in row 0; -1 if there is none.
    // Column 2 holds the tick.
    int switchRow(const QString& label)
    {
        for (int r = 1; r < frm->sg->rowCount(); ++r)
            if (frm->sg->cell(1, r) == label) return r;
        return -1;
    }
    QString switchValue(const char* id)
    {
        return db().scalar("select subvalue from syscon where subid=?", {id}).toString();
    }
    std::unique_ptr<TSysConFrm> frm;
};

TEST_F(SysCon, RoundTripWithQuotesAndReload)
{
    EXPECT_EQ(frm->EdtTotal->text(), "2"); // stored as "Totaldecimal"
    EXPECT_EQ(frm->EdtEtype2->text(), "经手人二");
    EXPECT_TRUE(frm->CbIfbak->isChecked());
    // The window is never really shown, so this asks whether the box would appear with it. Though
    // hidden, it is still loaded and saved.
    EXPECT_FALSE(frm->CbIfbak->isVisibleTo(frm.get()));
    EXPECT_EQ(frm->sg->rowCount(), 13);
    const int neg = switchRow("系统允许负库存");
    ASSERT_GT(neg, 0);
    EXPECT_EQ(frm->sg->cell(2, neg), "");
    EXPECT_EQ(frm->sg->cell(2, switchRow("启用价格跟踪")), "√");

    // Both kinds of quotes must pass through the SQL unchanged.
    frm->EdtCompany->setText("O'Brien \"商行\"");
    // This and the next three numbers lie on the edges of their ranges and must be accepted: 1000
    // rows, 4 and 0 decimals, 30 days.
    frm->EdtRow->setText("1000");
    frm->EdtPrice->setText("4");
    frm->EdtTotal->setText("0");
    frm->EdtAutoBakday->setText("30");
    frm->EdtEtype2->setText("业务员");
    frm->CbIfbak->setChecked(false);
    frm->ToggleSwitch(neg);
    frm->ToggleSwitch(switchRow("启用价格跟踪"));
    frm->Save();
    EXPECT_TRUE(hooks.shown("保存成功!"));
    EXPECT_EQ(sysdata("company"), "O'Brien \"商行\"");
    EXPECT_EQ(sysdata("billrow"), "1000");
    EXPECT_EQ(sysdata("Totaldecimal"), "0");
    // Save must update the row under its stored spelling, not add a second one in another case.
    EXPECT_EQ(db().scalar("select count(*) from sysdata where subname like 'totaldecimal'").toInt(), 1);
    EXPECT_EQ(sysdata("autobakconfig"), "-");
    EXPECT_EQ(switchValue("Sys_AllowNeg"), "1");
    EXPECT_EQ(switchValue("Sys_PriceFollow"), "0");
    // Save also brings the running program's state up to date.
    EXPECT_EQ(MainFrm->CompanyName, "O'Brien \"商行\"");
    EXPECT_EQ(MainFrm->PriceDecimal, "4");
    EXPECT_EQ(MainFrm->Etype2Caption, "业务员");
    EXPECT_TRUE(MainFrm->SysAllowNeg);

    // Shown again: the same values, the hidden box unticked from "-".
    TSysConFrm again;
    again.FormShow();
    EXPECT_EQ(again.EdtCompany->text(), "O'Brien \"商行\"");
    EXPECT_FALSE(again.CbIfbak->isChecked());
    again.Save(); // unchanged
    EXPECT_EQ(sysdata("autobakconfig"), "-");
}

TEST_F(SysCon, ChecksComeBeforeAnyWrite)
{
    struct Case {
        // A pointer to member, so that each case can name the field it spoils.
        QLineEdit* TSysConFrm::*field;
        const char* text;
        const char* message;
    };
    // Mostly one step outside the range: 9 and 1001 for 10 to 1000, 5 for 0 to 4, -1 and 31 for 0
    // to 30.
    const Case cases[] = {
        {&TSysConFrm::EdtEtype2, "", "经手人不允许为空，请输入相应的名称！"},
        {&TSysConFrm::EdtRow, "9", "业务单据录入行数必须是10到1000之间的整数！"},
        {&TSysConFrm::EdtRow, "1001", "业务单据录入行数必须是10到1000之间的整数！"},
        {&TSysConFrm::EdtPrice, "5", "业务单据单价小数位数必须是0到4之间的数字！"},
        {&TSysConFrm::EdtTotal, "a", "业务单据金额小数位数必须是0到4之间的数字！"},
        {&TSysConFrm::EdtAutoBakday, "31", "数据自动备份天数必须是0到30之间的整数！"},
        {&TSysConFrm::EdtAutoBakday, "-1", "数据自动备份天数必须是0到30之间的整数！"},
    };
    for (const Case& c : cases) {
        // Brings back the stored values, so only this round's field is wrong. The new company name
        // is valid and shows whether anything was written.
        frm->FormShow();
        frm->EdtCompany->setText("新公司");
        (frm.get()->*c.field)->setText(c.text);
        hooks.messages.clear();
        frm->Save();
        ASSERT_TRUE(hooks.last());
        EXPECT_EQ(hooks.last()->text, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(sysdata("company"), "");
    }

    // Negative stock while the switch is off: nothing at all is stored.
    frm->FormShow();
    // All fields are valid again, so only this stock of -2 can stop the save.
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, total) values('00001', '00001', -2, 0)");
    frm->ToggleSwitch(switchRow("启用价格跟踪"));
    frm->EdtCompany->setText("新公司");
    frm->Save();
    EXPECT_EQ(hooks.last()->text, "系统中已经有负库存商品，而目前设置不允许负库存！");
    EXPECT_EQ(hooks.last()->caption, "保存失败");
    EXPECT_EQ(switchValue("Sys_PriceFollow"), "1");
    EXPECT_EQ(sysdata("company"), "");

    // A double-click on an empty row changes nothing.
    frm->sg->setRowCount(frm->sg->rowCount() + 1);
    frm->ToggleSwitch(frm->sg->rowCount() - 1);
    EXPECT_EQ(frm->sg->cell(2, frm->sg->rowCount() - 1), "");
}

} // namespace
