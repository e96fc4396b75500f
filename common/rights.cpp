/*
 * Answers from the state behind MainFrm whether the operator holds a right; without that state
 * every right is refused.
 */
#include "common/rights.h"

#include "common/mainstate.h"
#include "platform/ui.h"

bool HasRight(TUserRight right)
{
    if (!MainFrm) return false;
    if (MainFrm->IsAdmin) return true;
    // Right 86 is the character at index 85; a shorter string refuses it.
    return right >= 1 && right <= MainFrm->UserRights.size() && MainFrm->UserRights.at(right - 1) == QLatin1Char('1');
}

bool CheckRight(TUserRight right)
{
    if (HasRight(right)) return true;
    plat::ui::warn(QStringLiteral("提示"), QStringLiteral("没有此项功能的权限!"));
    return false;
}
