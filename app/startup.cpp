/*
 * Runs each library's registrations in one fixed sequence before the main window is first shown,
 * passing that window to the command registrations only.
 */
#include "app/startup.h"

#include "bills/register.h"
#include "journals/register.h"
#include "shell/mainfrm.h"
#include "statistics/register.h"
#include "stock/register.h"

void RegisterWindowsAndCommands(TMainFrm* main)
{
    RegisterShellCommands(main);
    RegisterBillWindows();
    RegisterJournalCommands(main);
    RegisterStockWindows();
    RegisterStockCommands(main);
    RegisterStatisticsWindows();
    RegisterStatisticsCommands(main);
}
