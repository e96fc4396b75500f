#pragma once
// Report objects: named properties for scripts and the inspector
// (TQelObject), views with bounds, frame, fill, text and script and their
// template record (TQelView), and the carrier of a dialog control
// (TQelControl).

#include "report/common/qelcolors.h"
#include "report/expr/reporthost.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <utility>
#include <vector>

class QIODevice;
class QMenu;
class QPainter;
class TQelObject;
class TQelPageBase;


// A rectangle as the templates hold it: right and bottom lie outside.
struct TQelRect {
    qint32 Left = 0, Top = 0, Right = 0, Bottom = 0;
    qint32 width() const { return Right - Left; }
    qint32 height() const { return Bottom - Top; }
    bool operator==(const TQelRect&) const = default;
};

// A class reference: name, base and the ownerless constructor.
struct TQelClass {
    const char* name;
    const TQelClass* parent;
    TQelObject* (*create)(); // nullptr for a class that cannot be made

    QByteArray ClassName() const { return QByteArray(name); }
    bool InheritsFrom(const TQelClass& base) const;
};

#define QEL_DECLARE_CLASS                                                                                              \
public:                                                                                                                \
    static const TQelClass& StaticClass();                                                                             \
    const TQelClass& ClassType() const override;

#define QEL_DEFINE_CLASS(Name, Parent)                                                                                 \
    const TQelClass& Name::StaticClass()                                                                               \
    {                                                                                                                  \
        static const TQelClass cls{#Name, &Parent::StaticClass(), []() -> TQelObject* { return new Name; }};           \
        return cls;                                                                                                    \
    }                                                                                                                  \
    const TQelClass& Name::ClassType() const                                                                           \
    {                                                                                                                  \
        return StaticClass();                                                                                          \
    }

// Property kinds (bits).
enum QelPropKind : quint16 {
    pkText = 1,
    pkInteger = 2,
    pkFloat = 4,
    pkBoolean = 8,
    pkColor = 0x10,
    pkEnum = 0x20,
    pkDialog = 0x40,
    pkDimension = 0x80,
    pkSingleOnly = 0x100,
};

using QelPropEditor = std::function<void(TQelObject* owner)>;

struct TQelPropRec {
    QString Name; // at most 32 characters
    quint16 Kind = 0;
    QStringList EnumNames;
    QVariantList EnumValues; // empty: Null
    QelPropEditor Editor;
    TQelObject* EditorOwner = nullptr;
    QString Hint; // at most 50 characters
};

class TQelObject {
public:
    TQelObject() = default;
    virtual ~TQelObject() = default;
    TQelObject(const TQelObject&) = delete;
    TQelObject& operator=(const TQelObject&) = delete;

    static const TQelClass& StaticClass();
    virtual const TQelClass& ClassType() const;
    QByteArray ClassName() const { return ClassType().ClassName(); }
    bool InheritsFrom(const TQelClass& cls) const { return ClassType().InheritsFrom(cls); }

    std::vector<TQelPropRec> PropList;
    void ClearProps() { PropList.clear(); }
    void AddProp(const QString& name, quint16 kind, const QString& hint = {}, QelPropEditor editor = {},
                 TQelObject* editorOwner = nullptr);
    void AddEnumProp(const QString& name, const QString& enumNames, const QString& hint, const QVariantList& values);
    const TQelPropRec* FindProp(const QString& name) const;
    void BuildPropsIfEmpty();

    // Properties and methods by name; unknown names are ignored, reads and
    // results are Null (an invalid QVariant).
    virtual void SetPropValue(const QString& name, const QVariant& value);
    virtual QVariant GetPropValue(const QString& name);
    virtual QVariant ExecMethod(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3);
    virtual void BuildPropList() { }

protected:
    // The string-list methods of a list property; false when the name is none of them.
    bool ExecListMethod(QStringList& list, const QString& name, QVariant& result, const QVariant& p1,
                        const QVariant& p2, const QVariant& p3, const QString& prefix);
};

// Text of a string list as the toolkit gives it: every line ending in CR LF.
QString QelLinesText(const QStringList& lines);
// The lines joined with CR LF.
QString QelLinesJoined(const QStringList& lines);
// A text split into lines at CR LF, LF or CR; a final break adds no line.
QStringList QelTextLines(const QString& text);
// lines = QelTextLines(text), leaving lines alone when they hold it already.
void QelSetTextLines(QStringList& lines, const QString& text);

// The inspector's editor of the "Memo" (MemoEditor) or "Font" (FontEditor)
// entry: the installed interface's, none when it offers no such service.
QelPropEditor QelUiEditor(int service);

class TQelView;
class QelRecordIn;
class QelRecordOut;

// A view as expressions and scripts see it: its inspector properties and
// methods with report values.
class TQelViewScript final : public rpt::QelScriptObject {
public:
    explicit TQelViewScript(TQelView* view) : View(view) { }
    TQelView* View;
    QString objectName() const override;
    bool FindProp(const QString& name) const override;
    rpt::Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const rpt::Variant& value) override;
    bool ExecMethod(const QString& name, const rpt::Variant& p1, const rpt::Variant& p2, const rpt::Variant& p3,
                    rpt::Variant& result) override;
};

