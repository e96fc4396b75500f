#pragma once
// The option objects of a report: preview, print and designer options.

#include <QString>
#include <QtGlobal>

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
