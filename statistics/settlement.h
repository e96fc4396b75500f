#pragma once
// Where bills stand against their settlements: the settled sum of a bill is
// the sum of its balance rows whose settling bill is not red (drafts
// included), the at-once row on the bill itself too. Settled and unsettled
// amounts are exact decimal sums (decsum), compared as the books hold them.

#include "platform/sqlfrag.h"

#include <QString>
#include <vector>

// The settled sum of the bill whose id the expression gives
// (a column written by the program, such as "n.billid"): a scalar subquery.
plat::Sql SettledSumOf(const QString& billIdExpr);

// The settled sum of a partner's opening receivable (direction 2) or
// payable (direction 1), as a scalar subquery; only settling
// bills that are not red count.
plat::Sql OpeningSettledSumOf(const QString& btypeIdExpr, int direction);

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
// billdate, billcode, btypeid, bname, ename, summary, redword (0), total, js (settled)
// and wjs (unsettled), both exact; bills by billid, openings by
// partner code.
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
