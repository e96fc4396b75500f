#pragma once
// The library's settings: "QelReport.ini" beside the program and the
// settings store under "Software\QelReport".

#include <QString>
#include <QVariant>

class TQELSysWords {
public:
    // Reads "QelReport.ini" from the program's folder.
    TQELSysWords();
    // "mem", or from [Prepare] "Store" ("file" when the key is missing).
    QString Store;
    // Prepared pages go into files.
    bool StoreInFiles() const;
    // [WorkDir] "Dir": the designer's starting folder for saving templates.
    QString WorkDir;
};

// The settings object, read on first use.
TQELSysWords& QelSysWords();
// Reads the settings again (tests change the program folder).
void QelResetSysWords();

// The designer's title.
QString GetTitle();

// The library's settings store key and values below it ("Form\TQelDesignForm").
QString QelRegistryKey();
QVariant QelRegValue(const QString& subKey, const QString& name, const QVariant& def = {});
void QelRegSetValue(const QString& subKey, const QString& name, const QVariant& value);
