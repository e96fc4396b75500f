/*
 * Holds the fixed list of menu commands and decides whether and how one runs. The constructor
 * turns kRows into MenuCommand entries, taking the right and code of bill commands from the
 * bill-type table. Actions are then attached by name through registerCommand, and run applies the
 * checks before calling them. The one table is shared through instance, and its entries are
 * neither added nor removed after construction, so pointers from find stay valid while actions
 * change.
 */
#include "common/commands.h"

#include "common/billtypes.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/rights.h"
#include "common/syslog.h"
#include "platform/ui.h"

#include <stdexcept>

namespace {

// The right of a bill command is the right of its bill type.
constexpr int kBillTypeRight = -2;

struct Row {
    const char* name;
    int right;
    const char* log;
};

// Every command with its right and log line, menu by menu.
const Row kRows[] = {
    // 【初始设置】
    {"操作向导", 0, ""},
    {"商品信息", 60, "打开商品信息"},
    {"单位信息", 61, "打开单位信息"},
    {"职员信息", 62, "打开职员信息"},
    {"仓库信息", 63, "打开仓库信息"},
    {"费用类型", 64, "打开费用类型"},
    {"银行账户", 66, "打开银行账户"},
    {"收入类型", 65, "打开收入类型"},
    {"固定资产", 67, "打开固定资产"},
    {"期初库存状况", 68, "打开期初库存状况"},
    {"期初应收应付", 69, "打开期初应收应付"},
    {"期初现金银行", 70, "打开期初现金银行"},
    {"期初财务数据", 71, "打开期初财务数据"},
    {"期初资产负债表", 72, "打开期初资产负债表"},
    {"开 账", 73, "开账"},
    // 【单据录入】
    {"进货单", kBillTypeRight, "打开进货单"},
    {"进货退货单", kBillTypeRight, "打开进货退货单"},
    {"付款单", kBillTypeRight, "打开付款单"},
    {"销售单", kBillTypeRight, "打开销售单"},
    {"销售退货单", kBillTypeRight, "打开销售退货单"},
    {"收款单", kBillTypeRight, "打开收款单"},
    {"同价调拨单", kBillTypeRight, "打开同价调拨单"},
    {"变价调拨单", kBillTypeRight, "打开变价调拨单"},
    {"报损单", kBillTypeRight, "打开报损单"},
    {"报溢单", kBillTypeRight, "打开报溢单"},
    {"获赠单", kBillTypeRight, "打开获赠单"},
    {"赠送单", kBillTypeRight, "打开赠送单"},
    {"成本调价单", kBillTypeRight, "打开成本调价单"},
    {"生产拆装单", kBillTypeRight, "打开生产拆装单"},
    {"现金费用单", kBillTypeRight, "打开现金费用单"},
    {"一般费用单", kBillTypeRight, "打开一般费用单"},
    {"其它收入单", kBillTypeRight, "打开其它收入单"},
    {"内部转款单", kBillTypeRight, "打开内部转款单"},
    {"固定资产购置", kBillTypeRight, "打开固定资产购买"},
    {"固定资产变卖", kBillTypeRight, "打开固定资产变卖单"},
    {"固定资产折旧", kBillTypeRight, "打开购定资产折旧单"},
    {"待摊费用发生", kBillTypeRight, "打开待摊费用发生单"},
    {"待摊费用摊销", kBillTypeRight, "打开待摊费用摊销单"},
    {"应收款增加", kBillTypeRight, "打开应收款增加单"},
    {"应收款减少", kBillTypeRight, "打开应收款减少单"},
    {"应付款增加", kBillTypeRight, "打开应付款增加"},
    {"应付款减少", kBillTypeRight, "打开应付款减少"},
    {"资金增加", kBillTypeRight, "打开资金增加单"},
    {"资金减少", kBillTypeRight, "打开资金减少单"},
    // 【报表查询】
    {"业务草稿", 30, "打开业务草稿"},
    {"经营历程", 31, "打开经营历程"},
    {"商品进货统计", 32, "商品进货统计"},
    {"供货商进货统计", 33, "单位进货统计"},
    {"单位进货退货统计", 33, "打开单位进货退货统计"},
    {"商品销售排行榜", 34, "商品销售排行榜"},
    {"职员销售排行榜", 36, "职员销售排行榜"},
    {"仓库销售排行榜", 37, "仓库销售排行榜"},
    {"客户销售排行榜", 35, "客户销售排行榜"},
    {"经手人二销售排行榜", 38, "经手人二销售排行榜"},
    {"销售明细统计", 84, "销售明细统计"},
    {"商品销售职员分布查询", 0, ""},
    {"商品销售仓库分布查询", 0, ""},
    {"客户商品销售明细", 0, ""},
    {"库存状况表", 43, "打开库存状况"},
    {"库存状况分布表", 44, "打开库存分布状况"},
    {"库存备份与查询", 45, "打开库存备份与查询"},
    {"同价调拨单统计", 46, "打开同价调拨单统计"},
    {"变价调拨单统计", 46, "打开变价调拨单统计"},
    {"成本调价单统计", 46, "打开成本调价单统计"},
    {"报损单统计", 46, "打开报损单统计"},
    {"报溢单统计", 46, "打开报溢单统计"},
    {"获赠单统计", 46, "打开获赠单统计"},
    {"赠送单统计", 46, "打开赠送单统计"},
    {"拆装单统计", 46, "打开拆装单统计"},
    {"库存报警设置", 47, "打开库存报警设置"},
    {"库存上限报警查询", 47, "打开库存上限报警"},
    {"库存下限报警查询", 47, "打开库存下限报警"},
    {"负库存报警", 0, ""},
    {"库存盘点", 48, "打开库存盘点"},
    {"历史盘点查询", 49, "打开历史库存盘点"},
    {"应收应付查询", 39, "应收应付查询"},
    {"往来分析", 40, "往来分析"},
    {"按单结算查询", 85, "按单结算查询"},
    {"经手人回款统计", 41, "经手人回款统计"},
    {"客户回款统计", 42, "单位回款统计"},
    {"客户未结算分布表", 89, ""},
    {"商品备注查询", 88, ""},
    {"往来对账", 0, ""},
    {"现金银行查询", 50, "打开现金银行查询"},
    {"其他收入统计", 51, "打开其它收入统计"},
    {"固定资产查询", 52, "打开固定资产统计"},
    {"费用支出统计", 53, "打开费用统计"},
    {"利润表", 58, "打开利润表"},
    {"资产负债表", 59, "打开资产负债表"},
    {"经营日报", 54, "打开销售日报"},
    {"经营月报", 55, "打开销售月报"},
    {"经营年报", 56, "打开销售年报"},
    {"全功能进销存变动表", 57, "打开全能进销存变动表"},
    // 【辅助功能】
    {"日  历", 0, ""},
    {"计算器", 0, ""},
    {"物价管理", 0, ""},
    {"客户价格跟踪", 0, ""},
    // 【系统管理】
    {"更换操作员", 0, "更换操作员"},
    {"修改密码", 0, ""},
    {"月结存", 78, "打开月结存"},
    {"月结存信息", 79, "打开月结存信息"},
    {"年结存", 80, "年结存"},
    {"用户配置", 74, "打开用户配置"},
    {"权限管理", kAdminOnly, ""},
    {"系统重建", 75, "系统重建"},
    {"查询调试器", kAdminOnly, "打开查询调试器"},
    {"系统日志", 77, "打开系统日志"},
    {"数据备份", 81, "数据备份"},
    {"数据恢复", 82, ""},
    {"数据压缩修复", 83, "压缩修复数数据"},
    {"退出系统", 0, ""},
    // 【帮助】
    {"在线帮助", 0, ""},
    {"最新升级", 0, ""},
    {"版本信息", 0, ""},
};

} // namespace

