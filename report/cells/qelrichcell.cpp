/*
 * Holds a rich text document in a report cell and passes it between calculation, painting, editing
 * and the template stream. Calculation expands the macros inside m_doc itself, so the macro text
 * is gone afterwards. Reading and writing RTF go through the QelRichText() hooks, which may be
 * empty, and the stored end position keeps the stream in step in that case.
 */
#include "qelrichcell.h"

#include "report/model/qeluibase.h"
#include "report/model/qelregistry.h"
#include "report/common/qelutils.h"
#include "report/model/qelheadfoot.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelrichtext.h"
#include "report/model/qelstream.h"

#include <QIODevice>
#include <QPainter>

QEL_DEFINE_CLASS(TQELRichText, TQelReportCell)

TQELRichText::TQELRichText() : m_doc(std::make_unique<QTextDocument>())
{
    Width = 145;
    Height = 70;
}

TQELRichText::~TQELRichText() = default;

void TQELRichText::Calculate()
{
    // A template being designed keeps its macros.
    TQelPageBase* page = GetReport();
    if (page && page->RootReport() && (page->RootReport()->State & psDesigning)) return;
    // The cell is the current object while its macros are evaluated.
    struct Scope {
        rpt::QelScriptObject* saved = rpt::EvalContext().cell;
        // Runs on every way out of the function, so an outer cell being evaluated becomes current
        // again.
        ~Scope() { rpt::EvalContext().cell = saved; }
    } scope;
    rpt::EvalContext().cell = &ScriptObject();
    ExpandMacros(*m_doc);
}

void TQELRichText::ClearContents()
{
    TQelReportCell::ClearContents();
    m_doc->clear();
    InvalidateCell();
}

void TQELRichText::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    if (auto* rich = dynamic_cast<TQELRichText*>(&source)) CopyRichText(m_doc.get(), rich->m_doc.get());
}

void TQELRichText::DrawContent(QPainter& p, const TQelRect& r)
{
    DrawRichText(*m_doc, p, QRect(r.Left, r.Top, r.width(), r.height()));
}

void TQELRichText::Paint(QPainter& p)
{
    if (IsEditing()) return;
    DrawContent(p, PaintRect());
}

void TQELRichText::Edit()
{
    if (QelUi().EditRichText(m_doc.get(), GetReport())) InvalidateCell();
}

void TQELRichText::SaveKindTail(QIODevice& s)
{
    const bool hasText = HasText();
    WriteBool(s, hasText);
    // The length is not known until the text is written, so a placeholder is patched afterwards.
    const qint64 at = WriteEndPosPlaceholder(s);
    if (hasText && QelRichText().write) WriteBytes(s, QelRichText().write(*m_doc));
    PatchEndPos(s, at);
}

void TQELRichText::LoadKindTail(QIODevice& s)
{
    const bool hasText = ReadByte(s) != 0;
    const qint64 end = ReadEndPos(s);
    m_doc->clear();
    if (hasText && QelRichText().read) QelRichText().read(ReadBytes(s, end - s.pos()), *m_doc);
    // Seeks even when no text was read, so the next item starts at the right place whatever the
    // read hook consumed.
    SeekTo(s, end);
}

void QelRegisterRichText()
{
    RegisterCellKind(TQELRichText::StaticClass());
    RegisterObjectClass(TQELRichText::StaticClass(), QStringLiteral("QEL_RICHVIEW"), QString::fromUtf8("Rich文本"));
}
