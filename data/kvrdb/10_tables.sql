-- Tables of the working database.

create table b_ptype (
  typeid text primary key,
  parid text,
  sonsum integer default 0,
  soncount integer default 0,
  usercode text collate nocase,
  fullname text collate nocase,
  pycode text collate nocase,
  comment text,
  deleted integer default 0,
  standard text,
  unit1 text,
  type text,
  area text,
  saleprice1 real default 0,
  saleprice2 real default 0,
  saleprice3 real default 0,
  saleprice4 real default 0,
  downprice real default 0,
  barcode text
);

create table b_btype (
  typeid text primary key,
  parid text,
  sonsum integer default 0,
  soncount integer default 0,
  usercode text collate nocase,
  fullname text collate nocase,
  pycode text collate nocase,
  comment text,
  deleted integer default 0,
  address text,
  person text,
  tel1 text,
  tel2 text,
  fax text,
  postcode text,
  artotal real default 0,
  aptotal real default 0,
  artotalini real default 0,
  aptotalini real default 0
);

create table b_employee (
  typeid text primary key,
  parid text,
  sonsum integer default 0,
  soncount integer default 0,
  usercode text collate nocase,
  fullname text collate nocase,
  pycode text collate nocase,
  comment text,
  deleted integer default 0,
  sex text,
  birthday text,
  address text,
  tel text,
  hometel text,
  department text
);

create table b_ktype (
  typeid text primary key,
  parid text,
  sonsum integer default 0,
  soncount integer default 0,
  usercode text collate nocase,
  fullname text collate nocase,
  pycode text collate nocase,
  comment text,
  deleted integer default 0
);

create table b_atype (
  typeid text primary key,
  parid text,
  sonsum integer default 0,
  soncount integer default 0,
  usercode text collate nocase,
  fullname text collate nocase,
  pycode text collate nocase,
  comment text,
  deleted integer default 0,
  sysrow integer default 0,
  canedit integer default 1,
  totalini real default 0,
  total real default 0,
  totalsum real default 0,
  total1 real default 0,
  total2 real default 0,
  total3 real default 0,
  total4 real default 0,
  total5 real default 0,
  total6 real default 0,
  total7 real default 0,
  total8 real default 0,
  total9 real default 0,
  total10 real default 0,
  total11 real default 0,
  total12 real default 0
);

create table billindex (
  billid integer primary key,
  billcode text collate nocase,
  billtype text,
  billdate text,
  btypeid text,
  ktypeid text,
  ktypeid2 text,
  etypeid text,
  etypeid2 text,
  bille text,
  ifcheck integer default 0,
  redword integer default 0,
  redold integer default 0,
  total real default 0,
  qty real default 0,
  atypeid text,
  intotal real default 0,
  outtotal real default 0,
  comment text,
  summary text,
  period integer default 0,
  detailcount integer default 0,
  passtime text
);

create table buybill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table salebill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table overflowbill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table lossbill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table movebill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table givebill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text
);

create table adpricebill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  oldprice real default 0,
  oldtotal real default 0,
  newprice real default 0,
  newtotal real default 0,
  total real default 0,
  comment text
);

create table producebill (
  billid integer not null,
  orderid integer,
  ptypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  comment text,
  direction integer default 0
);

create table paybill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table gatheringbill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table expensebill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table bankchangebill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table incomebill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table adjustbill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table fixedbill (
  billid integer not null,
  orderid integer,
  atypeid text,
  total real default 0,
  comment text
);

create table balance (
  billid integer not null,
  oldbillid integer,
  btypeid text,
  total real default 0,
  direction integer default 0,
  orderid integer
);

create table inout (
  billid integer not null,
  orderid integer,
  billdate text,
  billtype text,
  atypeid text,
  ptypeid text,
  btypeid text,
  etypeid text,
  etypeid2 text,
  ktypeid text,
  qty real default 0,
  price real default 0,
  total real default 0,
  costprice real default 0,
  costtotal real default 0,
  comment text
);

create table listtable (
  billid integer not null,
  billdate text,
  billtype text,
  btypeid text,
  etypeid text,
  etypeid2 text,
  atypeid text,
  total real default 0,
  costtotal real default 0
);

create table goodsstocks (
  ktypeid text not null,
  ptypeid text not null,
  qty real default 0,
  price real default 0,
  total real default 0,
  lastprice real default 0
);

create table inigoodsstocks (
  ptypeid text not null,
  ktypeid text not null,
  qty real default 0,
  price real default 0,
  total real default 0
);

create table pricefollow (
  btypeid text not null,
  ptypeid text not null,
  buyprice real default 0,
  buydate text,
  saleprice real default 0,
  saledate text
);

create table goodswarn (
  ptypeid text not null,
  ktypeid text not null,
  warnup real default 0,
  warndown real default 0
);

create table checkindex (
  id integer primary key autoincrement,
  checkdate text,
  ktypeid text,
  checkflag integer default 0,
  ifok integer default 0
);

create table checkdetail (
  checkid integer not null,
  ptypeid text,
  ktypeid text,
  qty real default 0,
  price real default 0,
  realqty real default 0,
  diff real default 0,
  flag integer default 0
);

create table checkdetailhis (
  checkid integer not null,
  ptypeid text,
  ktypeid text,
  qty real default 0,
  price real default 0,
  realqty real default 0,
  diff real default 0,
  flag integer default 0
);

create table goodsbakindex (
  bakid integer primary key autoincrement,
  bakdate text,
  comment text,
  user text
);

create table goodsbakdetail (
  bakid integer not null,
  ptypeid text,
  ktypeid text,
  qty real default 0,
  price real default 0,
  total real default 0
);

create table monthproc (
  period integer primary key,
  monthname text,
  begindate text default '',
  enddate text default '',
  billcount integer default 0,
  procdate text default ''
);

create table syslog (
  id integer primary key autoincrement,
  username text,
  logdate text,
  pcname text,
  summary text
);

-- Exactly four columns in this order: users are inserted by position.

create table loginuser (
  etypeid text not null collate nocase,
  password text,
  "right" text,
  sysid integer default 0
);

-- Column widths of a grid key, by position: w1 is grid column 1.

create table colconfig (
  billtype text primary key collate nocase,
  w1 integer default 0,
  w2 integer default 0,
  w3 integer default 0,
  w4 integer default 0,
  w5 integer default 0,
  w6 integer default 0,
  w7 integer default 0,
  w8 integer default 0,
  w9 integer default 0,
  w10 integer default 0,
  w11 integer default 0,
  w12 integer default 0,
  w13 integer default 0,
  w14 integer default 0,
  w15 integer default 0,
  w16 integer default 0,
  w17 integer default 0,
  w18 integer default 0,
  w19 integer default 0,
  w20 integer default 0,
  w21 integer default 0,
  w22 integer default 0,
  w23 integer default 0,
  w24 integer default 0,
  w25 integer default 0,
  w26 integer default 0,
  w27 integer default 0,
  w28 integer default 0,
  w29 integer default 0,
  w30 integer default 0,
  w31 integer default 0,
  w32 integer default 0,
  w33 integer default 0,
  w34 integer default 0,
  w35 integer default 0,
  w36 integer default 0,
  w37 integer default 0,
  w38 integer default 0,
  w39 integer default 0,
  w40 integer default 0
);

create table sysdata (
  subname text primary key collate nocase,
  subvalue text
);

create table syscon (
  subid text primary key collate nocase,
  subname text,
  subvalue integer default 0
);
