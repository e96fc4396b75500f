// The installed interface of the program and its do-nothing defaults.

#include "qeluibase.h"

#include "qelheadfoot.h"
#include "qelreport.h"
#include "qelrichtext.h"
#include "qelstyle.h"

#include <utility>

TQelUi::~TQelUi() = default;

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

std::unique_ptr<QelProgress> TQelUi::NewProgress(TQelReport&)
{
    // ShowProgress accepts this null and the run goes on without a window.
    return nullptr;
}

void TQelUi::EditChart(TQelChart&) { }

void TQelUi::EditPicture(TQELPicture&) { }

void TQelUi::EditSubReport(TQELSubReport&) { }

bool TQelUi::EditRichText(QTextDocument*, TQelPageBase*)
{
    return false;
}

void TQelUi::PaintHeadFoot(const TQelPgHeadFoot& hf, QPainter& painter, const QRect& textRect)
{
    DrawRichText(hf.Rtf, painter, textRect);
}

namespace {
TQelUi* qelUiInstalled = nullptr;
}

void QelInstallUi(TQelUi& ui)
{
    // Set before Installed runs, so code called from there already reaches the new object through
    // QelUi().
    qelUiInstalled = &ui;
    ui.Installed();
}

TQelUi* QelReplaceUi(TQelUi* ui)
{
    // Handing back the old pointer lets a caller put it back later with a second call.
    return std::exchange(qelUiInstalled, ui);
}

TQelUi& QelUi()
{
    // A shared fallback object, so callers can use the reference without a null test.
    static TQelUi none;
    return qelUiInstalled ? *qelUiInstalled : none;
}

bool QelUiOffers(TQelUi::Service service)
{
    // Tests one bit: with Services() returning 5, Designer (1) and FontEditor (4) are offered and
    // MemoEditor (2) is not.
    return QelUi().Services() & service;
}
