#pragma once
// What the designer window shares with the surface, the inspector and the
// style chooser: the designer-wide state, the undo and redo buffers with
// their records, and the clipboard of free objects.

#include "report/model/qelreport.h"

#include <QBuffer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <memory>
#include <vector>

class TQelInsFieldsForm;
class TQelView;

// ---- What one designer's surface, commands and inspector share: the
// selection, the frames the surface draws, and the font of new objects.
// Each designer has its own.

struct TQelDesignState {
    int SelectedObjectCount = 0;
    TQelView* LastClickedObject = nullptr;
    bool GroupBoundsValid = false;
    QRect TrackRect, SavedTrackRect;
    bool UndoPending = false;
    QRegion SelectionRegion;
    bool ToolBarsUpdating = false;
    bool InspectorFillSuspended = false;
    QString NewObjectFontName = QStringLiteral("宋体");
    int NewObjectFontSize = 10;
    int NewObjectFontStyle = 0;
    quint8 NewObjectCharset = 0;
};

// The clipboard of free objects: per object its kind code, class name and
// record. Designers made by the installed factory share one, so objects
// copied in one window paste in a window opened later.
using TQelObjectClipboard = std::vector<std::unique_ptr<QBuffer>>;

// ---- Undo and redo

enum QelUndoKind : quint8 { ukInserted = 0, ukDeleted = 1, ukChanged = 2, ukSnapshot = 4 };

// An object the designer never records.
inline constexpr quint16 QelFlagNoUndo = 0x4000;

struct TQelUndoNode {
    qint32 ObjectId = 0;
    std::unique_ptr<TQelView> ObjectCopy; // deleted and changed steps
    int Index = 0;                        // position in the page's object list
};

struct TQelUndoRec {
    quint8 Kind = ukInserted;
    int PageIndex = 0;
    std::vector<TQelUndoNode> Nodes;
    QString ActionName;
    std::unique_ptr<QBuffer> Snapshot; // the page record (snapshot steps)
};

// At most 30 steps; the oldest goes first.
class TQelUndoBuffer {
public:
    static constexpr int MaxSteps = 30;
    int Count() const { return int(m_recs.size()); }
    TQelUndoRec* Items(int index) const;
    TQelUndoRec* Last() const { return m_recs.empty() ? nullptr : m_recs.back().get(); }
    void Add(std::unique_ptr<TQelUndoRec> rec);
    std::unique_ptr<TQelUndoRec> Extract(TQelUndoRec* rec);
    void Delete(int index);
    static void FreeContents(TQelUndoRec& rec);
    void Clear();

private:
    std::vector<std::unique_ptr<TQelUndoRec>> m_recs;
};

// An object and its position in the page's object list.
struct TQelUndoEntry {
    TQelView* Object;
    int Index;
};

// ---- The designer's own part of the designer window: the undo and redo
// commands and the object clipboard. The window adds its controls.

class TQelDesignerBase : public TQelDesigner, public TQelDesignState {
public:
    // Without a clipboard the designer keeps one of its own.
    explicit TQelDesignerBase(std::shared_ptr<TQelObjectClipboard> clipboard = {});
    ~TQelDesignerBase() override;

    QList<TQelReport*> PageList; // the document and its sub-pages, depth first
    int PageIndex = 0;
    TQelUndoBuffer UndoBuffer, RedoBuffer;
    // Undo and redo commands as the menus and buttons show them.
    bool UndoEnabled = false, RedoEnabled = false;
    QString UndoCaption, RedoCaption;

    // False, after a warning with its cause, when the page record cannot be
    // written: the change then goes on without a step to undo.
    bool RecordSnapshot(TQelUndoBuffer& buffer, const QString& name);
    void RecordUndo(const QString& name, bool clearRedo);
    void RecordRedo(const QString& name);
    void RecordObjects(TQelUndoBuffer& buffer, quint8 kind, const QList<TQelUndoEntry>& entries);
    void ApplyStep(TQelUndoBuffer& buffer);
    void ApplySnapshot(TQelUndoBuffer& buffer);
    void Undo() { ApplyStep(UndoBuffer); }
    void Redo() { ApplyStep(RedoBuffer); }
    // Forgets every step (those of another document must not be applied).
    void ClearSteps();

    void SaveUndo(quint8 kind) override;
    void SaveUndoChanged() override { SaveUndo(ukChanged); }
    // SelectionRegion: the enlarged regions of the selected objects.
    void BuildSelectionRegion() override;
    // The grid control's own edits: the step is recorded before the change
    // (a named one only); after it the document is only marked modified.
    void GridBeforeChange(const QString& name);
    void GridAfterChange() { SetModified(true); }

    // The designer's own data field list, or none.
    virtual TQelInsFieldsForm* FieldList() const { return nullptr; }

    // The object clipboard.
    TQelObjectClipboard& ObjectClipboard() const { return *m_clipboard; }
    void CopyObjects();
    void CutObjects();

protected:
    // Called after a snapshot with sub-pages was loaded: the window binds
    // its document again.
    virtual void ReportReloaded() { }
    // Called before a snapshot replaces the page's cells: the window lets go
    // of the cells it holds.
    virtual void PageReloading() { }
    // The paste commands follow the clipboard.
    virtual void UpdatePasteCommands() { }
    // The undo and redo commands follow the buffers.
    virtual void UndoStateChanged() { }
    // Deletes the selected objects of the shown page (no undo record).
    virtual void DeleteSelectedObjects();

private:
    void afterStep();
    // Open (current unless a later one is) while the designer lives.
    TQelDesignerOpen m_open;
    std::shared_ptr<TQelObjectClipboard> m_clipboard;
};

// Frees every object of the shown page from the selection.
void UnselectAllObjects(TQelDesignerBase& designer);
// The highest selected index of the shown page's objects, else the last
// index (-1 for none).
int LastSelectedIndex(TQelDesigner& designer);

// Makes the object a clipboard entry holds, or none.
std::unique_ptr<TQelView> ObjectFromClipboard(QBuffer& entry);
