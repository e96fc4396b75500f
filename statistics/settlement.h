#pragma once
// Where bills stand against their settlements: the settled sum of a bill is
// the sum of its balance rows whose settling bill is not red (drafts
// included), the at-once row on the bill itself too. Settled and unsettled
// amounts are exact decimal sums (decsum), compared as the books hold them.

#include "platform/sqlfrag.h"

#include <QString>
#include <vector>

// The settled sum of every bill that has balance rows, in one pass grouped
// by the settled bill: a subquery of the fields billid and js, to be joined
// (left) to the bills by billid; a bill without a row there has settled 0.
plat::Sql SettledSums();

// The settled sum of the one bill whose id is the outer statement's
// billColumn, read through the settlements' index of settled bills: a
// correlated scalar subquery, NULL when the bill has no rows. For bills
// picked among many, where a grouped pass over every settlement would be
// joined without an index.
plat::Sql SettledSumOf(const QString& billColumn);

// The items of the settlement query's bill-type combo, in order.
const QStringList& BillBalanceTypeItems();
// The items of its state combo.
const QStringList& BillBalanceStateItems();

struct BillBalanceQuery {
    QString begin, end;                 // bill dates, inclusive
    QString btypeId, etypeId, etype2Id; // prefixes; empty: all
    int typeItem = 0;                   // index into BillBalanceTypeItems
    int stateItem = 0;                  // index into BillBalanceStateItems
};

// The statement of the settlement query: posted bills that are neither
// reversed nor red, then the receivable and the payable openings (all
// partners, whatever the dates), with the fields grp, billid, billtype,
// billdate, billcode, btypeid, bname, ename, summary, total, js (settled)
// and wjs (unsettled), both exact; bills by billid, openings by
// partner code. No row is red.
// Without ordered, the statement has no order clause.
plat::Sql BillBalanceStatement(const BillBalanceQuery& q, bool ordered = true);

struct BalanceProcessRow {
    QString billdate, billcode, billtype, billid;
    double total = 0; // the settling bill's amount
    double js = 0;    // allocated against the bill
    bool red = false; // the settling bill is a red bill
};

// Every allocation against a bill (bill id -1: the partner's opening) by a
// bill of that partner, whatever the settling bill's state, by bill id. A
// red bill's rows take its amount and allocation negated, so that a
// reversed allocation and its red one net to 0.
std::vector<BalanceProcessRow> BalanceProcess(const QString& billId, const QString& btypeId);
