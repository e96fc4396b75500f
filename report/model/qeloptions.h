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

// Paper sizes: qelDefault, the Windows paper codes 1 to 26 in their order,
// qelCustom.
enum TQELPaperSize {
    qelDefault = 0,
    qelLetter,
    qelLetterSmall,
    qelTabloid,
    qelLedger,
    qelLegal,
    qelStatement,
    qelExecutive,
    qelA3,
    qelA4,
    qelA4Small,
    qelA5,
    qelB4,
    qelB5,
    qelFolio,
    qelQuarto,
    qel10X14,
    qel11X17,
    qelNote,
    qelEnv9,
    qelEnv10,
    qelEnv11,
    qelEnv12,
    qelEnv14,
    qelCSheet,
    qelDSheet,
    qelESheet,
    qelCustom,
};
enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

// The paper of a page seen as one object: every read refreshes from the
// page, every write applies the margins and then the paper (default bin)
// back to it. Sizes and margins in 0.1 mm.
class TQelPaperInfo {
public:
    explicit TQelPaperInfo(TQelReport* page) : m_page(page) { }
    TQelPaperInfo(const TQelPaperInfo&) = delete;
    TQelPaperInfo& operator=(const TQelPaperInfo&) = delete;

    // qelCustom for a code above 255, the code itself for 1..255, else qelDefault.
    int PaperSize();
    int PaperWidth();
    int PaperHeight();
    TPrinterOrientation Orient();
    // 0 left, 1 top, 2 right, 3 bottom.
    int Margin(int index);
    int LeftMargin() { return Margin(0); }
    int TopMargin() { return Margin(1); }
    int RightMargin() { return Margin(2); }
    int BottomMargin() { return Margin(3); }

    void SetPaperSize(int v); // qelCustom sets the code 256
    void SetPaperWidth(int v);
    void SetPaperHeight(int v);
    void SetOrient(TPrinterOrientation v);
    void SetMargin(int index, int v);
    void SetLeftMargin(int v) { SetMargin(0, v); }
    void SetTopMargin(int v) { SetMargin(1, v); }
    void SetRightMargin(int v) { SetMargin(2, v); }
    void SetBottomMargin(int v) { SetMargin(3, v); }
    // Paper code, width, height, orientation and the four margins of the
    // other page, applied to this one.
    void Assign(TQelPaperInfo& source);

private:
    void refresh();
    void apply();

    TQelReport* m_page;
    int m_code = 9, m_width = 2100, m_height = 2970;
    TPrinterOrientation m_orient = poPortrait;
    int m_margins[4] = {200, 200, 200, 200};
};
