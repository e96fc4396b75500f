/*
 * Edits the text and the script of one report object in a modal window, with the text pane above
 * the script pane. Execute loads both from the object, runs the window and writes them back only
 * when it was accepted; OK is granted only once the script compiles. ActiveEditor decides which
 * pane the clipboard buttons and the inserted expressions go to. ShowScript and SplitterTop carry
 * the pane layout from one Execute to the next. The event filter supplies the shortcut keys and
 * the dragging of the splitter.
 */
#include "qeleditorform.h"
#include "qellanguages.h"
#include "qelsyntaxmemo.h"
#include "platform/ui.h"
#include "report/common/qelsettings.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The settings section Execute reads the fonts of both panes from.
const QString FontKey = u"Form\\TQelreport"_s;

} // namespace

TQelEditorForm::TQelEditorForm(QWidget* parent) : TQelObjEditorForm(parent)
{
    // Comes first because the script editor below asks for "PascalScript" by name.
    RegisterPascalScript();
    setObjectName(u"TQelEditorForm"_s);
    resize(640, 480);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(1);
    auto button = [&](const char* name, const char* caption, const char* hint, bool checkable = false) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(u8(caption));
        b->setToolTip(u8(hint));
        b->setCheckable(checkable);
        // A click on a button must not take the keyboard focus out of the pane being edited.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    OkBtn = button("OkBtn", "确定", "确定(Ctrl+Enter)");
    CancelBtn = button("CancelBtn", "取消", "取消(Esc)");
    bar->addSpacing(8);
    InsExprBtn = button("InsExprBtn", "表达式", "插入表达式");
    InsDBBtn = button("InsDBBtn", "数据字段", "插入数据字段(Insert)");
    bar->addSpacing(8);
    WordWrapBtn = button("WordWrapBtn", "自动换行", "文本自动换行", true);
    ScriptBtn = button("ScriptBtn", "脚本", "显示脚本", true);
    ScriptBtn->setChecked(true);
    bar->addSpacing(8);
    CutBtn = button("CutBtn", "剪切", "剪切");
    CopyBtn = button("CopyBtn", "复制", "复制");
    PasteBtn = button("PasteBtn", "粘贴", "粘贴");
    bar->addStretch(1);
    outer->addLayout(bar);

    // Holds the panes apart from the button bar, so that clientHeight measures only the room they
    // share.
    m_client = new QWidget(this);
    outer->addWidget(m_client, 1);
    auto* col = new QVBoxLayout(m_client);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    TextPanel = new QWidget(m_client);
    TextPanel->setObjectName(u"TextPanel"_s);
    auto* tl = new QVBoxLayout(TextPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    M1 = new QPlainTextEdit(TextPanel);
    M1->setObjectName(u"M1"_s);
    tl->addWidget(M1);
    col->addWidget(TextPanel, 1);

    // A plain strip three pixels high; the dragging is done in eventFilter.
    Splitter = new QWidget(m_client);
    Splitter->setObjectName(u"Splitter"_s);
    Splitter->setFixedHeight(3);
    col->addWidget(Splitter);

    ScriptPanel = new QWidget(m_client);
    ScriptPanel->setObjectName(u"ScriptPanel"_s);
    auto* sl = new QVBoxLayout(ScriptPanel);
    sl->setContentsMargins(0, 0, 0, 0);
    ScriptEditor = new TQelSyntaxMemo(ScriptPanel);
    ScriptEditor->setObjectName(u"ScriptEditor"_s);
    ScriptEditor->SetLanguage(u"PascalScript"_s);
    QPalette pal = ScriptEditor->palette();
    pal.setColor(QPalette::Base, Qt::white);
    ScriptEditor->setPalette(pal);
    ScriptEditor->setFont(QFont(u"Courier New"_s, 10));
    sl->addWidget(ScriptEditor);
    // Added without a stretch, unlike the text pane: the script keeps the height set by
    // setScriptHeight and the text takes the rest.
    col->addWidget(ScriptPanel);

    ActiveEditor = M1;
    // The splitter's distance from the top of the client area, here 480 / 2 = 240 to start with.
    SplitterTop = height() / 2;

    connect(OkBtn, &QToolButton::clicked, this, &TQelEditorForm::OkBtnClick);
    connect(CancelBtn, &QToolButton::clicked, this, &QDialog::reject);
    connect(InsExprBtn, &QToolButton::clicked, this, [this] { InsertPicked(true); });
    connect(InsDBBtn, &QToolButton::clicked, this, [this] { InsertPicked(false); });
    // Uses toggled, not clicked, so that the setChecked call in Execute also switches the
    // wrapping.
    connect(WordWrapBtn, &QToolButton::toggled, this, [this](bool on) {
        M1->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    // Uses clicked, so setting the button from code does not run the handler.
    connect(ScriptBtn, &QToolButton::clicked, this, &TQelEditorForm::ScriptBtnClick);
    connect(CutBtn, &QToolButton::clicked, this, [this] {
        if (ActiveEditor == M1)
            M1->cut();
        else
            ScriptEditor->CutToClipboard();
    });
    connect(CopyBtn, &QToolButton::clicked, this, [this] {
        if (ActiveEditor == M1)
            M1->copy();
        else
            ScriptEditor->CopyToClipboard();
    });
    connect(PasteBtn, &QToolButton::clicked, this, [this] {
        if (ActiveEditor == M1)
            M1->paste();
        else
            ScriptEditor->PasteFromClipboard();
    });
    M1->installEventFilter(this);
    ScriptEditor->installEventFilter(this);
    Splitter->installEventFilter(this);
}

int TQelEditorForm::clientHeight() const
{
    return m_client->height();
}

// The height is fixed because the layout would otherwise choose its own. Dragging past the bottom
// edge gives a negative height, which becomes 0.
void TQelEditorForm::setScriptHeight(int h)
{
    ScriptPanel->setFixedHeight(std::max(0, h));
}

// Returns 0 when the object is not a view and no window was shown, 1 for OK and 2 for Cancel.
int TQelEditorForm::Execute(TQelObject* object)
{
    auto* view = dynamic_cast<TQelView*>(object);
    if (!view) return 0;
    EditedObject = view;
    auto* cell = dynamic_cast<TQelReportCell*>(view);
    // The class must be exactly TQelReportCell: the cast alone would let descendants through as
    // well. Those, line cells and all other views get the script pane only.
    m_textMode = cell && &view->ClassType() == &TQelReportCell::StaticClass() && !cell->Line;

    M1->setLineWrapMode(WordWrapBtn->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    M1->setPlainText(view->Memo.join(u'\n'));
    // A script of nothing but blanks counts as empty and gets a template to type into. The
    // template is recognised again after OK, so it is not stored as a script.
    if (view->Script.join(QString()).trimmed().isEmpty()) {
        ScriptEditor->SetLines({u"begin"_s, u"  "_s, u"end"_s});
        m_templateCaret = true; // placed once the window has its size
    } else {
        ScriptEditor->SetLines(view->Script);
        m_templateCaret = false;
    }
    ScriptEditor->SetModified(false);

    QFont textFont(QelRegValue(FontKey, u"TextFontName"_s, u"Arial"_s).toString(),
                   QelRegValue(FontKey, u"TextFontSize"_s, 10).toInt());
    // Takes the face of the cell's own font but always at 10 points, so a cell with very large or
    // small text stays easy to edit.
    if (cell && QelRegValue(FontKey, u"UseDefaultFont"_s, true).toBool())
        textFont = QFont(cell->LogFont.FaceName, 10);
    M1->setFont(textFont);
    ScriptEditor->setFont(QFont(QelRegValue(FontKey, u"ScriptFontName"_s, u"Courier New"_s).toString(),
                                QelRegValue(FontKey, u"ScriptFontSize"_s, 10).toInt()));

    // Bit 1 of Restrictions makes the text read-only and bit 2 disables the script; a value of 3
    // does both.
    M1->setReadOnly(view->Restrictions & 1);
    ScriptEditor->setEnabled(!(view->Restrictions & 2));

    // The window is not shown yet, so the layout is made to run now; otherwise clientHeight could
    // return an outdated height.
    layout()->activate();
    if (m_textMode) {
        TextPanel->show();
        Splitter->setVisible(ShowScript);
        ScriptPanel->setVisible(ShowScript);
        ScriptBtn->setChecked(ShowScript);
        // The reverse of the sum made while dragging. With a client height of 450 and SplitterTop
        // 240, the script gets 450 - 240 - 2 = 208.
        setScriptHeight(clientHeight() - SplitterTop - 2);
        Splitter->setCursor(ShowScript ? Qt::SplitVCursor : Qt::ArrowCursor);
    } else {
        TextPanel->hide();
        Splitter->hide();
        ScriptPanel->show();
        // An earlier run in text mode may have left a fixed height. Both limits are lifted so that
        // the script can fill the window.
        ScriptPanel->setMinimumHeight(0);
        ScriptPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Asks whether the pane will show along with the form; isVisible would still be false here.
    if (TextPanel->isVisibleTo(this)) {
        setWindowTitle(u8("内容和脚本编辑"));
        ActiveEditor = M1;
    } else {
        setWindowTitle(u8("脚本编辑"));
        ActiveEditor = ScriptEditor;
    }
    M1->moveCursor(QTextCursor::Start);

    const int result = plat::ui::execModal(this);
    if (result == QDialog::Accepted) {
        // Must come before the object is changed, while it still has its old text and script.
        if (TQelDesigner* designer = QelOpenDesigner()) designer->SaveUndoChanged();
        WordWrapBtn->setChecked(false);
        view->SetMemo(QelTextLines(M1->toPlainText()));
        const QStringList lines = ScriptEditor->Lines();
        // An untouched template, "begin", a blank line and "end", leaves the object without a
        // script. The words are compared with case, so "Begin" is stored as code.
        if (lines.size() == 3 && lines[0].trimmed() == u"begin" && lines[1].trimmed().isEmpty()
            && lines[2].trimmed() == u"end") {
            if (!view->Script.isEmpty()) view->Script.clear();
        } else {
            view->Script = lines;
        }
    }
    // Remembered after Cancel too, but not from script-only runs, where the pane is shown whatever
    // the button says.
    if (m_textMode) ShowScript = ScriptBtn->isChecked();
    return result == QDialog::Accepted ? 1 : 2;
}

void TQelEditorForm::showEvent(QShowEvent* e)
{
    TQelObjEditorForm::showEvent(e);
    if (m_templateCaret) {
        // On the blank line of the template, scrolled only as far as the
        // laid-out pane needs.
        m_templateCaret = false;
        ScriptEditor->SetCaretPos(3, 2);
    }
    if (TextPanel->isVisible())
        M1->setFocus();
    else
        ScriptEditor->setFocus();
}

// Compiles only to find errors; the resulting code is dropped. The first error is shown under the
// script and the window stays open. Ctrl+Enter comes here as well.
void TQelEditorForm::OkBtnClick()
{
    QStringList code, errors;
    rpt::GlobalInterpretator().Compile(ScriptEditor->Lines(), code, errors);
    if (errors.isEmpty()) {
        accept();
        return;
    }
    ScriptEditor->SetErrorText(u" "_s + errors.first());
}

void TQelEditorForm::ScriptBtnClick()
{
    // The click has already flipped the button, so for a control it is set back and the script
    // pane stays.
    if (dynamic_cast<TQelControl*>(EditedObject)) {
        ScriptBtn->setChecked(true);
        return;
    }
    const bool on = ScriptBtn->isChecked();
    Splitter->setVisible(on);
    ScriptPanel->setVisible(on);
    Splitter->setCursor(on ? Qt::SplitVCursor : Qt::ArrowCursor);
}

// Does nothing without an open designer or when the pick leaves the text empty. In the text pane
// the insertion replaces the selection.
void TQelEditorForm::InsertPicked(bool expression)
{
    TQelDesigner* designer = QelOpenDesigner();
    if (!designer) return;
    QString text;
    if (expression)
        designer->PickExpression(text);
    else
        designer->PickDataField(text);
    if (text.isEmpty()) return;
    if (ActiveEditor == M1)
        M1->insertPlainText(text);
    else
        ScriptEditor->InsertText(text);
}

bool TQelEditorForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && (k->modifiers() & Qt::ControlModifier)) {
            // Qt asks with this event first whether the pane wants the key. Accepting it keeps a
            // shortcut from taking the key, which then arrives as a KeyPress and runs OkBtnClick
            // once.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            OkBtnClick();
            return true;
        }
        if (watched == M1 && e->type() == QEvent::KeyPress) {
            // Other modifiers are masked out, so Insert on the keypad works too, while
            // Shift+Insert and Ctrl+Insert keep their usual meaning.
            const Qt::KeyboardModifiers mods =
                k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            if (k->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
                InsertPicked(false);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
        }
    } else if (watched == M1 && e->type() == QEvent::FocusIn) {
        // The event is not consumed, so the text pane still receives its focus.
        ActiveEditor = M1;
    } else if (watched == Splitter && ScriptPanel->isVisible()) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // Measured on the screen, because the splitter moves under the pointer and its own
            // coordinates would shift with it. A negative m_dragY means no drag is going on.
            m_dragY = int(static_cast<QMouseEvent*>(e)->globalPosition().y());
            return true;
        }
        if (e->type() == QEvent::MouseMove && m_dragY >= 0) {
            const int y = int(static_cast<QMouseEvent*>(e)->globalPosition().y());
            // Moving down shrinks the script: from y 300 to 310 a height of 208 becomes 198. In a
            // client area of 450, SplitterTop then becomes 450 - 198 - 2 = 250.
            setScriptHeight(ScriptPanel->height() - (y - m_dragY));
            m_dragY = y;
            SplitterTop = clientHeight() - ScriptPanel->height() - 2;
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            m_dragY = -1;
            return true;
        }
    }
    return TQelObjEditorForm::eventFilter(watched, e);
}

void TQelEditorForm::resizeEvent(QResizeEvent* e)
{
    TQelObjEditorForm::resizeEvent(e);
    // Keeps at least 40 pixels for the text and the splitter. If the client area shrinks to 200, a
    // script of 208 exceeds 160 and is set to 100. SplitterTop is left as it was.
    if (TextPanel->isVisibleTo(this) && ScriptPanel->height() > clientHeight() - 40)
        setScriptHeight(clientHeight() / 2);
}
