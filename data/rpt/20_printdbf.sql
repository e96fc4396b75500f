-- catalogue lists
insert into printdbf(RptName,FormClass,orderid) values('商品信息','PtypeList',1);
insert into printdbf(RptName,FormClass,orderid) values('往来单位信息','BtypeList',1);
insert into printdbf(RptName,FormClass,orderid) values('职员信息','EtypeList',1);
insert into printdbf(RptName,FormClass,orderid) values('仓库信息','KtypeList',1);
insert into printdbf(RptName,FormClass,orderid) values('费用类型','AtypeListF',1);
insert into printdbf(RptName,FormClass,orderid) values('收入类型','AtypeListS',1);
insert into printdbf(RptName,FormClass,orderid) values('银行账户','AtypeListY',1);
insert into printdbf(RptName,FormClass,orderid) values('固定资产','AtypeListG',1);

-- opening balances
insert into printdbf(RptName,FormClass,orderid) values('期初库存状况','IniPtypeList',1);
insert into printdbf(RptName,FormClass,orderid) values('期初应收应付款','IniBtypeList',1);

-- system log
insert into printdbf(RptName,FormClass,orderid) values('系统日志','SysLog',1);

-- goods bills
insert into printdbf(RptName,FormClass,orderid) values('进货单','BuyBill',1);
insert into printdbf(RptName,FormClass,orderid) values('进货退货单','BuyBackBill',1);
insert into printdbf(RptName,FormClass,orderid) values('销售单','Salebill',1);
insert into printdbf(RptName,FormClass,orderid) values('销售退货单','SaleBackBill',1);
insert into printdbf(RptName,FormClass,orderid) values('同价调拨单','MoveSameBill',1);
insert into printdbf(RptName,FormClass,orderid) values('变价调拨单','MoveDiffBill',1);
insert into printdbf(RptName,FormClass,orderid) values('报损单','LossBill',1);
insert into printdbf(RptName,FormClass,orderid) values('报溢单','OverflowBill',1);
insert into printdbf(RptName,FormClass,orderid) values('赠送单','GiveBill',1);
insert into printdbf(RptName,FormClass,orderid) values('获赠单','GiveMeBill',1);
insert into printdbf(RptName,FormClass,orderid) values('成本调价单','AdPriceBill',1);
insert into printdbf(RptName,FormClass,orderid) values('生产拆装单','ProduceBill',1);

-- money and accounting bills
insert into printdbf(RptName,FormClass,orderid) values('付款单','PayBill',1);
insert into printdbf(RptName,FormClass,orderid) values('收款单','GatheringBill',1);
insert into printdbf(RptName,FormClass,orderid) values('一般费用单','ExpenseBill',1);
insert into printdbf(RptName,FormClass,orderid) values('现金费用单','CashExpenseBill',1);
insert into printdbf(RptName,FormClass,orderid) values('其它收入单','IncomeBill',1);
insert into printdbf(RptName,FormClass,orderid) values('内部转款单','BankChangeBill',1);
insert into printdbf(RptName,FormClass,orderid) values('应收款增加单','ArIncBill',1);
insert into printdbf(RptName,FormClass,orderid) values('应收款减少单','ArDecBill',1);
insert into printdbf(RptName,FormClass,orderid) values('应付款增加单','ApIncBill',1);
insert into printdbf(RptName,FormClass,orderid) values('应付款减少单','ApDecBill',1);
insert into printdbf(RptName,FormClass,orderid) values('资金增加单','BankrollIncBill',1);
insert into printdbf(RptName,FormClass,orderid) values('资金减少单','BankrollDecBill',1);
insert into printdbf(RptName,FormClass,orderid) values('待摊费用发生单','ExpenseHappenBill',1);
insert into printdbf(RptName,FormClass,orderid) values('待摊费用摊销单','ExpenseAllocateBill',1);
insert into printdbf(RptName,FormClass,orderid) values('固定资产购买单','FixedBuyBill',1);
insert into printdbf(RptName,FormClass,orderid) values('固定资产变卖单','FixedSaleBill',1);
insert into printdbf(RptName,FormClass,orderid) values('固定资产折旧单','FixedDepreciationBill',1);

-- bill journals
insert into printdbf(RptName,FormClass,orderid) values('经营历程','BillList',1);
insert into printdbf(RptName,FormClass,orderid) values('业务草稿','BillDrfList',1);

