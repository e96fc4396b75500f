#pragma once
// The windows and editors the report engine asks the program for. The
// program installs one object, once (QelInstallUi); the engine calls it
// through QelUi(). A service it does not offer keeps the engine's default:
// nothing shown, nothing changed.

#include <QStringList>
#include <memory>

class QPainter;
class QRect;
class QTextDocument;
class QelProgress;
class TQELPicture;
class TQELSubReport;
class TQelChart;
class TQelDesigner;
class TQelObject;
class TQelPageBase;
class TQelPgHeadFoot;
class TQelReport;

class TQelUi {
public:
    // Services whose presence changes what the engine offers (the design
    // button, dialog buttons in the inspector, dialog pages).
    enum Service { Designer = 1, MemoEditor = 2, FontEditor = 4, DialogPages = 8 };

    virtual ~TQelUi();
    // The services of the enum this object gives.
    virtual int Services() const { return 0; }
    // Called once when installed: what the interface registers with the
    // engine (style editors, script languages).
    virtual void Installed() { }

    virtual std::unique_ptr<TQelDesigner> NewDesigner();
    // The text and script of a report object.
    virtual void EditMemo(TQelObject* object);
    virtual void EditFont(TQelObject* object);
    // Shows a dialog page; true when it was cancelled.
    virtual bool RunDialogPage(TQelReport& page);
    // Edits a page's script lines; true for OK.
    virtual bool EditPageScript(QStringList& lines);
    // The progress window of a preparation, none for no window.
    virtual std::unique_ptr<QelProgress> NewProgress(TQelReport& report);
    virtual void EditChart(TQelChart& cell);
    virtual void EditPicture(TQELPicture& cell);
    virtual void EditSubReport(TQELSubReport& cell);
    // Edits a rich-text cell's document; true for OK.
    virtual bool EditRichText(QTextDocument* doc, TQelPageBase* page);
    // Draws a header or footer's text into its band (the rule line done);
    // by default as rich text.
    virtual void PaintHeadFoot(const TQelPgHeadFoot& hf, QPainter& painter, const QRect& textRect);
};

// Makes `ui` (kept, not owned) the engine's interface for every service,
// replacing what was installed; then calls its Installed.
void QelInstallUi(TQelUi& ui);
// Puts `ui` (nullptr: none) in place of the installed interface without
// calling its Installed; returns the one it replaced (nullptr: none).
TQelUi* QelReplaceUi(TQelUi* ui);
// The installed interface; with none, one that offers nothing.
TQelUi& QelUi();
// Whether the installed interface offers `service`.
bool QelUiOffers(TQelUi::Service service);
