-- Initial content of the working database.

-- Roots of the five trees.
insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, pycode) values('00000', '', 0, 0, '', '全部商品', 'QBSP');
insert into b_btype(typeid, parid, sonsum, soncount, usercode, fullname, pycode) values('00000', '', 0, 0, '', '全部单位', 'QBDW');
insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname, pycode) values('00000', '', 0, 0, '', '全部仓库', 'QBCK');
-- The employee root is also the administrator's person.
insert into b_employee(typeid, parid, sonsum, soncount, usercode, fullname, pycode) values('00000', '', 0, 0, 'admin', '系统管理员', 'XTGLY');

-- The administrator; the password column holds a hash, here of the empty password.
insert into loginuser(etypeid, password, "right", sysid) values('00000', '$argon2id$v=19$m=65536,t=2,p=1$AdmKdGqHv83pWk5dprCAAQ$aWpL65sFhZPSEG+O33VyPeD3KlByq9gh0cmZpzM7+Cc', '111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111', 1);

-- Preset accounts (sysrow 1); canedit 0 where the amount is derived.
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00000', '', 5, 5, '', '会计科目', 'HJKM', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00001', '00000', 6, 7, '1', '资产', 'ZC', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100001', '00001', 0, 0, '101', '库存商品', 'KCSP', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100002', '00001', 1, 200, '102', '固定资产', 'GDZC', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000010000200001', '0000100002', 0, 0, '10201', '办公设备', 'BGSB', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100003', '00001', 0, 0, '103', '现金', 'XJ', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100004', '00001', 1, 200, '104', '银行存款', 'YXCK', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000010000400001', '0000100004', 0, 0, '10401', '基本存款账户', 'JBCKZH', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100005', '00001', 0, 0, '105', '应收账款', 'YSZK', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000100007', '00001', 0, 0, '107', '待摊费用', 'DTFY', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00002', '00000', 1, 1, '2', '负债', 'FZ', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000200001', '00002', 0, 0, '201', '应付账款', 'YFZK', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00003', '00000', 3, 3, '3', '收入', 'SR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000300001', '00003', 0, 0, '301', '销售收入', 'XSSR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000300002', '00003', 6, 6, '302', '商品溢余', 'SPYY', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200001', '0000300002', 0, 0, '30201', '商品报溢收入', 'SPBYSR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200002', '0000300002', 0, 0, '30202', '商品获赠收入', 'SPHZSR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200003', '0000300002', 0, 0, '30203', '成本调价收入', 'CBDJSR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200004', '0000300002', 0, 0, '30204', '进货退货差价', 'JHTHCJ', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200005', '0000300002', 0, 0, '30205', '变价调拨差价', 'BJDBCJ', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000200006', '0000300002', 0, 0, '30206', '生产拆装差价', 'SCCZCJ', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000300003', '00003', 2, 200, '303', '其他收入', 'QTSR', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000300001', '0000300003', 0, 0, '30301', '利息收入', 'LXSR', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000030000300002', '0000300003', 0, 0, '30302', '调账收益', 'DZSY', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00004', '00000', 3, 3, '4', '成本费用', 'CBFY', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000400001', '00004', 0, 0, '401', '销售成本', 'XSCB', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000400002', '00004', 2, 2, '402', '商品损耗', 'SPSH', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000040000200001', '0000400002', 0, 0, '40201', '商品报损', 'SPBS', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000040000200002', '0000400002', 0, 0, '40202', '商品赠送', 'SPZS', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000400003', '00004', 3, 200, '403', '费用类型', 'FYLX', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000040000300001', '0000400003', 0, 0, '40301', '优惠', 'YH', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000040000300002', '0000400003', 0, 0, '40302', '折旧费', 'ZJF', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('000040000300003', '0000400003', 0, 0, '40303', '调账亏损', 'DZKS', 1, 1);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('00005', '00000', 2, 2, '5', '所有者权益', 'SYZQY', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000500001', '00005', 0, 0, '501', '实收资本', 'SSZB', 1, 0);
insert into b_atype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, sysrow, canedit) values('0000500002', '00005', 0, 0, '502', '本年利润', 'BNLR', 1, 0);

-- Settings. Rows are only ever updated by the program.
insert into sysdata(subname, subvalue) values('version', '3.4.0.0');
insert into sysdata(subname, subvalue) values('etype2', '经手人二');
insert into sysdata(subname, subvalue) values('ifbegin', '0');
insert into sysdata(subname, subvalue) values('period', '0');
insert into sysdata(subname, subvalue) values('billrow', '20');
insert into sysdata(subname, subvalue) values('Pricedecimal', '2');
insert into sysdata(subname, subvalue) values('Totaldecimal', '2');
insert into sysdata(subname, subvalue) values('autobakconfig', '1');
insert into sysdata(subname, subvalue) values('AutoBackupDays', '7');
insert into sysdata(subname, subvalue) values('LastBackupDate', '2000-01-01');
insert into sysdata(subname, subvalue) values('defaultprice', '1');
insert into sysdata(subname, subvalue) values('company', '');
insert into sysdata(subname, subvalue) values('tel', '');
insert into sysdata(subname, subvalue) values('address', '');
insert into sysdata(subname, subvalue) values('postcode', '');
insert into sysdata(subname, subvalue) values('banknumber', '');
insert into sysdata(subname, subvalue) values('sysbegindate', '');
insert into sysdata(subname, subvalue) values('SearchBeginDate', '2000-01-01');
insert into sysdata(subname, subvalue) values('SearchEndDate', '2099-12-31');

-- Option switches.
insert into syscon(subid, subname, subvalue) values('Sys_AllowNeg', '系统允许负库存', 0);
insert into syscon(subid, subname, subvalue) values('Sys_ShowArAp', '选择单位时显示应收应付', 1);
insert into syscon(subid, subname, subvalue) values('Sys_AutoSummary', '单据摘要为空时自动生成摘要', 1);
insert into syscon(subid, subname, subvalue) values('Sys_ModifyBilldate', '允许修改单据日期和单据编号', 0);
insert into syscon(subid, subname, subvalue) values('Sys_CommentShowTel', '选择单位时备注显示地址电话', 0);
insert into syscon(subid, subname, subvalue) values('Sys_SaveAndPrint', '单据保存或过账后立即打印', 0);
insert into syscon(subid, subname, subvalue) values('Sys_UnderCost', '销售低于成本价时提示', 1);
insert into syscon(subid, subname, subvalue) values('Sys_UnderCostAudi', '允许低于成本价销售过账', 1);
insert into syscon(subid, subname, subvalue) values('Sys_CostAbnormity', '成本价异常时提示', 1);
insert into syscon(subid, subname, subvalue) values('Sys_SysLog', '记录系统操作日志', 1);
insert into syscon(subid, subname, subvalue) values('Sys_PriceFollow', '启用价格跟踪', 1);
insert into syscon(subid, subname, subvalue) values('Sys_ClearBillHead', '销售单保存后清除表头', 0);

-- The twelve accounting periods.
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(1, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(2, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(3, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(4, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(5, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(6, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(7, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(8, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(9, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(10, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(11, '', '', '', 0, '');
insert into monthproc(period, monthname, begindate, enddate, billcount, procdate) values(12, '', '', '', 0, '');
