#pragma once
// Rights of the logged-in operator: right n is character n of the rights
// string; an administrator holds every right.

#include <QString>

using TUserRight = int;

[[nodiscard]] bool HasRight(TUserRight right);
// HasRight, showing the refusal "没有此项功能的权限!" when it fails.
[[nodiscard]] bool CheckRight(TUserRight right);

// Named rights used outside the command table.
constexpr TUserRight RightPostBill = 86;
constexpr TUserRight RightModifySalePrice = 87;
constexpr TUserRight RightLookCost = 90;
