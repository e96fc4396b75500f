#pragma once
// The cell kinds a grid cell can take, each under its caption, with the
// display formats offered for the value kinds.

#include "report/model/qelobject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One registered kind. A kind is known by its class name; Class is set once
// the kind's class is linked in.
class TQELFormatItem {
public:
    QByteArray ClassName;
    const TQelClass* Class = nullptr;
    QString Name;        // caption
    QStringList Formats; // "format|example[/explanation]" or one text for both
    QString Expla;
};

class TQELFormatManager {
public:
    TQELFormatItem& Register(const TQelClass& cls, const QString& name, const QString& expla = QString());
    TQELFormatItem& Register(const QByteArray& className, const QString& name, const QString& expla = QString());
    // The formats of the kind of the class; none when it is not registered.
    QStringList* FormatsOf(const TQelClass& cls);
    // Binds the item registered under the class's name to the class.
    void BindClass(const TQelClass& cls);
    QStringList* FormatsOf(const QByteArray& className);
    // Every caption in registration order; nothing for no list.
    void GetNames(QStringList* list) const;
    // "无"/"None" first, then each entry's format and example (at most 1000
    // characters). Raises "数据列表参数错误！" for an unknown caption.
    void GetFormats(const QString& name, QStringList& formats, QStringList& examples) const;
    TQELFormatItem* FindByCaption(const QString& name) const;
    TQELFormatItem& ItemByCaption(const QString& name) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQELFormatItem>> m_items;
};

// The registry, made on first use with the system's nine kinds.
TQELFormatManager& QelFormatManager();
// Registers the system's nine kinds in their order with their formats.
void RegisterStandardCellKinds(TQELFormatManager& manager);
