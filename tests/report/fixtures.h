#pragma once
// Data files that reproduce faults seen from outside, in tests/report/fixtures.
#include <QFile>
#include <QString>

inline QString fixturePath(const char* name)
{
    return QStringLiteral(TEST_FIXTURES "/") + QString::fromUtf8(name);
}

// The whole file as UTF-8 text; empty when it cannot be read.
inline QString fixtureText(const char* name)
{
    QFile f(fixturePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
