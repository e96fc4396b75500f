#pragma once
// The settings store: named key paths ("Software\\QelReport", "Options") kept
// with QSettings. Key comparison ignores case.

#include <QString>
#include <QVariant>

namespace plat::settings {

QVariant value(const QString& group, const QString& key, const QVariant& def = {});
void setValue(const QString& group, const QString& key, const QVariant& v);
void sync();

// Tests keep the store in a file of their own.
void setStoreFile(const QString& iniFile);

} // namespace plat::settings
