#pragma once
// The rich-text editor window and the rich-text cell editor, which adds a
// button to insert expression macros.

#include <QDialog>

class QLabel;
class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;
class TQelFontBox;
class TQelFontSizeBox;

namespace rpt {
class QelReportHost;
}

class TQELRichForm : public QDialog {
    Q_OBJECT
public:
    explicit TQELRichForm(QWidget* parent = nullptr);

    QToolBar* SpeedBar;
    QToolButton *OpenButton, *SaveButton, *UndoButton, *SpeedButton1, *BoldButton, *ItalicButton, *UnderlineButton,
        *LeftAlign, *CenterAlign, *RightAlign, *BulletsButton, *HelpBtn, *CancBtn, *OkBtn, *ExprBtn;
    TQelFontBox* FontName;
    TQelFontSizeBox* FontSize;
    QWidget* Ruler;
    QLabel *RulerLine, *FirstInd, *LeftInd, *RightInd;
    QTextEdit* RichEdit1;

    // The buttons, boxes and indent marks from the text at the caret.
    void RefreshFromText();
    // Indents in points of the paragraph at the caret.
    int FirstIndent() const;
    int LeftIndent() const;
    int RightIndent() const;
    void SetIndents(int first, int left, int right);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyStyle();
    void setAlignment(int tag);
    void releaseMark(QLabel* mark);
    bool m_updating = false;
    bool m_dragging = false;
    int m_dragOffset = 0;
};

class TQELRichEdForm : public TQELRichForm {
    Q_OBJECT
public:
    explicit TQELRichEdForm(QWidget* parent = nullptr);
    // Edits a copy of the document; OK copies it back and answers true. A
    // missing document answers false at once.
    bool Execute(QTextDocument* edit, rpt::QelReportHost* report);
    // Wraps a picked expression as "&[...]" and puts it in place of the
    // selection.
    void InsertExpression(const QString& expr);

private:
    QTextDocument* m_edit = nullptr;
    rpt::QelReportHost* m_report = nullptr;
};
