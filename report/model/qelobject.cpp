/*
 * Gives report objects their run-time class records, a searchable property list and string-keyed
 * get, set and exec calls, and builds the drawable view and the control view on top of them.
 * Scripts reach a view through its TQelViewScript, which converts variants and forwards to the
 * view's own calls. Views travel as one binary record whose writer and reader must keep the same
 * field order; copying a view uses that record too. Drawing takes its geometry from the bounds,
 * the frame bits and the frame width, and BeginDraw has to run before DrawBackground on screen.
 * The helpers between them turn line lists into text and back.
 */
#include "qelobject.h"

#include "qeldraw.h"
#include "qelpagebase.h"
#include "qeluibase.h"
#include "qelstream.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"

#include <QBuffer>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Walks up the parent links and compares addresses, not names, so a class counts as inheriting
// from itself and each class needs exactly one record.
bool TQelClass::InheritsFrom(const TQelClass& base) const
{
    for (const TQelClass* c = this; c; c = c->parent)
        if (c == &base) return true;
    return false;
}

const TQelClass& TQelObject::StaticClass()
{
    // Built on the first call and kept for the run; InheritsFrom relies on this address staying
    // the same.
    static const TQelClass cls{"TQelObject", nullptr, []() -> TQelObject* { return new TQelObject; }};
    return cls;
}

const TQelClass& TQelObject::ClassType() const
{
    return StaticClass();
}

// Appends a record without looking for one of the same name; FindProp then returns the earlier
// one. Names are cut to 32 characters and hints to 50, so a longer name can be found only by its
// first 32 characters.
void TQelObject::AddProp(const QString& name, quint16 kind, const QString& hint, QelPropEditor editor,
                         TQelObject* editorOwner)
{
    TQelPropRec rec;
    rec.Name = name.left(32);
    rec.Kind = kind;
    rec.Hint = hint.left(50);
    rec.Editor = std::move(editor);
    rec.EditorOwner = editorOwner;
    PropList.push_back(std::move(rec));
}

void TQelObject::AddEnumProp(const QString& name, const QString& enumNames, const QString& hint,
                             const QVariantList& values)
{
    AddProp(name, pkEnum, hint);
    // Taken straight after AddProp, so the last record is the one just added.
    TQelPropRec& rec = PropList.back();
    SplitList(enumNames, rec.EnumNames);
    // Values are stored only when the first of them is not null; a list that starts with a null
    // counts as no values.
    if (!values.isEmpty() && !QelIsNull(values.first())) rec.EnumValues = values;
}

// The name must match as a whole, in either case. The result points into PropList and must not be
// held across a rebuild of the list.
const TQelPropRec* TQelObject::FindProp(const QString& name) const
{
    for (const TQelPropRec& rec : PropList)
        if (rec.Name.compare(name, Qt::CaseInsensitive) == 0) return &rec;
    return nullptr;
}

// Builds the list on first need. A list that already has entries is left as it is, even if the
// object has changed since.
void TQelObject::BuildPropsIfEmpty()
{
    if (PropList.empty()) BuildPropList();
}

void TQelObject::SetPropValue(const QString&, const QVariant&)
{
}

QVariant TQelObject::GetPropValue(const QString&)
{
    return {};
}

// A null result tells an overriding ExecMethod that the name was not handled here, and TQelView
// goes on to its own names on that sign.
QVariant TQelObject::ExecMethod(const QString&, const QVariant&, const QVariant&, const QVariant&)
{
    return {};
}

// Called ahead of each indexed access below, because QStringList itself does not report a bad
// index with an exception a script could be told about.
static void checkIndex(const QStringList& list, int i)
{
    if (i < 0 || i >= list.size()) throw EQelError(QStringLiteral("List index out of bounds (%1)").arg(i));
}

