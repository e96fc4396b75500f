#pragma once
// The registry of insertable object classes, the cell kinds the template
// reader knows, and the object factory.

#include "report/model/qelobject.h"

#include <QList>

class TQelView;

struct TQelObjectClassEntry {
    const TQelClass* Class = nullptr;
    QString ResName; // the tool bar bitmap's resource ("QEL_DEFAULTICON" when none given)
    QString Hint;
    int Spare = 0;
};

inline constexpr int QelMaxObjectClasses = 51;

// Appends the class unless it is registered already (at most 51).
void RegisterObjectClass(const TQelClass& cls, const QString& resName, const QString& hint);
const QList<TQelObjectClassEntry>& QelObjectClasses();

// Cell kinds (in registration order), searched first by FindCellClass.
void RegisterCellKind(const TQelClass& cls);
const QList<const TQelClass*>& QelCellKinds();

// The class object kind 1 makes (the picture cell).
void SetPictureObjectClass(const TQelClass& cls);

// Tests start from empty registries.
void QelClearRegistries();

// The cell or object class of a template's class id, or none.
const TQelClass* FindCellClass(qint16 id);

// The next object id.
qint32 NextObjectId();

// Kind 0 a plain cell, 1 the registered picture cell class (none when not
// registered), 2 the registered class of that exact name (raises EQelError
// naming the class otherwise). The object takes the next object id; a cell
// gets the context's page as its page.
TQelView* CreateReportObject(int kind, const QString& className);
