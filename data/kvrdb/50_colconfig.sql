-- catalogue lists
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('ptypelist',90,150,80,50,80,110,75,75,75,75,75,150,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('btypelist',90,160,180,70,100,100,60,100,150,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('etypelist',90,100,50,80,180,100,100,90,150,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('ktypelist',131,160,180,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('atypelist',100,180,200,0,0,0,0,0,0,0,0,0,0,0,0,0);

-- shared picker, one row per kind
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectptype',90,150,80,80,110,50,75,75,75,75,75,75,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectbtype',90,160,80,80,100,70,180,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectetype',90,100,50,100,180,150,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectktype',90,160,180,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectbank',100,160,100,150,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectexpense',100,160,180,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectincome',100,160,180,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('selectfix',100,160,180,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);

-- opening balances
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('iniptypelist',90,150,80,50,80,110,75,75,120,70,80,90,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('inibtypelist',90,160,160,70,100,100,90,90,150,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('iniatypelist',100,220,100,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('inibalance',100,220,100,0,0,0,0,0,0,0,0,0,0,0,0,0);

-- goods bills
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('buybill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('buybackbill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('salebill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('salebackbill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('movesamebill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('MoveDiffbill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('lossbill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('overflowbill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('givebill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('givemeBill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('adpricebill',100,150,80,80,110,50,0,0,0,70,85,90,85,90,90,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('producebill',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('producebill1',100,150,80,80,110,50,0,0,0,70,80,90,0,0,0,0,0,0,150,0,0,0,0,0,0,0,0,0,0);

-- money and accounting bills
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('expensebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('cashexpensebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('incomebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('paybill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('gatheringbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7) values('paybillallot',80,120,80,150,90,90,90);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('bankchangebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('arincbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('arDecbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('ApIncbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('ApDecbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('bankrollincbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('bankrollDecbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('expensehappenbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('expenseallocatebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('fixedbuybill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('fixedsalebill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('fixeddepreciationbill',104,115,78,107,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);

-- bill journals
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('BillList',80,140,80,150,90,70,70,70,70,90,180,90,90,150,70,140,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('BillDrfList',80,140,80,150,90,70,70,70,70,90,180,90,90,150,70,0,0,0,0,0,0,0,0,0,0,0,0,0,0);

-- stock queries
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('goodsstocks',78,82,78,67,78,80,82,84,84,84,84,84,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('goodsstocksdetail',80,120,80,150,150,150,80,75,85,90,75,85,90,80,90,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11) values('checklist',90,150,80,80,100,75,75,75,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9) values('checkinput',90,150,80,50,100,70,70,70,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29,w30,w31,w32,w33,w34,w35,w36,w37,w38,w39) values('QryQuanNengJXC',80,140,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80,65,80);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9) values('querystockstat',90,150,80,50,80,110,80,80,90);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('querystockstatdetail',80,120,80,150,150,90,150,70,70,75,80,90,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12) values('qrymovesame',78,82,78,67,78,80,82,84,84,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12) values('qrymovediff',78,82,78,67,78,80,82,84,84,84,84,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12) values('qryadprice',78,82,78,67,78,80,82,84,84,84,84,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12) values('qryproduce',78,82,78,67,78,80,82,84,84,84,84,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qrymovedetail',78,82,78,67,78,80,82,84,84,84,84,84,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qryadpricedetail',78,82,78,67,78,80,82,84,84,84,84,84,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qryproducedetail',78,82,78,67,78,80,82,84,84,84,84,84,84,84,84,0);

-- sales and purchase statistics
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23) values('qryptypesalestat',90,150,80,50,80,110,75,80,90,80,90,90,70,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23) values('qrybtypesalestat',90,160,100,0,0,0,75,80,90,80,90,90,70,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23) values('qryktypesalestat',90,150,0,0,0,0,75,80,90,80,90,90,70,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23) values('qryetypesalestat',90,100,0,0,0,0,75,80,90,80,90,90,70,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qrybillstartdetail',80,120,80,150,150,90,150,70,70,75,75,80,90,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20,w21,w22,w23,w24,w25,w26,w27,w28,w29) values('qrysaledetail',80,80,120,90,70,70,150,90,150,80,80,50,100,70,80,90,80,90,90,70,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qryptypebuystat',90,150,80,50,80,110,75,80,90,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qrybtypebuystat',90,160,150,100,0,0,75,80,90,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('qrybtypebuybackstat',90,160,150,100,0,0,90,90,0,0,0,0,0,0,0,0);

-- receivables, payables and collections
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19) values('BtypeArAp',78,82,78,67,78,80,82,84,84,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('BtypeArApDetail',78,82,78,67,78,80,82,84,84,84,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8) values('QryBBackMoneyStat',78,82,78,67,78,80,82,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8) values('QryEBackMoneyStat',78,82,78,67,78,80,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8) values('QryWanglaiFenxi',78,82,78,67,78,80,82,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9) values('backmoneydetail',78,82,78,67,78,80,82,84,84);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8) values('QryBillBalance',78,82,78,67,78,80,82,84);

-- accounts and statements
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('bank',100,200,100,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('bankdetail',80,120,80,150,150,120,70,70,150,90,90,90,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('balancetree',144,159,144,0,0,0,0,0,0,0,0,0,0,0,0,0);
insert into colconfig(billtype,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16) values('gainbill',100,200,100,100,0,0,0,0,0,0,0,0,0,0,0,0);
