/*
 * Records and replays the designer's undo and redo steps, and copies, cuts and deletes the
 * selected objects. A step is either a snapshot of the whole page or a list of copies of single
 * objects, and it is recorded before the page changes. Applying a step takes it out of its buffer,
 * records the opposite step in the other buffer, changes the page and then refreshes selection,
 * flags and display. The clipboard holds each object as a stream of kind, class name and data.
 */
#include "designer/qeldesignbase.h"

#include "platform/errortext.h"
#include "report/common/qelutils.h"

#include "report/model/qelregistry.h"
#include "report/model/qelobject.h"
#include "report/model/qelstream.h"

#include <algorithm>

// ---- TQelUndoBuffer

TQelUndoRec* TQelUndoBuffer::Items(int index) const
{
    return index >= 0 && index < Count() ? m_recs.at(size_t(index)).get() : nullptr;
}

void TQelUndoBuffer::Add(std::unique_ptr<TQelUndoRec> rec)
{
    m_recs.push_back(std::move(rec));
    // Once the limit is passed the oldest step, at index 0, is dropped, so the newest is always
    // kept at the end.
    if (Count() > MaxSteps) Delete(0);
}

// Hands the step over to the caller, who may then take objects out of it; null if the record is
// not in this buffer.
std::unique_ptr<TQelUndoRec> TQelUndoBuffer::Extract(TQelUndoRec* rec)
{
    auto it = std::find_if(m_recs.begin(), m_recs.end(), [rec](const auto& r) { return r.get() == rec; });
    if (it == m_recs.end()) return nullptr;
    std::unique_ptr<TQelUndoRec> out = std::move(*it);
    m_recs.erase(it);
    return out;
}

void TQelUndoBuffer::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    FreeContents(*m_recs.at(size_t(index)));
    m_recs.erase(m_recs.begin() + index);
}

void TQelUndoBuffer::FreeContents(TQelUndoRec& rec)
{
    rec.Snapshot.reset();
    rec.Nodes.clear();
}

