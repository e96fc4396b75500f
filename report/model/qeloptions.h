#pragma once
// The option objects of a report: preview, print and designer options and
// the paper view of a page.

#include <QString>
#include <QtGlobal>

class TQelReport;

enum TQelPreviewButton {
    qpsOpen = 0,
    qpsSave,
    qpsPagesetup,
    qpsApplyEdit,
    qpsExportXls,
    qpsPrint,
    qpsPrintCur,
    qpsCancel,
    qpsPageSize,
    qpsZoomIn,
    qpsZoomOut,
    qpsFirst,
    qpsPrior,
    qpsNext,
    qpsLast,
};
using TQelPreviewButtons = quint32; // bit (1 << button)
inline constexpr TQelPreviewButtons qpsAllButtons = (1u << 15) - 1;

enum TQelZoomType { qztDefault = 0, qztPageSize = 1, qztCustom = 2 };

class TQelPreviewOptions {
public:
    TQelPreviewButtons Buttons = qpsAllButtons;
    QString PreviewFormTitle = QString::fromUtf8("Zelquin打印预览");
    bool ShowProgress = false;
    bool Modal = true;
    TQelZoomType ZoomType = qztDefault;
    int ZoomScale = 100; // 20..500

    void SetZoomScale(int v) { ZoomScale = qBound(20, v, 500); }
    // Title, Modal and ShowProgress.
    void Assign(const TQelPreviewOptions& source);
};

class TQelPrintOptions {
public:
    bool ShowProgress = false;
    void Assign(const TQelPrintOptions& source) { ShowProgress = source.ShowProgress; }
};

class TQelDesignOptions {
public:
    QString DesignFormTitle = QString::fromUtf8("Zelquin软件打印设计器");
    void Assign(const TQelDesignOptions& source) { DesignFormTitle = source.DesignFormTitle; }
};

// Paper sizes: qelDefault, the Windows paper codes 1 to 26, qelCustom.
enum TQELPaperSize { qelDefault = 0, qelLetter = 1, qelA4 = 9, qelESheet = 26, qelCustom = 27 };
enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

// The paper of a page seen as one object: every read refreshes from the
// page, every write applies margins and paper back to it.
class TQelPaperInfo {
public:
    explicit TQelPaperInfo(TQelReport* page) : m_page(page) { }

    // qelCustom for a code above 255, the code itself for 1..255, else qelDefault.
    int PaperSize();

    void SetPaperSize(int v); // qelCustom sets the code 256
    void SetMargin(int index, int v);

private:
    void refresh();
    void apply();

    TQelReport* m_page;
    int m_code = 9, m_width = 2100, m_height = 2970;
    TPrinterOrientation m_orient = poPortrait;
    int m_margins[4] = {200, 200, 200, 200};
};
