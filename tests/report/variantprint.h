#pragma once
// Values in tests: equal when of the same type with the same value as the
// report reads it (no conversion), and in failure messages with their type.

#include "report/common/variant.h"

#include <ostream>

namespace rpt {
inline bool operator==(const Variant& a, const Variant& b)
{
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        return true;
    case Variant::Type::Boolean:
    case Variant::Type::Byte:
    case Variant::Type::Integer:
        return a.toInt64() == b.toInt64();
    case Variant::Type::Double:
    case Variant::Type::DateTime:
        return a.toDouble() == b.toDouble();
    case Variant::Type::Text:
        return a.toText() == b.toText();
    }
    return false;
}

inline void PrintTo(const Variant& v, std::ostream* os)
{
    QString s;
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        s = Variant::typeName(v.type());
        break;
    case Variant::Type::Text:
        s = QStringLiteral("String '%1'").arg(v.toText());
        break;
    case Variant::Type::Double:
        s = QStringLiteral("Double %1").arg(v.toDouble(), 0, 'g', 17);
        break;
    case Variant::Type::DateTime:
        s = QStringLiteral("Date %1 (%2)").arg(v.toDouble(), 0, 'g', 17).arg(v.toText());
        break;
    default:
        s = QStringLiteral("%1 %2").arg(Variant::typeName(v.type())).arg(v.toInt64());
    }
    *os << s.toStdString();
}
} // namespace rpt
