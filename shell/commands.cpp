/*
 * Builds the main menu as a tree of MenuNode values and hands it out by reference. Three small
 * helpers make the kinds of node, a command, a separator and a nested submenu, and MainMenuLayout
 * nests their results into one static list. The list is plain data: the main window walks it to
 * create the real menus and runs a chosen entry by its caption.
 */
#include "shell/commands.h"

namespace {

// The caption serves twice, as the text in the menu and as the name given to RunCommand. Blanks
// inside it count: "开 账" and "日  历" have to be spelled here just as the command is named.
MenuNode item(const char* name)
{
    return MenuNode{QString::fromUtf8(name), {}, false};
}
MenuNode sep()
{
    return MenuNode{QString(), {}, true};
}
// A submenu is told from a command by its non-empty items, so an empty list here would be shown as
// a plain command with this caption.
MenuNode sub(const char* caption, std::vector<MenuNode> items)
{
    return MenuNode{QString::fromUtf8(caption), std::move(items), false};
}

} // namespace

const std::vector<MenuNode>& MainMenuLayout()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Node captions are QString values of their own, converted from the UTF-8 literals.
    static const std::vector<MenuNode> menus = {
        sub("【初始设置】",
            {item("操作向导"), sep(), item("商品信息"), item("单位信息"), item("职员信息"), item("仓库信息"), sep(),
             item("费用类型"), item("银行账户"), item("收入类型"), item("固定资产"), sep(),
             sub("期初建账",
                 {item("期初库存状况"), item("期初应收应付"), item("期初现金银行"), item("期初财务数据"),
                  item("期初资产负债表")}),
             item("开 账")}),
        sub("【单据录入】",
            {item("进货单"), item("进货退货单"), item("付款单"), sep(), item("销售单"), item("销售退货单"),
             item("收款单"), sep(), item("同价调拨单"), item("变价调拨单"), item("报损单"), item("报溢单"),
             item("获赠单"), item("赠送单"), item("成本调价单"), item("生产拆装单"), sep(),
             sub("钱流单据",
                 {item("现金费用单"), item("一般费用单"), item("其它收入单"), item("内部转款单"), sep(),
                  item("固定资产购置"), item("固定资产变卖"), item("固定资产折旧"), sep(), item("待摊费用发生"),
                  item("待摊费用摊销")}),
             sub("调帐单据",
                 {item("应收款增加"), item("应收款减少"), item("应付款增加"), item("应付款减少"), sep(),
                  item("资金增加"), item("资金减少")})}),
        sub("【报表查询】",
            {item("业务草稿"), item("经营历程"), sep(),
             sub("进货报表", {item("商品进货统计"), item("供货商进货统计"), item("单位进货退货统计")}),
             sub("销售报表",
                 {item("商品销售排行榜"), item("职员销售排行榜"), item("仓库销售排行榜"), item("客户销售排行榜"),
                  item("经手人二销售排行榜"), sep(), item("销售明细统计"), item("商品销售职员分布查询"),
                  item("商品销售仓库分布查询"), item("客户商品销售明细")}),
             sub("库存报表",
                 {item("库存状况表"), item("库存状况分布表"), item("库存备份与查询"), sep(),
                  sub("单据统计",
                      {item("同价调拨单统计"), item("变价调拨单统计"), item("成本调价单统计"), item("报损单统计"),
                       item("报溢单统计"), item("获赠单统计"), item("赠送单统计"), item("拆装单统计")}),
                  sep(), item("库存报警设置"), item("库存上限报警查询"), item("库存下限报警查询"), item("负库存报警"),
                  sep(), item("库存盘点"), item("历史盘点查询")}),
             sub("往来报表",
                 {item("应收应付查询"), item("往来分析"), item("按单结算查询"), item("经手人回款统计"),
                  item("客户回款统计"), item("客户未结算分布表"), item("商品备注查询"), item("往来对账")}),
             sub("财务报表",
                 {item("现金银行查询"), item("其他收入统计"), item("固定资产查询"), item("费用支出统计"), sep(),
                  item("利润表"), item("资产负债表")}),
             sub("综合报表",
                 {item("经营日报"), item("经营月报"), item("经营年报"), sep(), item("全功能进销存变动表")})}),
        sub("【辅助功能】", {item("日  历"), item("计算器"), sep(), item("物价管理"), item("客户价格跟踪")}),
        sub("【系统管理】",
            {item("更换操作员"), item("修改密码"), sep(), item("月结存"), item("月结存信息"), item("年结存"), sep(),
             sub("超级用户",
                 {item("用户配置"), item("权限管理"), item("系统重建"), item("查询调试器"), item("系统日志")}),
             sub("数据管理", {item("数据备份"), item("数据恢复"), item("数据压缩修复")}), sep(), item("退出系统")}),
        sub("【帮助】", {item("在线帮助"), item("最新升级"), sep(), item("版本信息")}),
    };
    return menus;
}
