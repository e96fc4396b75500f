#pragma once

#include <QString>

// Text from a UTF-8 literal: the build refuses implicit casts from bytes.
inline QString u8(const char* s)
{
    return QString::fromUtf8(s);
}