CommandTable::CommandTable()
{
    for (const Row& r : kRows) {
        MenuCommand c;
        c.name = QString::fromUtf8(r.name);
        c.right = r.right;
        c.logLine = QString::fromUtf8(r.log);
        // The row's -2 is only a marker. 进货单, for example, gets the right and code of the bill
        // type found under that same name, so a bill row's name must be one that
        // FindBillTypeByName knows.
        if (r.right == kBillTypeRight) {
            const BillTypeInfo* b = FindBillTypeByName(c.name);
            Q_ASSERT(b);
            // Q_ASSERT vanishes in release builds; there a name without a bill type falls back to
            // administrators only instead of keeping the marker, which run would let through as if
            // no right were needed.
            c.right = b ? b->right : kAdminOnly;
            c.billType = b ? QString::fromLatin1(b->code) : QString();
        }
        commands_.push_back(std::move(c));
    }
    // The result of find is used without a test, so these names must stay identical to those in
    // kRows; the same holds for the two refusal texts below.
    for (const char* n : {"利润表", "资产负债表"})
        find(QString::fromUtf8(n))->needsOpenBooks = true;
    find(QStringLiteral("权限管理"))->adminRefusal = QStringLiteral("只有管理员才能进行此项操作!");
    find(QStringLiteral("查询调试器"))->adminRefusal = QStringLiteral("没有此项功能的权限!");
}

CommandTable& CommandTable::instance()
{
    static CommandTable t;
    return t;
}

// Compares the whole text, inner spaces included: 开 账 is found only with its space. A name that
// occurred twice would yield the first row.
MenuCommand* CommandTable::find(const QString& name)
{
    for (auto& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

// Replaces both callbacks at once, so registering again without a condition also removes an
// earlier one. Right and log line stay as the constructor set them.
void CommandTable::registerCommand(const QString& name, std::function<void()> open, std::function<bool()> condition)
{
    MenuCommand* c = find(name);
    if (!c) throw std::invalid_argument("unknown menu command " + name.toStdString());
    c->open = std::move(open);
    c->condition = std::move(condition);
}

void CommandTable::reset()
{
    for (MenuCommand& c : commands_) {
        c.open = {};
        c.condition = {};
    }
}

bool CommandTable::run(const QString& name)
{
    MenuCommand* c = find(name);
    if (!c) return false;
    // Checked ahead of the right: with the books unopened, 利润表 shows this message even to a user
    // who lacks right 58.
    if (c->needsOpenBooks && MainFrm->booksNotOpened()) {
        plat::ui::message(nullptr, QStringLiteral("提示"), QStringLiteral("系统没有开账，不能打开此功能！"),
                          plat::ui::Icon::None, plat::ui::Ok);
        return false;
    }
    // Three cases: -1 admits administrators only, 0 passes without a check, and a positive number
    // such as 60 for 商品信息 goes to CheckRight.
    if (c->right == kAdminOnly) {
        if (!MainFrm->IsAdmin) {
            plat::ui::warn(QStringLiteral("提示"), c->adminRefusal);
            return false;
        }
    } else if (c->right > 0 && !CheckRight(c->right)) {
        return false;
    }
    RunGuarded([c] {
        // Written before the condition dialog, so a cancelled dialog still leaves its log line. An
        // error thrown while logging ends the step, and neither dialog nor window follows.
        if (!c->logLine.isEmpty()) WriteSysLog(c->logLine);
        if (c->condition && !c->condition()) return;
        if (c->open) c->open();
    });
    // True means the command was let through, not that a window opened: a declined condition, an
    // empty action or an error already shown also ends here.
    return true;
}
