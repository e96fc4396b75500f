#pragma once
// Values in failure messages as the debugger shows them.

#include "report/common/variant.h"

#include <ostream>

namespace rpt {
inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.debugText().toStdString();
}
} // namespace rpt