class TQelView : public TQelObject {
    QEL_DECLARE_CLASS
public:
    TQelView();
    ~TQelView() override;

    // What rpt::EvalContext().cell and object lookups hand out for this view.
    rpt::QelScriptObject& ScriptObject() { return m_script; }

    QString Name;
    qint32 Left = 0, Top = 0, Width = 0, Height = 0;
    quint16 Flags = 0;
    quint16 FrameTyp = 0; // 1 right, 2 bottom, 4 left, 8 top
    float FrameWidth = 1.0f;
    TQelColor FrameColor = clBlack;
    quint16 FrameStyle = 0;
    TQelColor FillColor = clWhite;
    qint32 FormatCode;
    QString FormatText;
    QStringList Memo;
    QStringList Script;
    QStringList ScriptCode;
    QStringList WorkMemo;
    qint16 Visible = -1;
    quint16 Restrictions = 0;
    QString Tag;
    qint32 GapX = 2, GapY = 1;
    quint8 BandAlign = 0;
    QString BaseName = QStringLiteral("View");
    quint8 KindCode = 10;
    qint32 ObjectId = 0;
    bool Selected = false;
    TQelRect DrawRect; // inside the frame, set by BeginDraw

    bool IsVisible() const { return Visible != 0; }
    bool Stretched() const { return Flags & 1; }

    virtual qint32 GetLeft() const { return Left; }
    virtual qint32 GetTop() const { return Top; }
    virtual qint32 GetWidth() const { return Width; }
    virtual qint32 GetHeight() const { return Height; }
    virtual void SetLeft(qint32 v) { Left = v; }
    virtual void SetTop(qint32 v) { Top = v; }
    virtual void SetWidth(qint32 v) { Width = v; }
    virtual void SetHeight(qint32 v) { Height = v; }
    virtual void SetMemo(const QStringList& lines) { Memo = lines; }

    // The view record (every object's record opens with it from version 8).
    virtual void SaveToStream(QIODevice& s);
    virtual void LoadFromStream(QIODevice& s);
    void WriteViewRecord(QIODevice& s) const;
    // `memoAt`, when given, gets where the memo's field lies in out.
    void WriteViewRecord(QelRecordOut& out, std::pair<qint32, qint32>* memoAt = nullptr) const;
    void ReadViewRecord(QIODevice& s);
    void ReadViewRecord(QelRecordIn& in);

    // Makes this object the current one while it draws or runs.
    void MakeCurrent();
    // DrawRect from the bounds and the framed sides.
    void BeginDraw();
    void EndDraw() { }
    // Drawing in page pixels. DrawContent and Paint draw nothing here; every
    // drawable kind supplies them.
    virtual void DrawContent(QPainter&, const TQelRect&) { }
    virtual void Paint(QPainter&) { }
    // The fill: DrawRect, or the bounds in print mode; clNone is white
    // outside print mode and nothing in it.
    virtual void DrawBackground(QPainter& p);
    // The framed sides (FrameTyp) in FrameColor, FrameWidth and FrameStyle
    // (5 a double line), with corner marks outside print mode.
    virtual void DrawFrame(QPainter& p);
    // Bounds and frame extent; grown by 10 pixels when enlarged.
    TQelRect GetRegion(bool enlarge) const;
    // Generation step of a free object: runs the script on a copy of the
    // memo, writes the record when visible.
    virtual void OutputToStream(QIODevice& s);
    virtual void AfterResize() { }
    // The designer's object popup: a kind may append its own items.
    virtual void DefinePopupMenu(QMenu*) { }
    virtual void Edit() { }

    void SetPropValue(const QString& name, const QVariant& value) override;
    QVariant GetPropValue(const QString& name) override;
    QVariant ExecMethod(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3) override;
    void BuildPropList() override;

private:
    TQelViewScript m_script{this};
};

// Copies name, kind and selection, and everything else through the record.
void CopyView(TQelView& dest, TQelView& source);
// Names the view BaseName + the first free number (1..10000) on the current report.
void SetUniqueName(TQelView& view);

// FrameWidth as stored: a whole width 0..10 as itself, else x 1000. Records
// hold widths from 0 to QelMaxFrameWidth pixels.
inline constexpr int QelMaxFrameWidth = 1000;
qint32 EncodeFrameWidth(float width);
float DecodeFrameWidth(qint32 stored);

class TQelControl : public TQelView {
    QEL_DECLARE_CLASS
public:
    TQelControl();
    // The toolkit control's visibility (the wrapper class that owns one overrides it).
    virtual void SetControlVisible(bool) { }
    void SetPropValue(const QString& name, const QVariant& value) override;
    void BuildPropList() override;
};
