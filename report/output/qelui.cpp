// Installing the program's interface into the engine's service slots.

#include "qelui.h"

#include "report/cells/qelcellkinds.h"
#include "report/cells/qelchart.h"
#include "report/cells/qelrichcell.h"
#include "report/model/qelcell.h"
#include "report/model/qelheadfoot.h"
#include "report/model/qelreport.h"
#include "report/model/qelstyle.h"

TQelUi::~TQelUi() = default;

// Reached through the designer slot only when Services() has the Designer bit set but the derived
// class does not override this.
std::unique_ptr<TQelDesigner> TQelUi::NewDesigner()
{
    return nullptr;
}

void TQelUi::EditMemo(TQelObject*) { }

void TQelUi::EditFont(TQelObject*) { }

bool TQelUi::RunDialogPage(TQelReport&)
{
    return false;
}

bool TQelUi::EditPageScript(QStringList&)
{
    return false;
}

// The progress slot is filled whatever Services() answers, so without an override its caller
// receives this null.
std::unique_ptr<QelProgress> TQelUi::NewProgress(TQelReport&)
{
    return nullptr;
}

void TQelUi::EditChart(TQelChart&) { }

void TQelUi::EditPicture(TQELPicture&) { }

void TQelUi::EditSubReport(TQELSubReport&) { }

bool TQelUi::EditRichText(QTextDocument*, TQelPageBase*)
{
    return false;
}

void TQelUi::PaintHeadFoot(const TQelPgHeadFoot&, QPainter&, const QRect&) { }

// Each slot keeps a plain pointer to `ui` and takes no ownership: the object must outlive every
// call through the slots. A second call replaces all of them.
void QelInstallUi(TQelUi& ui)
{
    TQelUi* u = &ui;
    const int offered = ui.Services();
    // The first four slots depend on the bits of Services(). With only Designer set, this one gets
    // a factory and the next three are emptied, dropping whatever an earlier interface left there.
    QelDesignerFactory() = offered & TQelUi::Designer ? TQelDesignerFactory([u] { return u->NewDesigner(); })
                                                      : TQelDesignerFactory();
    DesignMemoHook() = offered & TQelUi::MemoEditor ? QelPropEditor([u](TQelObject* o) { u->EditMemo(o); })
                                                    : QelPropEditor();
    CellFontEditorHook() = offered & TQelUi::FontEditor ? QelPropEditor([u](TQelObject* o) { u->EditFont(o); })
                                                        : QelPropEditor();
    QelDialogHook() = offered & TQelUi::DialogPages ? QelDialogRunner([u](TQelReport& p) { return u->RunDialogPage(p); })
                                                    : QelDialogRunner();
    // From here on no bit is asked: these slots are never empty, and an editor that is not
    // overridden shows only in its default result, such as false.
    PageScriptEditorHook() = [u](QStringList& lines) { return u->EditPageScript(lines); };
    QelProgressHook() = [u](TQelReport& report) { return u->NewProgress(report); };
    QelChartEditorHook() = [u](TQelChart& cell) { u->EditChart(cell); };
    QelPictureEditorHook() = [u](TQELPicture& cell) { u->EditPicture(cell); };
    QelSubReportEditorHook() = [u](TQELSubReport& cell) { u->EditSubReport(cell); };
    RichTextEditorHook() = [u](QTextDocument* doc, TQelPageBase* page) { return u->EditRichText(doc, page); };
    HeadFootPainterHook() = [u](const TQelPgHeadFoot& hf, QPainter& painter, const QRect& r) {
        u->PaintHeadFoot(hf, painter, r);
    };
    // Called last, so the interface finds every slot already pointing to it.
    ui.Installed();
}