-- stock queries
insert into printdbf(RptName,FormClass,orderid) values('库存状况','GoodsStock',1);
insert into printdbf(RptName,FormClass,orderid) values('库存商品明细账','GoodsStockDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('库存分布表','GoodsStockAllot',1);
insert into printdbf(RptName,FormClass,orderid) values('历史库存查询','GoodsBak',1);
insert into printdbf(RptName,FormClass,orderid) values('库存盘点表','checklist',1);
insert into printdbf(RptName,FormClass,orderid) values('库存上下限报警设置','GoodsWarnSet',1);
insert into printdbf(RptName,FormClass,orderid) values('库存上下限报警查询','GoodsWarnQty',1);
insert into printdbf(RptName,FormClass,orderid) values('全能进销存变动表','QryQuanNeng',1);
insert into printdbf(RptName,FormClass,orderid) values('报损单统计','QryLoss',1);
insert into printdbf(RptName,FormClass,orderid) values('报溢单统计','QryOver',1);
insert into printdbf(RptName,FormClass,orderid) values('获赠单统计','QryGiveMe',1);
insert into printdbf(RptName,FormClass,orderid) values('赠送单统计','QryGive',1);
insert into printdbf(RptName,FormClass,orderid) values('报损报溢赠送单明细账本','QryStockStatDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('同价调拨单统计','QryMoveTJ',1);
insert into printdbf(RptName,FormClass,orderid) values('变价调拨单统计','QryMoveBJ',1);
insert into printdbf(RptName,FormClass,orderid) values('成本调价单统计','QryAdprice',1);
insert into printdbf(RptName,FormClass,orderid) values('拆装单统计','QryProduce',1);
insert into printdbf(RptName,FormClass,orderid) values('调拨单明细账本','QryMoveDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('成本调价单明细账本','QryMoveDetailAdpr',1);
insert into printdbf(RptName,FormClass,orderid) values('拆装单明细账本','QryMoveDetailProd',1);

-- sales and purchase statistics
insert into printdbf(RptName,FormClass,orderid) values('商品销售排行榜','QryPtypeSaleStat',1);
insert into printdbf(RptName,FormClass,orderid) values('客户销售排行榜','QryBtypeSaleStat',1);
insert into printdbf(RptName,FormClass,orderid) values('仓库销售排行榜','QryKtypeSaleStat',1);
insert into printdbf(RptName,FormClass,orderid) values('职员销售排行榜','QryEtypeSaleStat',1);
insert into printdbf(RptName,FormClass,orderid) values('经手人二销售排行榜','QryEtype2SaleStat',1);
insert into printdbf(RptName,FormClass,orderid) values('商品进货统计明细账','QryBillStat_PtypeBuy',1);
insert into printdbf(RptName,FormClass,orderid) values('单位进货统计明细账','QryBillStat_BtypeBuy',1);
insert into printdbf(RptName,FormClass,orderid) values('商品销售排行榜明细账','QryBillStat_PtypeSale',1);
insert into printdbf(RptName,FormClass,orderid) values('客户销售排行榜明细账','QryBillStat_BtypeSale',1);
insert into printdbf(RptName,FormClass,orderid) values('职员销售排行榜明细账','QryBillStat_EtypeSale',1);
insert into printdbf(RptName,FormClass,orderid) values('经手人二业务排行榜明细账','QryBillStat_EtypeSale2',1);
insert into printdbf(RptName,FormClass,orderid) values('仓库销售排行榜明细账','QryBillStat_KtypeSale',1);
insert into printdbf(RptName,FormClass,orderid) values('销售明细统计','SaleDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('商品备注查询','QryBillComment',1);
insert into printdbf(RptName,FormClass,orderid) values('商品进货统计','QryPtypeBuyStat',1);
insert into printdbf(RptName,FormClass,orderid) values('供货商进货统计','QryBtypeBuyStat',1);
insert into printdbf(RptName,FormClass,orderid) values('单位进货退货统计','QryBtypeBuyBack',1);

-- receivables, payables and collections
insert into printdbf(RptName,FormClass,orderid) values('应收应付查询','BtypeArAp',1);
insert into printdbf(RptName,FormClass,orderid) values('应收应付款明细账本','BtypeArApDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('客户回款统计','QryBBackMoneyStat',1);
insert into printdbf(RptName,FormClass,orderid) values('经手人回款统计','QryEBackMoneyStat',1);
insert into printdbf(RptName,FormClass,orderid) values('往来分析','BtypeStat',1);
insert into printdbf(RptName,FormClass,orderid) values('客户回款统计明细账本','QryBBackMoneyDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('经手人回款统计明细账本','QryEBackMoneyDetail',1);
insert into printdbf(RptName,FormClass,orderid) values('按单结算查询','QryBillBalance',1);

-- accounts and statements
insert into printdbf(RptName,FormClass,orderid) values('现金银行查询','BankQry',1);
insert into printdbf(RptName,FormClass,orderid) values('本期其它收入查询','IncomeQry',1);
insert into printdbf(RptName,FormClass,orderid) values('固定资产查询','FixedQry',1);
insert into printdbf(RptName,FormClass,orderid) values('本期费用查询','ExpenseQry',1);
insert into printdbf(RptName,FormClass,orderid) values('科目明细账本','BankDeail',1);
insert into printdbf(RptName,FormClass,orderid) values('资产负债表','BalanceTree',1);
insert into printdbf(RptName,FormClass,orderid) values('利润表','GainBill',1);
insert into printdbf(RptName,FormClass,orderid) values('经营日报','QrySaleD',1);
insert into printdbf(RptName,FormClass,orderid) values('经营月报','QrySaleM',1);
insert into printdbf(RptName,FormClass,orderid) values('经营年报','QrySaleY',1);
