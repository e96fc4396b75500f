#pragma once
// The cell format dialog: kind with its display format or options,
// alignment, font, borders and diagonals, and fill of the selected grid
// cells. OK records one page step and applies only what was changed.

#include "report/output/qelreportctrl.h"

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TQelColorBox;
class TQELLineStyleBox;
class TQelPopupPanel;
class TQelFontBox;
class TQelFontSizeBox;

// A colour swatch with a drop button; the button opens the dialog's colour
// popup preset to the swatch's colour.
class TQelColorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TQelColorPanel(QWidget* parent = nullptr);
    TQelColor Color() const { return m_color; }
    void SetColor(TQelColor c);
    QToolButton* DropButton;
    // Runs when a colour was chosen for the panel.
    std::function<void()> OnExit;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TQelColor m_color = clBlack;
};

// The border preview: the six slots and the diagonal drawn as they are set;
// a click toggles the lines whose band holds the point.
class TQelBorderPreview : public QWidget {
    Q_OBJECT
public:
    explicit TQelBorderPreview(QWidget* parent = nullptr);
    const TQelReportCtrl::BorderSet* Borders = nullptr;
    // The band of a slot around its line.
    QRect SlotBand(int slot) const;
    std::function<void(QPoint)> OnClickAt;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TQELFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELFormatForm(QWidget* parent = nullptr);
    ~TQELFormatForm() override;

    // Loads the dialog from the cell and shows it; the cell it edited (the
    // new one when OK changed the kind) after OK, else the cell given. No
    // cell shows nothing and answers none.
    TQelReportCell* Execute(TQelReportCtrl* reportCtrl, TQelReportCell* cell);

    TQelReportCell* EditedCell = nullptr;
    TQelReportCtrl* ReportCtrl = nullptr;
    QFont CellFont;
    TQelColor FontColor = clBlack;
    QStringList Examples;
    TQelReportCtrl::BorderSet Borders;
    bool AlignChanged = false, FontChanged = false, BordersChanged = false, FillChanged = false;

    QTabWidget* Tabs;
    QPushButton *BtnOk, *BtnCancel;

    // Kind.
    QListWidget* CellClasses;
    QStackedWidget* Notebook;
    QWidget* PanelFormat;
    QLineEdit* Formats;       // the format as typed or picked
    QListWidget* FormatItems; // the always-open list under it
    QLineEdit* FormatSample;
    QPlainTextEdit* ExplaMemo;
    QPlainTextEdit* ClassExplaMemo;
    QCheckBox *StretchBox, *KeepAspectBox;
    QListWidget* FormatList;
    QComboBox* cbType;
    QCheckBox *ChecksumBox, *ReadableBox;
    QLineEdit* SymbolEd;
    QSpinBox *DigitalEd, *DecimalEd, *GridLineWidthEd;
    TQelColorPanel *GridColorEd, *DecimalColorEd, *KilobitColorEd;
    QCheckBox* ShowHeaderBox;
    QComboBox* CBSubReport;

    // Alignment.
    QComboBox *HAlign, *VAlign, *WrapMode;
    QSpinBox* IndentEdit;

    // Font.
    TQelFontBox* FontName;
    TQelFontSizeBox* FontSize;
    QListWidget* FontStyle;
    QCheckBox *StrikeBox, *UnderlineBox;
    TQelColorPanel* TextColorPanel;
    QLabel* FontPreview;

    // Borders: slot buttons by slot, diagonal buttons by DiagonalBits.
    static const std::array<int, 6> DiagonalBits;
    std::array<QToolButton*, 6> BorderButtons;
    std::array<QToolButton*, 6> DiagonalButtons;
    QToolButton *SBAll, *SBInside, *SBBorder, *SBGrid;
    TQelBorderPreview* Preview;
    TQELLineStyleBox* LineStyle;
    TQelColorPanel* PanelGColor;

    // Fill.
    TQelColorBox* FillColor;

    // The colour popup the panels share.
    TQelPopupPanel* ColorPopup;
    TQelColorBox* PopupColors;

    void CellClassesClick();
    void FormatsClick(int index);
    void NotebookPageChanged();
    void BorderClick(int slot);
    void DiagonalClick(int index);
    void PreviewClick(QPoint p);
    void OkClick();

private:
    QWidget* kindPage(const QByteArray& className) const;
    QWidget* buildKindTab();
    QWidget* buildAlignTab();
    QWidget* buildFontTab();
    QWidget* buildBorderTab();
    QWidget* buildFillTab();
    void load(TQelReportCell* cell);
    void selectFormat(const QString& format);
    QString displayFormat() const;
    void rebuildFont();
    void showFontPreview();
    void openColors(TQelColorPanel* panel);
    void applyKindOptions(TQelReportCell* cell);
    void syncBorderButtons();
    bool m_fontLoaded = false;
    bool m_loading = false;
    TQelColorPanel* m_colorOwner = nullptr;
};
