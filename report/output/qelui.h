#pragma once
// The windows and editors the report engine asks the program for. The
// program installs one object, once (QelInstallUi); a service it does not
// offer keeps the engine's default: nothing shown, nothing changed.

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
    virtual void PaintHeadFoot(const TQelPgHeadFoot& hf, QPainter& painter, const QRect& textRect);
};

// The engine's own windows: the progress window and the chart, picture,
// sub-report and rich-text editors.
class TQelWidgetsUi : public TQelUi {
public:
    std::unique_ptr<QelProgress> NewProgress(TQelReport& report) override;
    void EditChart(TQelChart& cell) override;
    void EditPicture(TQELPicture& cell) override;
    void EditSubReport(TQELSubReport& cell) override;
    bool EditRichText(QTextDocument* doc, TQelPageBase* page) override;
};

// Makes `ui` (kept, not owned) the engine's interface for every service,
// replacing what was installed; then calls its Installed.
void QelInstallUi(TQelUi& ui);
