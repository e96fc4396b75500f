#pragma once
// The data module: the program's one connection to the working database,
// the trace lines of its transactions, bill codes and the in-use test of
// master records.

#include "platform/db.h"
#include "platform/inuse.h"

#include <QString>

class Tdm {
public:
    Tdm();
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    plat::Database adocon;

    // Opens (or reopens) the working database beside the program.
    [[nodiscard]] bool Connect();

    // Takes the marker that holds the books for this program, asking before
    // a stale entry of another program is removed; false with the text to
    // show when another program holds them. Should the marker be lost to
    // another program later, the connection is closed and the program ends.
    [[nodiscard]] bool TakeBooks(QString* refusal);
    // Whether the books are held alone: they lie on a shared network folder.
    bool BooksOnNetwork() const { return marker_.alone(); }
    // Whether the previous holders of the books ended cleanly.
    bool BooksEndedCleanly() const { return marker_.cleanEnd(); }
    // Closes the connection and gives the books up.
    void Disconnect();

    // The code proposed for a new bill of the type: the serial after the
    // highest last four characters among the type's codes that end in digits.
    QString NextBillCode(const QString& prefix, const QString& billType);

    // Whether the master record is used nowhere yet; kind is one of
    // "b", "p", "e", "k", "a" (any other gives false).
    [[nodiscard]] bool IsTypeUnused(const QString& typeId, const QString& kind);

private:
    // The marker went to another program: the connection closes, the
    // program says so and ends.
    void BooksLost(const QString& text);
    void RenewalFailed(const QString& text);
    plat::BooksMarker marker_;
};

// The one data module of the running program.
extern Tdm* dm;

// The working database of the running program: the data module's connection.
inline plat::Database& AppDb()
{
    return dm->adocon;
}
