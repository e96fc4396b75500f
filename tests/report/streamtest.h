#pragma once
// Helpers of the stream tests: UTF-8 text, the bytes a writer produces and
// a reader that must use the bytes up.

#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <functional>

inline QByteArray written(const std::function<void(QIODevice&)>& write)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    write(buf);
    return buf.data();
}

// Reads with `read` from the bytes; the bytes must be used up.
inline void readAll(const QByteArray& bytes, const std::function<void(QIODevice&)>& read)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    read(buf);
    EXPECT_EQ(buf.bytesAvailable(), 0);
}
