#pragma once
// Where report styles meet the page: the style base with its template record,
// the label style (which has no record of its own) and the registry that maps
// a template's style class id to a class.

#include "qelobject.h"

#include <QList>

class QIODevice;

class TQelStyle : public TQelObject {
    QEL_DECLARE_CLASS
public:
    TQelStyle() = default;

    // The owning page; set when the page takes the style.
    TQelPageBase* Report = nullptr;

    // The style's own record in the page record. Version tests use the
    // page's Version. Reading only reads fields: the page's rows do not exist
    // yet.
    virtual void SaveToStream(QIODevice&) { }
    virtual void LoadFromStream(QIODevice&) { }
    // Called at the end of loading, when the rows exist.
    virtual void UpdateBands() { }

    // The id written before the record: the byte sum of the class name.
    qint32 StyleId() const;
};

// The style of every new or cleared page and of unknown ids.
class TQELStyleLabel : public TQelStyle {
    QEL_DECLARE_CLASS
};

// Registered style classes, in registration order (the chooser's order).
void RegisterStyleClass(const TQelClass& cls);
const QList<const TQelClass*>& QelStyleClasses();
void QelClearStyleClasses();

// The registered class whose StyleClassId is the id; the label style when
// none is.
const TQelClass& StyleClassOfId(qint32 id);
// A new style of the class (the label style when the class makes no style).
TQelStyle* CreateStyleOfClass(const TQelClass& cls);
