#include "qelstyle.h"

#include "qelstream.h"

QEL_DEFINE_CLASS(TQelStyle, TQelObject)
QEL_DEFINE_CLASS(TQELStyleLabel, TQelStyle)

namespace {

QList<const TQelClass*>& styleClasses()
{
    static QList<const TQelClass*> list;
    return list;
}

} // namespace

qint32 TQelStyle::StyleId() const
{
    return StyleClassId(ClassName());
}

void RegisterStyleClass(const TQelClass& cls)
{
    if (!styleClasses().contains(&cls)) styleClasses().append(&cls);
}

const QList<const TQelClass*>& QelStyleClasses()
{
    return styleClasses();
}

void QelClearStyleClasses()
{
    styleClasses().clear();
}

const TQelClass& StyleClassOfId(qint32 id)
{
    for (const TQelClass* cls : std::as_const(styleClasses()))
        if (StyleClassId(cls->ClassName()) == id) return *cls;
    return TQELStyleLabel::StaticClass();
}

TQelStyle* CreateStyleOfClass(const TQelClass& cls)
{
    if (cls.create && cls.InheritsFrom(TQelStyle::StaticClass())) {
        TQelObject* made = cls.create();
        if (auto* style = dynamic_cast<TQelStyle*>(made)) return style;
        delete made;
    }
    return new TQELStyleLabel;
}