void TQelUndoBuffer::Clear()
{
    // From the end, so that no remaining record has to move.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

// ---- Designer routines

void UnselectAllObjects(TQelDesignerBase& designer)
{
    if (designer.Page)
        for (TQelView* v : std::as_const(designer.Page->Objects))
            v->Selected = false;
    designer.SelectedObjectCount = 0;
}

int LastSelectedIndex(TQelDesigner& designer)
{
    if (!designer.Page) return -1;
    const QList<TQelView*>& objects = designer.Page->Objects;
    // The topmost index wins: with 1 and 3 selected it gives 3. With none selected it gives the
    // last object, and -1 for an empty page.
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        if (objects.at(i)->Selected) return i;
    return int(objects.size()) - 1;
}

namespace {

// A new object of the kind code and class of a stored one.
TQelView* makeObject(quint8 kindCode, const QString& className)
{
    // Codes 0 and 1 pass unchanged; any higher code becomes 2, and the class name goes along in
    // each case.
    return CreateReportObject(kindCode <= 1 ? kindCode : 2, className);
}

} // namespace

std::unique_ptr<TQelView> ObjectFromClipboard(QBuffer& entry)
{
    // Rewinds first, so the same entry can be pasted again. The reads must mirror the writes of
    // CopyObjects: kind byte, class name, object data.
    entry.seek(0);
    const quint8 kind = ReadByte(entry);
    const QString cls = ReadString(entry);
    std::unique_ptr<TQelView> obj(makeObject(kind, cls));
    if (obj) obj->LoadFromStream(entry);
    return obj;
}

// ---- TQelDesignerBase

TQelDesignerBase::TQelDesignerBase(std::shared_ptr<TQelObjectClipboard> clipboard)
    : m_open(*this), m_clipboard(clipboard ? std::move(clipboard) : std::make_shared<TQelObjectClipboard>())
{
}

TQelDesignerBase::~TQelDesignerBase()
{
    UndoBuffer.Clear();
    RedoBuffer.Clear();
}

// False only when saving the page throws; the user is then warned and nothing is added to the
// buffer.
bool TQelDesignerBase::RecordSnapshot(TQelUndoBuffer& buffer, const QString& name)
{
    if (!Page) return true;
    auto rec = std::make_unique<TQelUndoRec>();
    rec->Kind = ukSnapshot;
    rec->PageIndex = PageIndex;
    rec->ActionName = name;
    rec->Snapshot = std::make_unique<QBuffer>();
    rec->Snapshot->open(QIODevice::ReadWrite);
    try {
        Page->SaveToStream(*rec->Snapshot);
    } catch (const std::exception& e) {
        MsgWarning(plat::FailureText(QString::fromUtf8("无法记录撤消步骤，这一步将不能撤消。"), e));
        return false;
    }
    rec->Snapshot->seek(0);
    buffer.Add(std::move(rec));
    SetModified(true);
    return true;
}

void TQelDesignerBase::RecordUndo(const QString& name, bool clearRedo)
{
    if (clearRedo) {
        RedoBuffer.Clear();
        RedoEnabled = false;
    }
    if (!RecordSnapshot(UndoBuffer, name)) {
        // The action itself goes on without a step of its own, but older steps may remain, so the
        // flag follows the count.
        UndoEnabled = UndoBuffer.Count() > 0;
        UndoStateChanged();
        return;
    }
    UndoEnabled = true;
    UndoCaption = QString::fromUtf8("撤消-") + name;
    RedoEnabled = false;
    UndoStateChanged();
}

void TQelDesignerBase::RecordRedo(const QString& name)
{
    if (!RecordSnapshot(RedoBuffer, name)) {
        RedoEnabled = RedoBuffer.Count() > 0;
        UndoStateChanged();
        return;
    }
    RedoEnabled = true;
    RedoCaption = QString::fromUtf8("重复-") + name;
    UndoStateChanged();
}

void TQelDesignerBase::RecordObjects(TQelUndoBuffer& buffer, quint8 kind, const QList<TQelUndoEntry>& entries)
{
    auto rec = std::make_unique<TQelUndoRec>();
    rec->Kind = kind;
    rec->PageIndex = PageIndex;
    for (const TQelUndoEntry& e : entries) {
        TQelUndoNode node;
        node.ObjectId = e.Object->ObjectId;
        // Undoing an insertion only needs the id to delete by; the other kinds also keep the
        // position and a full copy.
        if (kind != ukInserted) {
            node.Index = e.Index;
            node.ObjectCopy.reset(makeObject(e.Object->KindCode, QString::fromLatin1(e.Object->ClassName())));
            if (node.ObjectCopy) {
                CopyView(*node.ObjectCopy, *e.Object);
                // Set explicitly, because replaying a step finds its object by this id.
                node.ObjectCopy->ObjectId = e.Object->ObjectId;
            }
        }
        rec->Nodes.push_back(std::move(node));
    }
    buffer.Add(std::move(rec));
    if (&buffer == &UndoBuffer)
        UndoEnabled = true;
    else
        RedoEnabled = true;
    SetModified(true);
    UndoStateChanged();
}

void TQelDesignerBase::ApplyStep(TQelUndoBuffer& buffer)
{
    TQelUndoRec* last = buffer.Last();
    // A step of another page stays in the buffer untouched and nothing happens until that page is
    // shown.
    if (!Page || !last || last->PageIndex != PageIndex) return;
    if (last->Kind == ukSnapshot) {
        ApplySnapshot(buffer);
        return;
    }
    std::unique_ptr<TQelUndoRec> step = buffer.Extract(last);
    QList<TQelView*>& objects = Page->Objects;
    // The live object a node names, or none when its id left the page.
    auto liveIndex = [&](const TQelUndoNode& node) {
        // Tries the stored position first and searches by id only if another object stands there
        // now.
        if (node.Index >= 0 && node.Index < objects.size() && objects.at(node.Index)->ObjectId == node.ObjectId)
            return node.Index;
        return Page->IndexOfObjectId(node.ObjectId);
    };
    QList<TQelUndoEntry> inverse;
    quint8 inverseKind = ukChanged;
    for (const TQelUndoNode& node : step->Nodes) {
        if (step->Kind == ukInserted) {
            inverseKind = ukDeleted;
            if (const int i = Page->IndexOfObjectId(node.ObjectId); i >= 0) inverse.append({objects.at(i), i});
        } else if (step->Kind == ukDeleted) {
            inverseKind = ukInserted;
            if (node.ObjectCopy) inverse.append({node.ObjectCopy.get(), node.Index});
        } else if (const int i = liveIndex(node); i >= 0) {
            inverse.append({objects.at(i), i});
        }
    }
    // Must come before the loop below: it copies the live objects as they are before the step
    // changes them.
    if (!inverse.isEmpty()) RecordObjects(&buffer == &UndoBuffer ? RedoBuffer : UndoBuffer, inverseKind, inverse);
    for (TQelUndoNode& node : step->Nodes) {
        if (step->Kind == ukInserted) {
            Page->DeleteObject(Page->IndexOfObjectId(node.ObjectId));
        } else if (step->Kind == ukDeleted) {
            // The position is clamped, so index 7 on a page with 5 objects appends at 5. release()
            // hands the object to the page.
            if (node.ObjectCopy)
                objects.insert(std::clamp(node.Index, 0, int(objects.size())), node.ObjectCopy.release());
        } else if (const int i = liveIndex(node); i >= 0 && node.ObjectCopy) {
            TQelView* live = objects.at(i);
            CopyView(*live, *node.ObjectCopy);
            live->ObjectId = node.ObjectId;
        }
    }
    step.reset();
    afterStep();
}

void TQelDesignerBase::ApplySnapshot(TQelUndoBuffer& buffer)
{
    std::unique_ptr<TQelUndoRec> step = buffer.Extract(buffer.Last());
    if (!step || !Page) return;
    PageReloading();
    // Stores the current page before the load replaces it. Passing false keeps the remaining redo
    // steps, and afterStep sets both flags anew from the counts.
    if (&buffer == &UndoBuffer)
        RecordRedo(step->ActionName);
    else
        RecordUndo(step->ActionName, false);
    step->Snapshot->seek(0);
    Page->LoadFromStream(*step->Snapshot);
    if (!Page->SubPages.isEmpty()) ReportReloaded();
    step.reset();
    afterStep();
}

void TQelDesignerBase::ClearSteps()
{
    UndoBuffer.Clear();
    RedoBuffer.Clear();
    UndoEnabled = RedoEnabled = false;
    UndoStateChanged();
}

void TQelDesignerBase::afterStep()
{
    UnselectAllObjects(*this);
    UpdatePasteCommands();
    RefreshStatus();
    RepaintObjects();
    UndoEnabled = UndoBuffer.Count() > 0;
    RedoEnabled = RedoBuffer.Count() > 0;
    UndoStateChanged();
}

void TQelDesignerBase::SaveUndo(quint8 kind)
{
    // A new edit makes the undone steps obsolete.
    RedoBuffer.Clear();
    RedoEnabled = false;
    QList<TQelUndoEntry> entries;
    if (Page)
        for (int i = 0; i < Page->Objects.size(); ++i) {
            TQelView* v = Page->Objects.at(i);
            if (v->Selected && !(v->Flags & QelFlagNoUndo)) entries.append({v, i});
        }
    if (entries.isEmpty()) {
        SetModified(true);
        UndoStateChanged();
    } else {
        RecordObjects(UndoBuffer, kind, entries);
    }
}

void TQelDesignerBase::BuildSelectionRegion()
{
    SelectionRegion = QRegion();
    if (Page)
        for (const TQelView* v : std::as_const(Page->Objects))
            if (v->Selected) {
                const TQelRect r = v->GetRegion(true);
                SelectionRegion += QRect(r.Left, r.Top, r.width(), r.height());
            }
    UndoPending = false;
}

void TQelDesignerBase::GridBeforeChange(const QString& name)
{
    // An empty name records no step and only marks the report as changed.
    if (!name.isEmpty()) RecordUndo(name, true);
    SetModified(true);
}

void TQelDesignerBase::CopyObjects()
{
    auto& clipboard = ObjectClipboard();
    // Emptied first, so copying with nothing selected leaves an empty clipboard.
    clipboard.clear();
    if (!Page) return;
    for (TQelView* v : std::as_const(Page->Objects)) {
        if (!v->Selected) continue;
        auto entry = std::make_unique<QBuffer>();
        entry->open(QIODevice::ReadWrite);
        WriteByte(*entry, v->KindCode);
        WriteString(*entry, QString::fromLatin1(v->ClassName()));
        v->SaveToStream(*entry);
        entry->seek(0);
        clipboard.push_back(std::move(entry));
    }
    UpdatePasteCommands();
}

void TQelDesignerBase::CutObjects()
{
    // Both calls read the selected objects, so they must run before the deletion.
    SaveUndo(ukDeleted);
    CopyObjects();
    DeleteSelectedObjects();
}

void TQelDesignerBase::DeleteSelectedObjects()
{
    if (!Page) return;
    // Downwards, so a deletion does not shift the indexes still to be visited.
    for (int i = int(Page->Objects.size()) - 1; i >= 0; --i)
        if (Page->Objects.at(i)->Selected) Page->DeleteObject(i);
    SelectedObjectCount = 0;
    // It may point to an object just deleted.
    LastClickedObject = nullptr;
    SetModified(true);
    RepaintObjects();
}
