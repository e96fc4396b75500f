/*
 * Keeps one opener per bill type in a shared hash and routes each request to open a bill either to
 * an installed routine or, without one, to the registered opener, after a right check for drafts.
 */
#include "common/billwindows.h"

#include "common/billtypes.h"
#include "common/rights.h"

#include <QHash>
#include <stdexcept>

namespace {
QHash<QString, BillWindowOpener>& openers()
{
    static QHash<QString, BillWindowOpener> h;
    return h;
}
BillOpenRoutine& openRoutine()
{
    static BillOpenRoutine routine;
    return routine;
}
} // namespace

void RegisterBillWindow(const QString& billType, BillWindowOpener opener)
{
    if (!FindBillType(billType)) throw std::invalid_argument("unknown bill type " + billType.toStdString());
    openers().insert(billType, std::move(opener));
}

// The pointer leads into the hash itself, so use it before the next registration or
// ClearBillWindows.
const BillWindowOpener* FindBillWindow(const QString& billType)
{
    auto it = openers().constFind(billType);
    return it == openers().constEnd() ? nullptr : &it.value();
}

void SetBillOpenRoutine(BillOpenRoutine routine)
{
    openRoutine() = std::move(routine);
}

void OpenBill(const QString& billId, const QString& billType, int mode)
{
    if (const BillOpenRoutine& routine = openRoutine())
        routine(billId, billType, mode);
    else
        OpenBillWindow(billId, billType, mode);
}

void OpenBillWindow(const QString& billId, const QString& billType, int mode)
{
    const BillWindowOpener* open = FindBillWindow(billType);
    if (!open) return;
    // The type has a table entry here, because RegisterBillWindow throws for one without.
    if (mode == bfmEditDraft && !CheckRight(FindBillType(billType)->right)) return;
    (*open)(billId, static_cast<TBillFormMode>(mode));
}

void ClearBillWindows()
{
    openers().clear();
}
