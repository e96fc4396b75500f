#pragma once
// The window that edits the text and the script of one report object.

#include "report/output/qeledit.h"

class QPlainTextEdit;
class QToolButton;
class TQelSyntaxMemo;
class TQelView;

class TQelEditorForm : public TQelObjEditorForm {
    Q_OBJECT
public:
    explicit TQelEditorForm(QWidget* parent = nullptr);
    // Edits the object modally; 1 for OK.
    int Execute(TQelObject* object) override;

    TQelView* EditedObject = nullptr;
    QPlainTextEdit* M1;
    TQelSyntaxMemo* ScriptEditor;
    QWidget* ActiveEditor;
    // Whether the script panel was open when the window last closed in
    // text-and-script mode.
    bool ShowScript = true;
    int SplitterTop;

    QToolButton *OkBtn, *CancelBtn, *InsExprBtn, *InsDBBtn, *WordWrapBtn, *ScriptBtn, *CutBtn, *CopyBtn,
        *PasteBtn;
    QWidget *TextPanel, *Splitter, *ScriptPanel;

    // Compiles the script: closes with OK, or shows the first error.
    void OkBtnClick();
    void ScriptBtnClick();
    void InsertPicked(bool expression);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    int clientHeight() const;
    void setScriptHeight(int h);
    QWidget* m_client;
    bool m_textMode = false;
    bool m_templateCaret = false;
    int m_dragY = -1;
};