// Runs a script call on a string list and returns whether the name was one of its own. Names are
// compared exactly, so the caller passes both name and prefix in upper case. For the two index
// calls p1 is the list's name, p2 the new value and p3 the index counted from 0.
bool TQelObject::ExecListMethod(QStringList& list, const QString& name, QVariant& result, const QVariant& p1,
                                const QVariant& p2, const QVariant& p3, const QString& prefix)
{
    if (name == QLatin1String("SETINDEXPROPERTY")) {
        if (p1.toString().compare(prefix, Qt::CaseInsensitive) == 0) {
            const int i = p3.toInt();
            checkIndex(list, i);
            list[i] = QelValueText(p2);
        }
        // Also true when p1 names a different list: the call ends here with the list and the
        // result untouched.
        return true;
    }
    if (name == QLatin1String("GETINDEXPROPERTY")) {
        if (p1.toString().compare(prefix, Qt::CaseInsensitive) == 0) {
            const int i = p3.toInt();
            checkIndex(list, i);
            result = list.at(i);
        }
        return true;
    }
    if (name == prefix + QLatin1String(".ADD")) {
        // The argument is an expression: its text is evaluated first and the outcome is added,
        // whereas SETINDEXPROPERTY stores its value as given.
        list << QelValueText(QelEvaluate(QelValueText(p1)));
        return true;
    }
    if (name == prefix + QLatin1String(".CLEAR")) {
        list.clear();
        return true;
    }
    if (name == prefix + QLatin1String(".DELETE")) {
        const int i = QelEvaluate(QelValueText(p1)).toInt();
        checkIndex(list, i);
        list.removeAt(i);
        return true;
    }
    if (name == prefix + QLatin1String(".INDEXOF")) {
        // The argument is evaluated as for ADD; -1 means that no line equals it.
        result = int(list.indexOf(QelValueText(QelEvaluate(QelValueText(p1)))));
        return true;
    }
    return false;
}

// Ends every line with CR LF, the last one too, so "a" and "b" give six characters. An empty list
// gives an empty text.
QString QelLinesText(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString s;
    s.reserve(size);
    for (const QString& line : lines) {
        s += line;
        s += QLatin1String("\r\n");
    }
    return s;
}

// Puts CR LF between lines only, with none after the last. An empty list and a list of one empty
// line both give an empty text, which QelSetTextLines turns into an empty list.
QString QelLinesJoined(const QStringList& lines)
{
    // One line is itself, shared.
    return lines.size() == 1 ? lines.first() : lines.join(QLatin1String("\r\n"));
}

// Splits at CR LF, LF or CR. Empty lines in between are kept: "a", CR LF, CR LF, "b" gives three
// lines, the middle one empty.
QStringList QelTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0, i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            // Steps over the CR of a pair, so that the LF does not count as a second break.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // After a final break start equals n, so that break adds no empty line.
    if (start < n) lines << text.mid(start);
    return lines;
}

