#include "journals/register.h"

#include "common/commands.h"
#include "journals/billlistfrm.h"
#include "query/billcondfrm.h"
#include "query/dateselectfrm.h"

#include <QString>

void RegisterJournalCommands(QWidget* main)
{
    CommandTable& t = CommandTable::instance();
    t.registerCommand(
        QStringLiteral("经营历程"), [main] { ShowBillJournal(main); }, [main] { return RunBillCondition(main); });
    t.registerCommand(
        QStringLiteral("业务草稿"), [main] { ShowDraftList(main); }, [main] { return RunDateSelect(main); });
}
