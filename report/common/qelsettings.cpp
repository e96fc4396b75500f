/*
 * Reads the ini file into one lazily made settings object and maps registry-style names onto the
 * platform's settings store. The first QelSysWords() call reads the file; later calls return the
 * same object until QelResetSysWords() drops it.
 */
#include "qelsettings.h"

#include "platform/env.h"
#include "platform/settings.h"

#include <QDir>
#include <QSettings>
#include <memory>

namespace {

std::unique_ptr<TQELSysWords>& instance()
{
    static std::unique_ptr<TQELSysWords> words;
    return words;
}

// The ini file beside the program, found without regard to case.
QString iniFile()
{
    const QDir dir(plat::env::programDir());
    const QString wanted = QStringLiteral("qelreport.ini");
    // Compares names itself, since a file system may tell upper from lower case.
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    return {};
}

// A value of the ini file; section and key without regard to case.
QVariant iniValue(QSettings& ini, const QString& key, const QVariant& def)
{
    // Keys come as "section/key", so the comparison covers both parts; without a match the default
    // is returned.
    for (const QString& k : ini.allKeys())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return ini.value(k);
    return def;
}

} // namespace

TQELSysWords::TQELSysWords() : Store(QStringLiteral("mem"))
{
    const QString file = iniFile();
    // Without a file Store stays "mem"; the default "file" below applies when the file exists but
    // lacks the key.
    if (file.isEmpty()) return;
    QSettings ini(file, QSettings::IniFormat);
    Store = iniValue(ini, QStringLiteral("Prepare/Store"), QStringLiteral("file")).toString();
    WorkDir = iniValue(ini, QStringLiteral("WorkDir/Dir"), QString()).toString();
}

bool TQELSysWords::StoreInFiles() const
{
    return Store.compare(QStringLiteral("file"), Qt::CaseInsensitive) == 0;
}

TQELSysWords& QelSysWords()
{
    auto& words = instance();
    if (!words) words = std::make_unique<TQELSysWords>();
    return *words;
}

void QelResetSysWords()
{
    // References handed out earlier are invalid after this.
    instance().reset();
}

QString GetTitle()
{
    return QString::fromUtf8("Zelquin软件打印设计器");
}

QString QelRegistryKey()
{
    return QStringLiteral("Software\\QelReport");
}

static QString group(const QString& subKey)
{
    // "Form" gives "Software\QelReport\Form"; an empty subkey gives the root key itself.
    return subKey.isEmpty() ? QelRegistryKey() : QelRegistryKey() + QLatin1Char('\\') + subKey;
}

QVariant QelRegValue(const QString& subKey, const QString& name, const QVariant& def)
{
    return plat::settings::value(group(subKey), name, def);
}

void QelRegSetValue(const QString& subKey, const QString& name, const QVariant& value)
{
    plat::settings::setValue(group(subKey), name, value);
}
