#pragma once
// Writes a new bill: its id, its lines and its header row in billindex with
// code, period and detail count. Every write goes into the caller's open
// transaction, so the caller's roll-back takes the whole bill back; the
// writer begins, commits and rolls back nothing and shows nothing.
//
// One writer at a time in a transaction: the id (the highest in billindex
// plus one) is read when the writer is made and taken when its header is
// written.

#include "platform/db.h"

#include <QString>
#include <QStringList>

// The next code of the bill type (its prefix, today, a serial), stepped on
// while any bill of any type holds it.
[[nodiscard]] QString UnusedBillCode(const QString& billType);

class BillWriter {
public:
    // Throws std::logic_error when db has no open transaction.
    BillWriter(plat::Database& db, QString billType);

    long long id() const { return id_; }
    const QString& billType() const { return type_; }

    // One line in the detail table: billid, the next orderid (1, 2, ...
    // over all lines of the bill) and the columns given.
    void addLine(const QString& table, QList<plat::Field> columns);
    // Copies another bill's lines of the detail table in their order
    // (orderid, then as stored), the columns named besides billid; returns
    // how many.
    int copyLines(const QString& table, const QStringList& columns, long long fromBill);
    // Lines added or copied so far.
    int lineCount() const { return lines_; }

    // Writes the header row: billid and billtype, then the columns given.
    // Those not given are filled: billcode with UnusedBillCode of the type,
    // period with the program's open period, detailcount with lineCount(),
    // bille with the user logged in, ifcheck with 0 (a draft). billid and
    // billtype are the writer's own (std::logic_error when given). billdate
    // must be a real day written "YYYY-MM-DD" (std::invalid_argument naming
    // it otherwise, also when none is given). Once only.
    void writeHeader(QList<plat::Field> columns);

    // The columns of a result's first row as header columns: for a header
    // taken over from another bill by a query of the columns kept.
    static QList<plat::Field> columnsOf(const plat::Rows& rows);

private:
    plat::Database& db_;
    QString type_;
    long long id_ = 0;
    int lines_ = 0;
    bool written_ = false;
};
