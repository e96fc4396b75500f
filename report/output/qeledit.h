#pragma once
// The grid control's in-place editor and the base of the designer's object
// editors.

#include <QDialog>
#include <QTextEdit>

class TQelObject;

// Edit style bits the grid control passes for the cell being edited.
enum QelEditStyle { esLeft = 0, esCenter = 1, esRight = 2 };

// Multi-line, borderless, wrapping, scrolling vertically only, plain text.
class TQelEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TQelEdit(QWidget* owner, int style = esLeft);
    int EditStyle() const { return m_style; }

private:
    int m_style;
};

class TQelObjEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TQelObjEditorForm(QWidget* parent = nullptr) : QDialog(parent) { }
    // Edits the object modally; 1 for OK. The base accepts at once.
    virtual int Execute(TQelObject*) { return 1; }
};
