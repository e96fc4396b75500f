/*
 * Reads and writes settings through a single QSettings object that store() opens on first use.
 * value() and setValue() send their names through path(), so both reach the same entry whatever
 * the case or kind of slash in the group.
 */
#include "settings.h"

#include <QSettings>
#include <memory>

namespace plat::settings {

namespace {
QString g_file;
std::unique_ptr<QSettings> g_store;

QSettings& store()
{
    if (!g_store) {
        if (g_file.isEmpty())
            g_store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("corvane"),
                                                  QStringLiteral("corvane"));
        else
            g_store = std::make_unique<QSettings>(g_file, QSettings::IniFormat);
    }
    return *g_store;
}

// Registry paths use backslashes; QSettings groups use '/'. Keys are folded
// to lower case so that lookups ignore case like the registry does.
QString path(const QString& group, const QString& key)
{
    // "Software\QelReport\" with "Options" gives "software/qelreport/options"; an empty group
    // leaves the key alone, without a leading slash.
    QString g = group.toLower();
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    return g.isEmpty() ? key.toLower() : g + QLatin1Char('/') + key.toLower();
}
} // namespace

QVariant value(const QString& group, const QString& key, const QVariant& def)
{
    return store().value(path(group, key), def);
}

void setValue(const QString& group, const QString& key, const QVariant& v)
{
    store().setValue(path(group, key), v);
}
void sync()
{
    store().sync();
}

void setStoreFile(const QString& iniFile)
{
    // Pending changes go to the old file first. The next access then opens the new one, or the
    // default store when the name is empty.
    if (g_store) g_store->sync();
    g_store.reset();
    g_file = iniFile;
}

} // namespace plat::settings