// Leaves the same lines as QelTextLines would, but spares the work of building a new list for the
// common case of one line or none.
void QelSetTextLines(QStringList& lines, const QString& text)
{
    if (text.isEmpty()) {
        if (!lines.isEmpty()) lines.clear();
        return;
    }
    // One line, with or without its line end, uses the list's place again.
    QStringView line(text);
    if (line.endsWith(u"\r\n"))
        line.chop(2);
    else if (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    // A break that remains after one line end was taken off means several lines: "a", LF, LF still
    // holds one LF and is split into "a" and an empty line.
    if (line.contains(u'\r') || line.contains(u'\n')) {
        lines = QelTextLines(text);
        return;
    }
    // An unchanged line is left alone, so its string stays shared with whoever else holds it.
    if (lines.size() == 1 && lines.front() == line) return;
    // Without a line end the text itself can be shared; otherwise the shortened view has to be
    // copied into a string of its own.
    const QString one = line.size() == text.size() ? text : line.toString();
    if (lines.size() == 1)
        lines.front() = one;
    else
        lines = QStringList{one};
}

// Gives an empty editor when the user interface does not offer the service. The returned function
// asks for QelUi() when it is run, not now. Apart from FontEditor, every offered service opens the
// memo editor.
QelPropEditor QelUiEditor(int service)
{
    if (!QelUiOffers(TQelUi::Service(service))) return {};
    if (service == TQelUi::FontEditor) return [](TQelObject* owner) { QelUi().EditFont(owner); };
    return [](TQelObject* owner) { QelUi().EditMemo(owner); };
}

// ---- TQelView

QEL_DEFINE_CLASS(TQelView, TQelObject)

QString TQelViewScript::objectName() const
{
    return View->Name;
}

bool TQelViewScript::FindProp(const QString& name) const
{
    // The list is filled lazily, so without this a view not asked before would seem to have no
    // properties.
    View->BuildPropsIfEmpty();
    return View->TQelObject::FindProp(name) != nullptr;
}

rpt::Variant TQelViewScript::GetPropValue(const QString& name) const
{
    return rpt::Variant::fromQVariant(View->GetPropValue(name));
}

void TQelViewScript::SetPropValue(const QString& name, const rpt::Variant& value)
{
    View->SetPropValue(name, value.toQVariant());
}

// Always reports the call as handled; a name the view does not know shows only as a null result.
bool TQelViewScript::ExecMethod(const QString& name, const rpt::Variant& p1, const rpt::Variant& p2,
                                const rpt::Variant& p3, rpt::Variant& result)
{
    result = rpt::Variant::fromQVariant(View->ExecMethod(name, p1.toQVariant(), p2.toQVariant(), p3.toQVariant()));
    return true;
}

TQelView::~TQelView()
{
    // The evaluation context holds a bare pointer to this view's script side, set by MakeCurrent,
    // and it would dangle after the view is gone. A pointer to another view's is left in place.
    if (rpt::EvalContext().cell == &m_script) rpt::EvalContext().cell = nullptr;
}

namespace {

// The system's decimal point, looked up once: views are made by the thousand.
qint32 systemDecimalPoint()
{
    static const qint32 point = QLocale::system().decimalPoint().at(0).unicode();
    return point;
}

} // namespace

// The code of the decimal point is added to 512: a point, character 46, gives 558 and a comma,
// character 44, gives 556.
TQelView::TQelView() : FormatCode(512 + systemDecimalPoint())
{
}

qint32 EncodeFrameWidth(float width)
{
    // Widths outside 0..QelMaxFrameWidth (and NaN) are kept to that range.
    const double w = std::isnan(width) ? 0.0 : std::clamp(double(width), 0.0, double(QelMaxFrameWidth));
    if (w <= 10 && w == std::trunc(w)) return qint32(w);
    return qint32(std::nearbyint(w * 1000));
}

float DecodeFrameWidth(qint32 stored)
{
    // The limit of 10 must stay the one EncodeFrameWidth uses, since it alone tells whole widths
    // from thousandths: 1500 is read as 1.5.
    return stored <= 10 ? float(stored) : float(stored / 1000.0);
}

// The bounds, flags, frame and format code of a view record.
constexpr int kBoundsBlock = 4 * 4 + 3 * 2 + 4 * 4;

void TQelView::WriteViewRecord(QIODevice& s) const
{
    QelRecordOut out(s);
    WriteViewRecord(out);
    out.done();
}

// With memoAt given, it receives out.size() just before and just after the memo is written, which
// marks where the memo's text lies; null skips this.
void TQelView::WriteViewRecord(QelRecordOut& out, std::pair<qint32, qint32>* memoAt) const
{
    out.string(Name);
    // The fixed fields from the bounds to the format code in one piece.
    char block[kBoundsBlock];
    QelRecordCursor at{block};
    // The cursor must fill the block exactly: 16 bytes of bounds, 6 of flags and 16 of frame and
    // format make 38. ReadViewRecord takes them in the same order.
    for (qint32 v : {Left, Top, Width, Height})
        at.int32(v);
    at.int16(qint16(Flags));
    at.int16(qint16(FrameTyp));
    // Holds a place of two bytes that ReadViewRecord skips; removing it would shift every field
    // after it.
    at.int16(0);
    for (qint32 v : {EncodeFrameWidth(FrameWidth), FrameColor, FillColor, FormatCode})
        at.int32(v);
    out.raw(block, kBoundsBlock);
    out.string(FormatText);
    if (memoAt) memoAt->first = qint32(out.size());
    out.string(QelLinesJoined(Memo));
    if (memoAt) memoAt->second = qint32(out.size());
    const QString script = QelLinesJoined(Script);
    out.string(script);
    out.int16(Visible);
    // The compiled lines are written only when the script has more than blanks. The reader makes
    // the same test on the same text, so both conditions must change together.
    if (!QelTrim(script).isEmpty()) out.string(QelLinesJoined(ScriptCode));
    out.uint16(Restrictions);
    out.string(Tag);
    out.int32(GapX);
    out.int32(GapY);
    out.byte(BandAlign);
}

void TQelView::ReadViewRecord(QIODevice& s)
{
    QelRecordIn in(s);
    ReadViewRecord(in);
    in.done();
}

// Mirrors WriteViewRecord field by field; a field added to one must be added to the other at the
// same place, or all later fields are misread.
void TQelView::ReadViewRecord(QelRecordIn& in)
{
    in.string(Name);
    char block[kBoundsBlock];
    in.raw(block, kBoundsBlock);
    QelRecordCursor at{block};
    Left = at.readInt32();
    Top = at.readInt32();
    Width = at.readInt32();
    Height = at.readInt32();
    Flags = at.readUInt16();
    FrameTyp = at.readUInt16();
    at.skip(2);
    const qint32 frameWidth = at.readInt32();
    // A negative width or one beyond the widest frame is damage.
    if (frameWidth < 0 || frameWidth > QelMaxFrameWidth * 1000) QelStreamError();
    FrameWidth = DecodeFrameWidth(frameWidth);
    // The record carries no frame style, so a view that was read starts with style 0, a solid
    // line.
    FrameStyle = 0;
    FrameColor = at.readInt32();
    FillColor = at.readInt32();
    FormatCode = at.readInt32();
    in.string(FormatText);
    // Read into the memo's line: a page read again keeps what did not change.
    QString memo = Memo.size() == 1 ? Memo.front() : QString();
    in.string(memo);
    QelSetTextLines(Memo, memo);
    // Kept in a variable because the test below decides from it whether ScriptCode follows in the
    // stream.
    const QString script = in.string();
    QelSetTextLines(Script, script);
    Visible = in.int16();
    if (!QelTrim(script).isEmpty())
        QelSetTextLines(ScriptCode, in.string());
    else
        ScriptCode.clear();
    Restrictions = in.uint16();
    in.string(Tag);
    GapX = in.int32();
    GapY = in.int32();
    BandAlign = in.byte();
}

void TQelView::SaveToStream(QIODevice& s)
{
    WriteViewRecord(s);
}

void TQelView::LoadFromStream(QIODevice& s)
{
    ReadViewRecord(s);
}

// Makes this view the cell that expressions and scripts are evaluated for, until another view
// takes its place or this one is destroyed.
void TQelView::MakeCurrent()
{
    rpt::EvalContext().cell = &m_script;
}

static qint32 frameRoundEven(double v)
{
    // In the default rounding mode halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5
    // both give 2.
    return qint32(std::nearbyint(v));
}

// Sets DrawRect to the bounds less the part of the frame that lies inside them, on framed sides
// only. The frame bits are 1 right, 2 bottom, 4 left and 8 top.
void TQelView::BeginDraw()
{
    const double w = FrameWidth;
    // For width 3, a is 1 and b is 2: a view at Left 10 with Width 100, framed on both sides, gets
    // a DrawRect from 11 to 109.
    const qint32 a = frameRoundEven((w - 1) / 2), b = frameRoundEven(w / 2);
    DrawRect.Left = Left + ((FrameTyp & 4) ? a : 0);
    DrawRect.Top = Top + ((FrameTyp & 8) ? a : 0);
    DrawRect.Right = Left + Width - ((FrameTyp & 1) ? b : 0) + 1;
    DrawRect.Bottom = Top + Height - ((FrameTyp & 2) ? b : 0) + 1;
}

void TQelView::DrawBackground(QPainter& p)
{
    // On paper a view without a fill colour leaves what lies beneath it visible; on screen it is
    // painted white.
    if (QelPrintMode && FillColor == clNone) return;
    const QColor color = FillColor == clNone ? QColor(Qt::white) : QelToQColor(FillColor);
    // Print fills the full bounds; the screen fills DrawRect, which holds the values of the last
    // BeginDraw.
    const TQelRect r = QelPrintMode ? TQelRect{Left, Top, Left + Width, Top + Height} : DrawRect;
    p.fillRect(QelToQRect(r), color);
}

void TQelView::DrawFrame(QPainter& p)
{
    if (QelPrintMode && FrameTyp == 0) return;
    p.save();
    const qint32 R = Left + Width, B = Top + Height;
    // Short marks at the four corners show the view's extent on screen even when it has no frame;
    // they are not printed.
    if (!QelPrintMode && Width > 0 && Height > 0) {
        p.setPen(QPen(Qt::black, 1));
        QelDrawLine(p, {Left, Top}, {Left, Top + 3});
        QelDrawLine(p, {Left, Top}, {Left + 4, Top});
        QelDrawLine(p, {Left, B}, {Left, B - 3});
        QelDrawLine(p, {Left, B}, {Left + 4, B});
        QelDrawLine(p, {R, Top}, {R - 3, Top});
        QelDrawLine(p, {R, Top}, {R, Top + 4});
        QelDrawLine(p, {R, B}, {R - 3, B});
        QelDrawLine(p, {R, B}, {R, B - 4});
    }
    // At least 1, so a framed side still gets a line when its width rounds to 0.
    const int w = std::max(1, int(frameRoundEven(FrameWidth)));
    static const Qt::PenStyle kStyles[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                            Qt::DashDotDotLine};
    // Styles above 4 count as solid here; of these, style 5 is drawn as a double line by the
    // branch below.
    const Qt::PenStyle style = FrameStyle <= 4 ? kStyles[FrameStyle] : Qt::SolidLine;
    const QColor frame = QelToQColor(FrameColor);
    // One side: vertical sides shift in x, horizontal ones in y.
    auto side = [&](QPoint a, QPoint b, bool vertical) {
        const QPoint unit = vertical ? QPoint(1, 0) : QPoint(0, 1);
        if (style != Qt::SolidLine) {
            p.setPen(QPen(frame, 1, style));
            // Builds a thick broken line from w lines one pixel wide, as Qt scales dashes with the
            // pen width. The offsets centre them: -1, 0 and 1 for w = 3, -1 and 0 for w = 2.
            for (int i = 0; i < w; ++i)
                QelDrawLine(p, a + unit * (i - w / 2), b + unit * (i - w / 2));
        } else if (FrameStyle == 5) {
            p.setPen(QPen(frame, w));
            QelDrawLine(p, a - unit * w, b - unit * w);
            p.setPen(QPen(QelToQColor(FillColor), w));
            QelDrawLine(p, a, b);
            p.setPen(QPen(frame, w));
            QelDrawLine(p, a + unit * w, b + unit * w);
        } else {
            p.setPen(QPen(frame, w));
            QelDrawLine(p, a, b);
        }
    };
    if (FrameTyp & 1) side({R, Top}, {R, B}, true);
    if (FrameTyp & 4) side({Left, Top}, {Left, B}, true);
    if (FrameTyp & 2) side({Left, B}, {R, B}, false);
    if (FrameTyp & 8) side({Left, Top}, {R, Top}, false);
    p.restore();
}

// Gives the area the view covers with its frame, including the part outside the bounds. For a
// solid width of 3, Left 10 and Width 100, framed on both sides, it runs from 8 to 112.
TQelRect TQelView::GetRegion(bool enlarge) const
{
    const double w = FrameWidth;
    qint32 a, b;
    // The double frame reaches one more line width out on each side, matching the outer strokes in
    // DrawFrame.
    if (FrameStyle == 5) {
        a = frameRoundEven(w + (w - 1) / 2);
        b = frameRoundEven(1.5 * w);
    } else {
        a = frameRoundEven((w - 1) / 2);
        b = frameRoundEven(w / 2);
    }
    TQelRect r{Left - ((FrameTyp & 4) ? b : 0), Top - ((FrameTyp & 8) ? b : 0),
               Left + Width + ((FrameTyp & 1) ? a + 1 : 1), Top + Height + ((FrameTyp & 2) ? a + 1 : 1)};
    if (enlarge) r = {r.Left - 10, r.Top - 10, r.Right + 10, r.Bottom + 10};
    return r;
}

// The order matters: the view is made current before its script runs, and visibility is tested
// afterwards, so a script can hide the view and keep it out of the stream.
void TQelView::OutputToStream(QIODevice& s)
{
    MakeCurrent();
    WorkMemo = Memo;
    // The script hook may be unset, and a script of blanks only is not run.
    if (QelEngine().runScript && !QelTrim(QelLinesJoined(Script)).isEmpty()) QelEngine().runScript(this, Script);
    if (IsVisible()) SaveToStream(s);
}

// Names match in either case and unknown ones are ignored. Visible is stored as -1 or 0, Stretched
// is bit 1 of Flags, and both Memo and DataField replace the whole memo.
void TQelView::SetPropValue(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    if (key == QLatin1String("NAME"))
        Name = value.toString();
    else if (key == QLatin1String("LEFT"))
        SetLeft(value.toInt());
    else if (key == QLatin1String("TOP"))
        SetTop(value.toInt());
    else if (key == QLatin1String("WIDTH"))
        SetWidth(value.toInt());
    else if (key == QLatin1String("HEIGHT"))
        SetHeight(value.toInt());
    else if (key == QLatin1String("FLAGS"))
        Flags = quint16(value.toInt());
    else if (key == QLatin1String("FRAMETYP"))
        FrameTyp = quint16(value.toInt());
    else if (key == QLatin1String("FRAMEWIDTH"))
        FrameWidth = float(value.toDouble());
    else if (key == QLatin1String("FRAMECOLOR"))
        FrameColor = value.toInt();
    else if (key == QLatin1String("FRAMESTYLE"))
        FrameStyle = quint16(value.toInt());
    else if (key == QLatin1String("FILLCOLOR"))
        FillColor = value.toInt();
    else if (key == QLatin1String("VISIBLE"))
        Visible = value.toBool() ? -1 : 0;
    else if (key == QLatin1String("MEMO") || key == QLatin1String("DATAFIELD"))
        Memo = QelTextLines(QelValueText(value));
    else if (key == QLatin1String("GAPX"))
        GapX = value.toInt();
    else if (key == QLatin1String("GAPY"))
        GapY = value.toInt();
    else if (key == QLatin1String("STRETCHED"))
        Flags = value.toBool() ? (Flags | 1) : (Flags & ~1);
    else if (key == QLatin1String("BANDALIGN"))
        BandAlign = quint8(value.toInt());
    else if (key == QLatin1String("TAG"))
        Tag = value.toString();
}

// An unknown name gives a null value. DataField reads only the memo's first line although setting
// it replaces all of them, and Memo comes back with a line end after its last line. Memo.Count can
// be read but not set.
QVariant TQelView::GetPropValue(const QString& name)
{
    const QString key = name.toUpper();
    if (key == QLatin1String("NAME")) return Name;
    if (key == QLatin1String("LEFT")) return GetLeft();
    if (key == QLatin1String("TOP")) return GetTop();
    if (key == QLatin1String("WIDTH")) return GetWidth();
    if (key == QLatin1String("HEIGHT")) return GetHeight();
    if (key == QLatin1String("FLAGS")) return int(Flags);
    if (key == QLatin1String("FRAMETYP")) return int(FrameTyp);
    if (key == QLatin1String("FRAMEWIDTH")) return double(FrameWidth);
    if (key == QLatin1String("FRAMECOLOR")) return FrameColor;
    if (key == QLatin1String("FRAMESTYLE")) return int(FrameStyle);
    if (key == QLatin1String("FILLCOLOR")) return FillColor;
    if (key == QLatin1String("VISIBLE")) return IsVisible();
    if (key == QLatin1String("MEMO")) return QelLinesText(Memo);
    if (key == QLatin1String("MEMO.COUNT")) return int(Memo.size());
    if (key == QLatin1String("GAPX")) return GapX;
    if (key == QLatin1String("GAPY")) return GapY;
    if (key == QLatin1String("STRETCHED")) return Stretched();
    if (key == QLatin1String("BANDALIGN")) return int(BandAlign);
    if (key == QLatin1String("DATAFIELD")) return Memo.isEmpty() ? QString() : Memo.first();
    if (key == QLatin1String("TAG")) return Tag;
    return {};
}

QVariant TQelView::ExecMethod(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3)
{
    QVariant result = TQelObject::ExecMethod(name, p1, p2, p3);
    if (!QelIsNull(result)) return result;
    const QString key = name.toUpper();
    // The list calls expect upper case, hence key and not name. An index call also ends here when
    // it names another list.
    if (ExecListMethod(Memo, key, result, p1, p2, p3, QStringLiteral("MEMO"))) return result;
    // Goes through SetPropValue and does not touch Visible directly, because TQelControl passes
    // the change on from there. The result stays null.
    if (key == QLatin1String("HIDE"))
        SetPropValue(QStringLiteral("Visible"), false);
    else if (key == QLatin1String("SHOW"))
        SetPropValue(QStringLiteral("Visible"), true);
    return result;
}

// Clears first, so that building again does not double the entries. The list decides what
// TQelViewScript::FindProp reports; SetPropValue also takes names that are not in it, such as
// GapX.
void TQelView::BuildPropList()
{
    ClearProps();
    AddProp(QStringLiteral("Name"), pkText | pkSingleOnly);
    for (const char* n : {"Left", "Top", "Width", "Height"})
        AddProp(QString::fromLatin1(n), pkDimension);
    AddProp(QStringLiteral("Flags"), 0);
    AddProp(QStringLiteral("FrameWidth"), pkDimension | pkFloat);
    AddProp(QStringLiteral("FillColor"), pkColor);
    AddProp(QStringLiteral("Tag"), pkText, QString::fromUtf8("这是一个预留属性"));
    AddProp(QStringLiteral("Visible"), pkBoolean);
    // Whether the property gets an editor is settled when the list is built, by what the user
    // interface offers at that moment.
    AddProp(QStringLiteral("Memo"), pkDialog | pkSingleOnly, QString::fromUtf8("设置对象文本及脚本"), QelUiEditor(TQelUi::MemoEditor));
    AddProp(QStringLiteral("Memo.Count"), 0);
}

// Copies by writing the source's record and reading it into dest, so dest must be able to read
// what source writes. KindCode and Selected are not in the view record and are set by hand.
void CopyView(TQelView& dest, TQelView& source)
{
    dest.Name = source.Name;
    dest.KindCode = source.KindCode;
    dest.Selected = source.Selected;
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    source.SaveToStream(buf);
    // Writing left the position at the end; reading has to start at the beginning.
    buf.seek(0);
    dest.LoadFromStream(buf);
}

// Takes the first free number after BaseName: with Memo1 and Memo2 on the page, a view whose
// BaseName is Memo becomes Memo3. If all 10000 are taken, the name stays empty.
void SetUniqueName(TQelView& view)
{
    // Emptied first, so that the view's own old name does not count as taken when it is already on
    // the page.
    view.Name.clear();
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = view.BaseName + QString::number(n);
        // Without a current page nothing can clash, and number 1 is used.
        if (TQelPageBase* report = QelCurReportPage(); report && report->FindObject(candidate)) continue;
        view.SetPropValue(QStringLiteral("Name"), candidate);
        return;
    }
}

// ---- TQelControl

QEL_DEFINE_CLASS(TQelControl, TQelView)

TQelControl::TQelControl()
{
    KindCode = 10;
    FillColor = clBtnFace;
    // No side has a frame, so DrawFrame prints nothing for a control; on screen its corner marks
    // still appear.
    FrameTyp = 0;
}

void TQelControl::SetPropValue(const QString& name, const QVariant& value)
{
    // The base class stores the value first, so IsVisible below already gives the new state.
    TQelView::SetPropValue(name, value);
    if (name.toUpper() == QLatin1String("VISIBLE")) SetControlVisible(IsVisible());
}

// Replaces the list of TQelView instead of adding to it: a control offers only its name, bounds
// and visibility.
void TQelControl::BuildPropList()
{
    ClearProps();
    AddProp(QStringLiteral("Name"), pkText | pkSingleOnly);
    for (const char* n : {"Left", "Top", "Width", "Height"})
        AddProp(QString::fromLatin1(n), pkDimension);
    AddProp(QStringLiteral("Visible"), pkBoolean);
}
