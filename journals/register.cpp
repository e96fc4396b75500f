/*
 * Pairs each journal command's condition dialog with the window that takes its result; both open
 * over main, whose pointer the registered lambdas keep, so it must outlive them.
 */
#include "journals/register.h"

#include "common/commands.h"
#include "journals/billlistfrm.h"
#include "query/billcondfrm.h"
#include "query/dateselectfrm.h"

#include <QString>

void RegisterJournalCommands(QWidget* main)
{
    RegisterConditionCommand<BillCondition>(
        QStringLiteral("经营历程"), [main] { return RunBillCondition(main); },
        [main](const BillCondition& c) { ShowBillJournal(main, c); });
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("业务草稿"), [main] { return RunDateSelect(main); },
        [main](const QueryCondition& c) { ShowDraftList(main, c); });
}
