#pragma once
// The bill windows by bill type. The bill layers register one opener per
// type at start-up; lists and menu commands open bills through here.

#include <QString>
#include <functional>

enum TBillFormMode : int { bfmNew = 0, bfmEditDraft = 1, bfmView = 2 };

// Creates the window of the type, hands it the bill and the mode, shows it
// modally and releases it.
using BillWindowOpener = std::function<void(const QString& billId, TBillFormMode mode)>;

// Registers the window of a bill type; the type must be in the bill-type table.
void RegisterBillWindow(const QString& billType, BillWindowOpener opener);
// The opener of a type; nullptr while no window is registered for it.
const BillWindowOpener* FindBillWindow(const QString& billType);
// Opens a bill in the window of its type (compared exactly, as text) and
// the mode. An unknown type opens nothing and shows nothing. A draft opened
// for editing needs the right of its bill type.
void OpenBillWindow(const QString& billId, const QString& billType, int mode);
// What the lists call: the main window's routine while one is installed
// (the main window installs its own), else OpenBillWindow.
using BillOpenRoutine = std::function<void(const QString& billId, const QString& billType, int mode)>;
void SetBillOpenRoutine(BillOpenRoutine routine);
void OpenBill(const QString& billId, const QString& billType, int mode);
// Forgets every registration (tests).
void ClearBillWindows();
