/*
 * Keeps the run's lists of object classes and cell kinds in static storage and turns template ids
 * and kind codes into classes and objects. Registration fills the lists, FindCellClass searches
 * them for a stored id, and CreateReportObject makes an object from them and gives it the next
 * number. The lists hold the addresses of the class descriptors, so a descriptor has to outlive
 * its entry.
 */
#include "qelregistry.h"

#include "report/common/qelerror.h"
#include "report/model/qelcell.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelstream.h"

namespace {

QList<TQelObjectClassEntry>& objectClasses()
{
    // Built on first use, so a registration made while other statics are still being initialised
    // already finds the list.
    static QList<TQelObjectClassEntry> list;
    return list;
}

QList<const TQelClass*>& cellKinds()
{
    static QList<const TQelClass*> list;
    return list;
}

qint32 g_objectId = 0;
const TQelClass* g_pictureClass = nullptr;

} // namespace

void RegisterObjectClass(const TQelClass& cls, const QString& resName, const QString& hint)
{
    auto& list = objectClasses();
    // With 51 entries a further class is dropped without a message.
    if (list.size() >= QelMaxObjectClasses) return;
    for (const auto& e : std::as_const(list))
        if (e.Class == &cls) return;
    list.append({&cls, resName.isEmpty() ? QStringLiteral("QEL_DEFAULTICON") : resName, hint, 0});
}

const QList<TQelObjectClassEntry>& QelObjectClasses()
{
    return objectClasses();
}

void RegisterCellKind(const TQelClass& cls)
{
    if (!cellKinds().contains(&cls)) cellKinds().append(&cls);
}

const QList<const TQelClass*>& QelCellKinds()
{
    return cellKinds();
}

void SetPictureObjectClass(const TQelClass& cls)
{
    g_pictureClass = &cls;
}

void QelClearRegistries()
{
    g_pictureClass = nullptr;
    objectClasses().clear();
    cellKinds().clear();
}

static bool matches(const TQelClass& cls, qint16 id)
{
    // A class answers to two ids worked out from its name, so a template that stored either one
    // finds it.
    return ClassIdOf(cls.ClassName()) == id || ClassIdOfExact(cls.ClassName()) == id;
}

const TQelClass* FindCellClass(qint16 id)
{
    for (const TQelClass* cls : std::as_const(cellKinds()))
        if (matches(*cls, id)) return cls;
    for (const auto& e : std::as_const(objectClasses()))
        if (matches(*e.Class, id)) return e.Class;
    if (id == ClassIdOfName("TQELReportCell")) return &TQelReportCell::StaticClass();
    // The plain cell also under its own ids, registered as a kind or not.
    if (matches(TQelReportCell::StaticClass(), id)) return &TQelReportCell::StaticClass();
    return nullptr;
}

qint32 NextObjectId()
{
    return ++g_objectId;
}

TQelView* CreateReportObject(int kind, const QString& className)
{
    TQelView* obj = nullptr;
    if (kind == 0) {
        obj = new TQelReportCell;
    } else if (kind == 1) {
        if (g_pictureClass && g_pictureClass->create) obj = dynamic_cast<TQelView*>(g_pictureClass->create());
        for (const auto& e : std::as_const(objectClasses()))
            if (!obj && e.Class->ClassName().compare("TQelPicture", Qt::CaseInsensitive) == 0 && e.Class->create) {
                obj = dynamic_cast<TQelView*>(e.Class->create());
                break;
            }
        if (!obj) return nullptr;
    } else if (kind == 2) {
        for (const auto& e : std::as_const(objectClasses()))
            if (QString::fromLatin1(e.Class->name) == className && e.Class->create) {
                TQelObject* made = e.Class->create();
                obj = dynamic_cast<TQelView*>(made);
                // An object that is no view is freed here; obj stays null and the error below is
                // raised.
                if (!obj) delete made;
                break;
            }
        if (!obj) throw EQelError(className + QLatin1Char('\r'));
        obj->KindCode = 10;
    } else {
        return nullptr;
    }
    // Drawn only once an object exists, so a request that fails uses up no number.
    obj->ObjectId = NextObjectId();
    if (auto* cell = dynamic_cast<TQelReportCell*>(obj)) cell->SetPage(QelCurPage());
    return obj;
}
