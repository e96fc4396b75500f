#include "journals/register.h"

#include "common/commands.h"
#include "journals/billlistfrm.h"
#include "query/billcondfrm.h"
#include "query/dateselectfrm.h"

#include <QString>
#include <memory>

void RegisterJournalCommands(QWidget* main)
{
    CommandTable& t = CommandTable::instance();
    // The condition step hands its condition to the window step.
    auto where = std::make_shared<plat::Sql>();
    t.registerCommand(
        QStringLiteral("经营历程"), [main, where] { ShowBillJournal(main, *where); },
        [main, where] {
            const std::optional<plat::Sql> w = RunBillCondition(main);
            if (w) *where = *w;
            return w.has_value();
        });
    t.registerCommand(
        QStringLiteral("业务草稿"), [main] { ShowDraftList(main); }, [main] { return RunDateSelect(main).has_value(); });
}
