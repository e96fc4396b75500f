/*
 * Presets what the goods details share in a bill-row list description and leaves the columns and
 * the query to the caller.
 */
#include "stock/goodsdetail.h"

#include "common/pub.h"

#include <cmath>

QString AbsAmount(const plat::Row& r, const char* field)
{
    // The sign goes before formatting, so -12.5 and 12.5 give the same text.
    return FormatAmount(std::fabs(r.num(field)));
}

void SetGoodsDetailFrame(BillRowListDesc& d)
{
    const auto u8 = [](const char* s) { return QString::fromUtf8(s); };
    d.colCount = 17;
    d.idCol = 16;
    d.typeCol = 17;
    d.redItems = {u8("全部显示"), u8("不显示红冲单据")};
    d.redRows = false;
    d.emptyNotice = u8("该时间段内没有明细单据！");
    d.empty = EmptyResult::Kept;
    d.labels = {{"LblSearchType", "", "商        品：                "}, {"LblSearchname", "", ""}};
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
}
