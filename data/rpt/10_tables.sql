-- The template store.
create table printdbf (
  id integer primary key autoincrement,
  RptName text,
  FormClass text collate nocase,
  RptDoc blob,
  orderid integer default 0
);
create index printdbf_class on printdbf(FormClass, orderid);
