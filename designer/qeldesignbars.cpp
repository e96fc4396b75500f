// The designer window's command table and the loop that builds its menus,
// tool bars, cell text bar and popups from it.

#include "designer/qeldesigncommands.h"
#include "designer/dialogs/qelbkpic.h"
#include "designer/qeldesignform.h"

#include "designer/qelicons.h"
#include "designer/qelpickers.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/output/qelflat.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using Form = TQelDesignForm;
using P = TQelCommandPlace;

// ---- Controls that sit on the bars between the buttons

QWidget* zoomBox(Form& f, QToolBar* bar)
{
    // The pointer is kept in the form as well as returned, so other code can read the box later
    // while the bar, its parent, owns it.
    f.ZoomBox = new QComboBox(bar);
    f.ZoomBox->setObjectName(u"ZoomBox"_s);
    f.ZoomBox->setToolTip(u"Scale"_s);
    // Editable, so that a scale outside the six listed ones can be typed; whatever reads the box
    // must expect free text and not just the list's entries.
    f.ZoomBox->setEditable(true);
    f.ZoomBox->addItems({u"200%"_s, u"150%"_s, u"100%"_s, u"75%"_s, u"50%"_s, u"25%"_s});
    // Indexes count from zero, so 2 is the third entry, "100%". A new entry put in front of it
    // needs this number raised.
    f.ZoomBox->setCurrentIndex(2);
    return f.ZoomBox;
}

// Like the other functions of this group it has the signature that control() stores: it makes the
// widget on the given bar, keeps it in the form's member and returns it for the build loop to add.
QWidget* fontNameBox(Form& f, QToolBar* bar)
{
    f.FontNameBox = new TQelFontBox(bar);
    f.FontNameBox->setObjectName(u"FontNameBox"_s);
    f.FontNameBox->setToolTip(u"字体名称"_s);
    f.FontNameBox->SetTTOnly(true);
    // Limits the opened list to 14 rows; a longer list scrolls instead of growing down the screen.
    f.FontNameBox->setMaxVisibleItems(14);
    f.FontNameBox->setFixedWidth(140);
    return f.FontNameBox;
}

QWidget* fontSizeBox(Form& f, QToolBar* bar)
{
    f.FontSizeBox = new TQelFontSizeBox(bar);
    f.FontSizeBox->setObjectName(u"FontSizeBox"_s);
    f.FontSizeBox->setToolTip(u"字体大小"_s);
    f.FontSizeBox->setFixedWidth(56);
    return f.FontSizeBox;
}

// "横向分割" with the split menu under it.
QWidget* splitButton(Form& f, QToolBar* bar)
{
    f.SplitBtn = new QToolButton(bar);
    f.SplitBtn->setObjectName(u"SplitBtn"_s);
    f.SplitBtn->setText(u"横分"_s);
    f.SplitBtn->setIcon(QelDesignIcon(u"split"_s));
    f.SplitBtn->setToolTip(u"横向分割"_s);
    f.SplitBtn->setAutoRaise(true);
    // SplitMenu has to exist by now. CreateMenusAndBars makes the popups before it walks the
    // table, and the menu's own rows come later in the table, so the menu is still empty at this
    // point and fills up afterwards.
    f.SplitBtn->setMenu(f.SplitMenu);
    // In this mode only the arrow part opens the menu; a press on the rest of the button stays a
    // click of its own.
    f.SplitBtn->setPopupMode(QToolButton::MenuButtonPopup);
    return f.SplitBtn;
}

// Shared by the font and the fill colour buttons. It returns the concrete type, not QWidget, so
// that each caller can store the result in its typed member before handing it on.
TQelColorToolButton* colorButton(QToolBar* bar, const QString& name, const QString& text, const QString& icon,
                                 const QString& hint, TQelColor color)
{
    auto* b = new TQelColorToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(QelDesignIcon(icon));
    b->setToolTip(hint);
    // The starting colour comes from the caller: black for the font, white for the fill.
    b->SetColor(color);
    return b;
}

QWidget* fontColorButton(Form& f, QToolBar* bar)
{
    f.FontColorBtn = colorButton(bar, u"FontColorBtn"_s, u"A"_s, u"fontcolor"_s, u"字体颜色"_s, clBlack);
    return f.FontColorBtn;
}

QWidget* fillColorButton(Form& f, QToolBar* bar)
{
    f.FillColorBtn = colorButton(bar, u"FillColorBtn"_s, u"填"_s, u"fillcolor"_s, u"填充颜色"_s, clWhite);
    return f.FillColorBtn;
}

QWidget* cellPosLabel(Form& f, QToolBar* bar)
{
    f.CellPosLabel = new QLabel(bar);
    f.CellPosLabel->setObjectName(u"CellPosLabel"_s);
    // Keeps room for the position text, so that the buttons after the label do not move each time
    // a short text changes. A text wider than 100 pixels still widens the label.
    f.CellPosLabel->setMinimumWidth(100);
    return f.CellPosLabel;
}

// No width is set here: a line edit expands sideways by default, and as the last row of its bar it
// takes the space that the label and buttons leave.
QWidget* cellTextBox(Form& f, QToolBar* bar)
{
    f.CellTextBox = new QLineEdit(bar);
    f.CellTextBox->setObjectName(u"CellTextBox"_s);
    f.CellTextBox->setToolTip(u"按F2快速定位到该编辑框,缺省状态下所有键盘输入都会定位到此编辑框中"_s);
    return f.CellTextBox;
}

// ---- When commands are enabled

bool modified(const Form& f)
{
    // This and the next predicates are plain functions because a row holds a function pointer.
    // They are asked only when UpdateCommands runs, so a change of the state they read shows after
    // the next such call.
    return f.Modified();
}

bool canUndo(const Form& f)
{
    // Reads the flag and not the buffer's count, so whoever changes the undo buffer must keep the
    // flag in step before the commands are updated.
    return f.UndoEnabled;
}

bool canRedo(const Form& f)
{
    return f.RedoEnabled;
}

// Report pages only: dialog pages hold no grid.
bool onReportPage(const Form& f)
{
    return f.PageType != ptDialog;
}

// Not while a prepared page of the preview is edited.
bool onDocument(const Form& f)
{
    return !f.EditingPreparedPage;
}

// ---- Rows

TQelDesignCommand menu(P place, const QString& caption, P opens, QMenu* Form::*member, quint8 options = 0)
{
    // A submenu row. "opens" names the place that later rows use to land in this submenu; "member"
    // is the form's pointer to fill, or null when the form keeps none, as with the cells menu of
    // the grid popup.
    TQelDesignCommand c{place, {}, caption, {}, {}, {}, options};
    // Set by name, since the braces above fill only the leading fields and these two lie outside
    // that run.
    c.Opens = opens;
    c.Menu = member;
    return c;
}

// A menu row: hint and icon stay empty. "run" is a plain function pointer, so a lambda given here
// must capture nothing and reach everything through its Form argument. A null "enabled" means that
// UpdateCommands leaves the action alone.
TQelDesignCommand item(P place, const QString& name, const QString& caption, QAction* Form::*action,
                       void (*run)(Form&), const QString& shortcut = {}, quint8 options = 0,
                       bool (*enabled)(const Form&) = nullptr)
{
    // The values go in by position: place, name, caption, hint, shortcut, icon, options, action,
    // enabled, run. A field added to the struct in between shifts them, so the three row functions
    // that use this order must change with it.
    return {place, name, caption, {}, shortcut, {}, options, action, enabled, run};
}

// A tool bar row. It takes no shortcut, so a command that also stands in a menu has its key there
// alone: openTemplate has Ctrl+O in the file menu and none on its button, which avoids an
// ambiguous key.
TQelDesignCommand button(P place, const QString& name, const QString& text, const QString& hint, const QString& icon,
                         QAction* Form::*action, void (*run)(Form&), quint8 options = 0,
                         bool (*enabled)(const Form&) = nullptr)
{
    return {place, name, text, hint, {}, icon, options, action, enabled, run};
}

TQelDesignCommand separator(P place)
{
    // The option alone marks the row; the build loop tests it before anything else, so the empty
    // name and caption are never used.
    return {place, {}, {}, {}, {}, {}, coSeparator};
}

// The row holds a factory and not a widget, because the table is built once and knows neither the
// form nor the bar; both are passed in when the bars are built.
TQelDesignCommand control(P place, QWidget* (*make)(Form&, QToolBar*))
{
    TQelDesignCommand c{place};
    c.Control = make;
    return c;
}

// Rows appear on screen in the order given here. A submenu's row must come before the rows placed
// in it: the file menu's row registers P::FileMenu, and only then can "NewTableCmd" find its host.
std::vector<TQelDesignCommand> makeTable()
{
    using namespace qeldesign;
    // Short names for the two options that many rows repeat: "ck" for buttons that stay pressed,
    // "key" for shortcuts bound to the work surface.
    constexpr quint8 ck = coCheckable, key = coSurfaceKey;
    // Rows with a null action, the HAlignBtn, VAlignBtn and SplitPartsCmd ones, are fetched by
    // object name after the build, so their names and end digits must stay as the lookups in
    // CreateMenusAndBars spell them.
    return {
        // ---- The menu bar
        menu(P::MenuBar, u"文件(&F)"_s, P::FileMenu, &Form::FileMenu),
        item(P::FileMenu, u"NewTableCmd"_s, u"新建表格(&N)"_s, &Form::NewTableCmd, newTable, u"Ctrl+N"_s),
        item(P::FileMenu, u"OpenCmd"_s, u"打开(&O)"_s, &Form::OpenCmd, openTemplate, u"Ctrl+O"_s),
        item(P::FileMenu, u"CloseCmd"_s, u"关闭(&C)"_s, &Form::CloseCmd, closeDocument),
        item(P::FileMenu, u"SaveCmd"_s, u"保存(&S)"_s, &Form::SaveCmd, saveDocument, u"Ctrl+S"_s, 0, modified),
        item(P::FileMenu, u"ExportStyleCmd"_s, u"样式导出"_s, &Form::ExportStyleCmd, exportTemplate),
        separator(P::FileMenu),
        item(P::FileMenu, u"PageSetupCmd"_s, u"页面属性(&E)"_s, &Form::PageSetupCmd, pageSetup, {}, 0, onReportPage),
        item(P::FileMenu, u"HeaderFooterCmd"_s, u"页眉页脚"_s, &Form::HeaderFooterCmd, headerFooter, {}, 0,
             onReportPage),
        item(P::FileMenu, u"StylesCmd"_s, u"报表样式"_s, &Form::StylesCmd, reportStyles, {}, 0, onReportPage),
        separator(P::FileMenu),
        item(P::FileMenu, u"PreviewCmd"_s, u"打印预览"_s, &Form::PreviewCmd, preview, {}, 0, onDocument),
        item(P::FileMenu, u"PrintCmd"_s, u"打印"_s, &Form::PrintCmd, print, u"Ctrl+P"_s, 0, onDocument),
        item(P::FileMenu, u"PrintDesignCmd"_s, u"打印当前设计格式"_s, &Form::PrintDesignCmd, printDesign, {}, 0,
             onDocument),
        separator(P::FileMenu),
        item(P::FileMenu, u"ExitCmd"_s, u"退出(&X)"_s, &Form::ExitCmd, [](Form& f) { f.close(); }, u"Alt+F4"_s),

        menu(P::MenuBar, u"编辑(&E)"_s, P::EditMenu, &Form::EditMenu),
        item(P::EditMenu, u"UndoCmd"_s, u"撤消&U"_s, &Form::UndoCmd, [](Form& f) { applyStep(f, f.UndoBuffer); }, {}, 0, canUndo),
        item(P::EditMenu, u"RedoCmd"_s, u"重复&R"_s, &Form::RedoCmd, [](Form& f) { applyStep(f, f.RedoBuffer); }, {}, 0, canRedo),
        separator(P::EditMenu),
        item(P::EditMenu, u"CopyMenuCmd"_s, u"复制"_s, &Form::CopyMenuCmd, [](Form& f) { f.CopyBtn->trigger(); }),
        item(P::EditMenu, u"CutMenuCmd"_s, u"剪切"_s, &Form::CutMenuCmd, [](Form& f) { f.CutBtn->trigger(); }),
        item(P::EditMenu, u"PasteMenuCmd"_s, u"粘贴"_s, &Form::PasteMenuCmd, [](Form& f) { f.PasteCmd->trigger(); }),
        item(P::EditMenu, u"ClearMenuCmd"_s, u"清除内容"_s, &Form::ClearMenuCmd, clearText),
        separator(P::EditMenu),
        item(P::EditMenu, u"AddPageMenuCmd"_s, u"添加页面"_s, &Form::AddPageMenuCmd, newPage, {}, 0, onDocument),
        item(P::EditMenu, u"AddDialogMenuCmd"_s, u"添加对话框"_s, &Form::AddDialogMenuCmd, newDialogPage, {}, 0,
             onDocument),
        item(P::EditMenu, u"DeletePageMenuCmd"_s, u"删除当前页面"_s, &Form::DeletePageMenuCmd, deleteCurrentPage, {},
             0, onDocument),
        separator(P::EditMenu),
        item(P::EditMenu, u"AlignLeftMenuCmd"_s, u"左面对齐"_s, &Form::AlignLeftMenuCmd, alignLeft),
        item(P::EditMenu, u"AlignRightMenuCmd"_s, u"右面对齐"_s, &Form::AlignRightMenuCmd, alignRight),

        menu(P::MenuBar, u"表格(&M)"_s, P::TableMenu, &Form::TableMenu),
        item(P::TableMenu, u"CopyLinesBeforeCmd"_s, u"向上套用所选行格式"_s, &Form::CopyLinesBeforeCmd,
             [](Form& f) { copyLines(f, true); }),
        item(P::TableMenu, u"CopyLinesAfterCmd"_s, u"向下套用所选行格式"_s, &Form::CopyLinesAfterCmd, [](Form& f) { copyLines(f, false); }),
        item(P::TableMenu, u"CopyRangeBeforeCmd"_s, u"向前套用所选区域格式"_s, &Form::CopyRangeBeforeCmd,
             [](Form& f) { copyRange(f, true); }),
        item(P::TableMenu, u"CopyRangeAfterCmd"_s, u"向后套用所选区域格式"_s, &Form::CopyRangeAfterCmd,
             [](Form& f) { copyRange(f, false); }),
        separator(P::TableMenu),
        item(P::TableMenu, u"MergeCmd"_s, u"合并单元格(&C)"_s, &Form::MergeCmd, merge),
        item(P::TableMenu, u"UnmergeCmd"_s, u"纵向拆分单元格"_s, &Form::UnmergeCmd, unmerge),
        item(P::TableMenu, u"AutoSplitCmd"_s, u"横向拆分单元格"_s, &Form::AutoSplitCmd, autoSplit),
        item(P::TableMenu, u"CellPropsCmd"_s, u"单元格属性.."_s, &Form::CellPropsCmd, cellProperties, u"Ctrl+B"_s),
        separator(P::TableMenu),
        item(P::TableMenu, u"InsertFieldCmd"_s, u"插入数据字段"_s, &Form::InsertFieldCmd, insertField, u"Ctrl+U"_s),
        item(P::TableMenu, u"InsertVariableCmd"_s, u"插入变量..."_s, &Form::InsertVariableCmd, insertVariable),
        item(P::TableMenu, u"InsertFunctionCmd"_s, u"插入函数..."_s, &Form::InsertFunctionCmd, insertFunction),
        item(P::TableMenu, u"InsertExpressionCmd"_s, u"插入表达式..."_s, &Form::InsertExpressionCmd,
             insertExpression),
        item(P::TableMenu, u"InsertPictureCmd"_s, u"插入图像..."_s, &Form::InsertPictureCmd, insertPicture),
        item(P::TableMenu, u"InsertChartCmd"_s, u"插入图表..."_s, &Form::InsertChartCmd, insertChart),
        item(P::TableMenu, u"BackgroundCmd"_s, u"插入背景图片..."_s, &Form::BackgroundCmd, [](Form& f) { QelEditBackground(f); }),

        menu(P::MenuBar, u"工具"_s, P::ToolMenu, &Form::ToolMenu, coHidden),
        // Hidden: F1 still works.
        menu(P::MenuBar, u"帮助(&H)"_s, P::HelpMenu, &Form::HelpMenu, coHidden),
        item(P::HelpMenu, u"HelpCmd"_s, u"帮助主题"_s, &Form::HelpCmd, help, u"F1"_s, coWindowKey),

        // ---- Tool bar "编辑"
        button(P::EditBar, u"OpenBtn"_s, u"打开"_s, u"打开报表文件"_s, u"open"_s, &Form::OpenBtn, openTemplate),
        button(P::EditBar, u"SaveBtn"_s, u"保存"_s, u"保存"_s, u"save"_s, &Form::SaveBtn, saveWithPrompt, 0, modified),
        button(P::EditBar, u"PreviewBtn"_s, u"预览"_s, u"预览报表"_s, u"preview"_s, &Form::PreviewBtn, preview, 0,
               onDocument),
        button(P::EditBar, u"PrintBtn"_s, u"打印"_s, u"打印"_s, u"print"_s, &Form::PrintBtn, print, 0, onDocument),
        separator(P::EditBar),
        button(P::EditBar, u"ClearBtn"_s, u"清除"_s, u"清除内容"_s, u"clear"_s, &Form::ClearBtn, clearCells),
        button(P::EditBar, u"CutBtn"_s, u"剪切"_s, u"剪切"_s, u"cut"_s, &Form::CutBtn, cut),
        button(P::EditBar, u"CopyBtn"_s, u"复制"_s, u"复制"_s, u"copy"_s, &Form::CopyBtn, copy),
        button(P::EditBar, u"PasteCmd"_s, u"粘贴"_s, u"粘贴"_s, u"paste"_s, &Form::PasteCmd, paste,
               coDisabled),
        button(P::EditBar, u"UndoBtn"_s, u"撤消"_s, u"撤消&U"_s, u"undo"_s, &Form::UndoBtn, [](Form& f) { applyStep(f, f.UndoBuffer); }, 0, canUndo),
        button(P::EditBar, u"RedoBtn"_s, u"重复"_s, u"重复&R"_s, u"redo"_s, &Form::RedoBtn, [](Form& f) { applyStep(f, f.RedoBuffer); }, 0, canRedo),
        separator(P::EditBar),
        button(P::EditBar, u"StylesBtn"_s, u"样式"_s, u"报表样式"_s, u"styles"_s, &Form::StylesBtn, reportStyles),
        button(P::EditBar, u"CellStylesBtn"_s, u"单元格"_s, u"单元格样式"_s, u"cellstyles"_s, &Form::CellStylesBtn,
               cellProperties),
        control(P::EditBar, zoomBox),
        separator(P::EditBar),
        button(P::EditBar, u"NoBordersBtn"_s, u"无框"_s, u"无边框"_s, u"noborders"_s, &Form::NoBordersBtn,
               [](Form& f) { borders(f, 0); }),
        button(P::EditBar, u"AllBordersBtn"_s, u"全框"_s, u"所有边框"_s, u"allborders"_s, &Form::AllBordersBtn,
               [](Form& f) { borders(f, 1); }),
        button(P::EditBar, u"FrameBordersBtn"_s, u"外框"_s, u"外边框"_s, u"frameborders"_s, &Form::FrameBordersBtn,
               [](Form& f) { borders(f, 2); }),
        button(P::EditBar, u"InsideBordersBtn"_s, u"内框"_s, u"内边框"_s, u"insideborders"_s, &Form::InsideBordersBtn,
               [](Form& f) { borders(f, 3); }),
        button(P::EditBar, u"LeftBorderBtn"_s, u"左"_s, u"左边框"_s, u"leftborder"_s, &Form::LeftBorderBtn,
               [](Form& f) { border(f, f.LeftBorderBtn, TQelReportCtrl::bfLeft); }, ck),
        button(P::EditBar, u"TopBorderBtn"_s, u"上"_s, u"上边框"_s, u"topborder"_s, &Form::TopBorderBtn,
               [](Form& f) { border(f, f.TopBorderBtn, TQelReportCtrl::bfTop); }, ck),
        button(P::EditBar, u"BottomBorderBtn"_s, u"下"_s, u"下边框"_s, u"bottomborder"_s, &Form::BottomBorderBtn,
               [](Form& f) { border(f, f.BottomBorderBtn, TQelReportCtrl::bfBottom); }, ck),
        button(P::EditBar, u"InnerVBorderBtn"_s, u"竖"_s, u"内部竖线"_s, u"innervborder"_s, &Form::InnerVBorderBtn,
               [](Form& f) { border(f, f.InnerVBorderBtn, TQelReportCtrl::bfInnerV); }, ck),
        button(P::EditBar, u"InnerHBorderBtn"_s, u"横"_s, u"内部横线"_s, u"innerhborder"_s, &Form::InnerHBorderBtn,
               [](Form& f) { border(f, f.InnerHBorderBtn, TQelReportCtrl::bfInnerH); }, ck),
        button(P::EditBar, u"RightBorderBtn"_s, u"右"_s, u"右边框"_s, u"rightborder"_s, &Form::RightBorderBtn,
               [](Form& f) { border(f, f.RightBorderBtn, TQelReportCtrl::bfRight); }, ck),
        separator(P::EditBar),
        button(P::EditBar, u"CloseBtn"_s, u"退出"_s, u"退出"_s, u"exit"_s, &Form::CloseBtn, [](Form& f) { f.close(); }),

        // ---- Tool bar "格式"
        control(P::FormatBar, fontNameBox),
        control(P::FormatBar, fontSizeBox),
        button(P::FormatBar, u"BoldBtn"_s, u"B"_s, u"加粗"_s, u"bold"_s, &Form::BoldBtn, bold, ck),
        button(P::FormatBar, u"ItalicBtn"_s, u"I"_s, u"斜体"_s, u"italic"_s, &Form::ItalicBtn, italic, ck),
        button(P::FormatBar, u"UnderlineBtn"_s, u"U"_s, u"下划线"_s, u"underline"_s, &Form::UnderlineBtn, underline,
               ck),
        separator(P::FormatBar),
        button(P::FormatBar, u"HAlignBtn0"_s, u"左"_s, u"左对齐"_s, u"halign0"_s, nullptr,
               [](Form& f) { hAlign(f, 0); }, ck),
        button(P::FormatBar, u"HAlignBtn1"_s, u"中"_s, u"水平居中"_s, u"halign1"_s, nullptr,
               [](Form& f) { hAlign(f, 1); }, ck),
        button(P::FormatBar, u"HAlignBtn2"_s, u"右"_s, u"右对齐"_s, u"halign2"_s, nullptr,
               [](Form& f) { hAlign(f, 2); }, ck),
        button(P::FormatBar, u"VAlignBtn0"_s, u"上"_s, u"居上"_s, u"valign0"_s, nullptr,
               [](Form& f) { vAlign(f, 0); }, ck),
        button(P::FormatBar, u"VAlignBtn1"_s, u"中"_s, u"垂直居中"_s, u"valign1"_s, nullptr,
               [](Form& f) { vAlign(f, 1); }, ck),
        button(P::FormatBar, u"VAlignBtn2"_s, u"下"_s, u"居下"_s, u"valign2"_s, nullptr,
               [](Form& f) { vAlign(f, 2); }, ck),
        separator(P::FormatBar),
        button(P::FormatBar, u"AlignLeftBtn"_s, u"左齐"_s, u"左对齐单元格"_s, u"alignleftcells"_s, &Form::AlignLeftBtn,
               alignLeft),
        button(P::FormatBar, u"AlignRightBtn"_s, u"右齐"_s, u"右对齐单元格"_s, u"alignrightcells"_s,
               &Form::AlignRightBtn, alignRight),
        button(P::FormatBar, u"MergeBtn"_s, u"合并"_s, u"合并单元格"_s, u"merge"_s, &Form::MergeBtn, merge),
        button(P::FormatBar, u"UnmergeBtn"_s, u"纵分"_s, u"纵向分割"_s, u"unmerge"_s, &Form::UnmergeBtn, unmerge),
        control(P::FormatBar, splitButton),
        separator(P::FormatBar),
        control(P::FormatBar, fontColorButton),
        control(P::FormatBar, fillColorButton),
        button(P::FormatBar, u"AutoFontBtn"_s, u"自"_s, u"自动调整字体大小"_s, u"autofont"_s, &Form::AutoFontBtn,
               autoFont, ck),

        // ---- Tool bar "单元格文本"
        control(P::TextBar, cellPosLabel),
        button(P::TextBar, u"TextFieldBtn"_s, u"字段"_s, u"插入数据字段"_s, u"field"_s, &Form::TextFieldBtn,
               insertField),
        button(P::TextBar, u"TextFunctionBtn"_s, u"函数"_s, u"插入函数"_s, u"function"_s, &Form::TextFunctionBtn,
               insertFunction),
        // The formula box's label keeps its caption beside the picture.
        button(P::TextBar, u"TextExpressionBtn"_s, u"计算公式="_s, u"单击插入表达式"_s, u"expression"_s,
               &Form::TextExpressionBtn, insertExpression, coTextBeside),
        control(P::TextBar, cellTextBox),

        // ---- The split menu, under "横向分割"
        item(P::SplitMenu, u"AutoSplitMenuCmd"_s, u"自动分割"_s, &Form::AutoSplitMenuCmd, autoSplit),
        item(P::SplitMenu, u"SplitPartsCmd2"_s, u"一分为二"_s, nullptr, [](Form& f) { splitIn(f, 2); }),
        item(P::SplitMenu, u"SplitPartsCmd3"_s, u"一分为三"_s, nullptr, [](Form& f) { splitIn(f, 3); }),
        item(P::SplitMenu, u"SplitPartsCmd4"_s, u"一分为四"_s, nullptr, [](Form& f) { splitIn(f, 4); }),
        item(P::SplitMenu, u"SplitPartsCmd5"_s, u"一分为五"_s, nullptr, [](Form& f) { splitIn(f, 5); }),
        item(P::SplitMenu, u"CustomSplitCmd"_s, u"自定义分割..."_s, &Form::CustomSplitCmd, customSplit),

        // ---- The grid popup
        item(P::GridPopup, u"GridCopyCmd"_s, u"复制"_s, &Form::GridCopyCmd, [](Form& f) { f.WorkSpace->CopySelection(); }),
        item(P::GridPopup, u"GridCutCmd"_s, u"剪切"_s, &Form::GridCutCmd, [](Form& f) { f.WorkSpace->CutSelection(); }),
        item(P::GridPopup, u"GridPasteCmd"_s, u"粘贴"_s, &Form::GridPasteCmd, gridPaste),
        separator(P::GridPopup),
        item(P::GridPopup, u"GridSplit2Cmd"_s, u"一分为二"_s, &Form::GridSplit2Cmd, [](Form& f) { splitIn(f, 2); }),
        item(P::GridPopup, u"GridAddLineCmd"_s, u"添加行"_s, &Form::GridAddLineCmd, addLine),
        item(P::GridPopup, u"GridInsertLineCmd"_s, u"插入行"_s, &Form::GridInsertLineCmd, insertLine),
        item(P::GridPopup, u"GridDeleteLinesCmd"_s, u"删除行"_s, &Form::GridDeleteLinesCmd, deleteLines),
        item(P::GridPopup, u"GridLineHeightCmd"_s, u"行高度"_s, &Form::GridLineHeightCmd, [](Form& f) { setSize(f, true); }),
        separator(P::GridPopup),
        item(P::GridPopup, u"GridMergeCmd"_s, u"合并单元格"_s, &Form::GridMergeCmd, [](Form& f) { f.MergeCmd->trigger(); }),
        item(P::GridPopup, u"GridUnmergeCmd"_s, u"纵向拆分单元格"_s, &Form::GridUnmergeCmd,
             [](Form& f) { f.UnmergeCmd->trigger(); }),
        item(P::GridPopup, u"GridSplitCmd"_s, u"横向拆分单元格"_s, &Form::GridSplitCmd, customSplit),
        menu(P::GridPopup, u"单元格"_s, P::GridCellsMenu, nullptr),
        item(P::GridCellsMenu, u"GridInsertCellCmd"_s, u"插入单元格"_s, &Form::GridInsertCellCmd, insertCell),
        item(P::GridCellsMenu, u"GridAddCellCmd"_s, u"添加单元格"_s, &Form::GridAddCellCmd, addCell),
        item(P::GridCellsMenu, u"GridDeleteCellsCmd"_s, u"删除单元格"_s, &Form::GridDeleteCellsCmd, deleteCells),
        item(P::GridCellsMenu, u"GridCellWidthCmd"_s, u"宽度..."_s, &Form::GridCellWidthCmd, [](Form& f) { setSize(f, false); }),
        separator(P::GridPopup),
        item(P::GridPopup, u"GridFieldCmd"_s, u"插入数据字段..."_s, &Form::GridFieldCmd,
             [](Form& f) { f.InsertFieldCmd->trigger(); }),
        item(P::GridPopup, u"GridVariableCmd"_s, u"插入变量..."_s, &Form::GridVariableCmd,
             [](Form& f) { f.InsertVariableCmd->trigger(); }),
        item(P::GridPopup, u"GridExpressionCmd"_s, u"插入公式..."_s, &Form::GridExpressionCmd,
             [](Form& f) { f.InsertExpressionCmd->trigger(); }),
        item(P::GridPopup, u"GridCellPropsCmd"_s, u"单元格属性"_s, &Form::GridCellPropsCmd,
             [](Form& f) { f.CellPropsCmd->trigger(); }),

        // ---- The tabs' popup, opened by a right click on the tabs
        item(P::PagesPopup, u"NewPageCmd"_s, u"新增一页"_s, &Form::NewPageCmd, newPage),
        item(P::PagesPopup, u"NewDialogCmd"_s, u"新增对话框"_s, &Form::NewDialogCmd, newDialogPage),
        item(P::PagesPopup, u"DeletePageCmd"_s, u"删除当前页"_s, &Form::DeletePageCmd, deleteCurrentPage),
        item(P::PagesPopup, u"RenamePageCmd"_s, u"重命名..."_s, &Form::RenamePageCmd, renamePage),

        // ---- The free objects' popup; like its keys, these act while the
        // surface has the focus.
        item(P::ObjectPopup, u"ObjFrontCmd"_s, u"移到最前面"_s, &Form::ObjFrontCmd, [](Form& f) { f.BringToFront(); }, u"Ctrl+F"_s, key),
        separator(P::ObjectPopup),
        item(P::ObjectPopup, u"ObjCutCmd"_s, u"剪切"_s, &Form::ObjCutCmd, cutObjects, u"Ctrl+X"_s, key),
        item(P::ObjectPopup, u"ObjCopyCmd"_s, u"复制"_s, &Form::ObjCopyCmd, copyObjects, u"Ctrl+C"_s, key),
        item(P::ObjectPopup, u"ObjPasteCmd"_s, u"粘贴"_s, &Form::ObjPasteCmd, [](Form& f) { f.PasteObjects(); }, u"Ctrl+V"_s, key),
        item(P::ObjectPopup, u"ObjDeleteCmd"_s, u"删除"_s, &Form::ObjDeleteCmd, [](Form& f) { f.DeleteObjects(); }, u"Del"_s, key),
        item(P::ObjectPopup, u"ObjSelectAllCmd"_s, u"选中全部"_s, &Form::ObjSelectAllCmd, [](Form& f) { f.SelectAllObjects(); },
             u"Ctrl+A"_s, key),
        separator(P::ObjectPopup),
        item(P::ObjectPopup, u"ObjEditCmd"_s, u"编辑..."_s, &Form::ObjEditCmd, [](Form& f) { f.EditSelected(); }),
    };
}

} // namespace

// One table for the program, shared by the builder and UpdateCommands. It holds pointers to
// members and no widgets, so it is not tied to one form.
const std::vector<TQelDesignCommand>& QelDesignCommands()
{
    // Built on the first call and constant from then on, so the returned reference stays valid
    // while the program runs.
    static const std::vector<TQelDesignCommand> table = makeTable();
    return table;
}

// Makes the hosts first, then walks the table once to fill them, then collects the actions kept by
// index and sets the button styles, and last sets the enabled states. Frame, EditBar, WorkSpace
// and TabPages are used but not made here, so they must exist before the call.
void TQelDesignForm::CreateMenusAndBars()
{
    MainMenu = new QMenuBar(Frame);
    MainMenu->setObjectName(u"MainMenu"_s);
    Frame->setMenuBar(MainMenu);
    // The bars "格式" and "单元格文本" each in a row of their own.
    Frame->addToolBarBreak(Qt::TopToolBarArea);
    FormatBar = new TQelToolBar(u"格式"_s, Frame);
    FormatBar->setObjectName(u"FormatBar"_s);
    Frame->addToolBar(Qt::TopToolBarArea, FormatBar);
    Frame->addToolBarBreak(Qt::TopToolBarArea);
    TextBar = new TQelToolBar(u"单元格文本"_s, Frame);
    TextBar->setObjectName(u"TextBar"_s);
    Frame->addToolBar(Qt::TopToolBarArea, TextBar);
    // No place of the table maps to this bar, so no row can land on it; it is made, docked and
    // hidden at once.
    HiddenBar = new TQelToolBar(QString(), Frame);
    HiddenBar->setObjectName(u"HiddenBar"_s);
    Frame->addToolBar(Qt::TopToolBarArea, HiddenBar);
    HiddenBar->hide();
    // Parented to the form, so the popups go away with it; the object name lets them be found by
    // name.
    const auto popup = [this](const QString& name) {
        auto* m = new QMenu(this);
        m->setObjectName(name);
        return m;
    };
    GridPopup = popup(u"GridPopup"_s);
    SplitMenu = popup(u"SplitMenu"_s);
    PagesPopup = popup(u"PagesPopup"_s);
    // This is the host of the P::ObjectPopup rows, although its name does not say so.
    Popup1 = popup(u"Popup1"_s);

    // Where each place puts its rows. It starts with the eight fixed hosts; the submenus add
    // themselves as the loop reaches their rows.
    std::map<TQelCommandPlace, QWidget*> places = {
        {P::MenuBar, MainMenu}, {P::EditBar, EditBar},       {P::FormatBar, FormatBar},   {P::TextBar, TextBar},
        {P::GridPopup, GridPopup}, {P::SplitMenu, SplitMenu}, {P::PagesPopup, PagesPopup}, {P::ObjectPopup, Popup1}};
    // Turns null when the work space is destroyed. Each action's handler takes a copy and checks
    // it first, so a late trigger during teardown does not run a command on a form without its
    // surface.
    const QPointer<TQelWorkSpace> alive(WorkSpace);
    // Collected now and styled after the loop, because setting a bar's button style later resets
    // the style of the buttons on it.
    QList<QAction*> textBeside;
    // Each row takes exactly one of four ways, tested in this order: separator, control, submenu,
    // action. The first three end in "continue", so the code below them sees only action rows.
    for (const TQelDesignCommand& c : QelDesignCommands()) {
        // at() throws for a place that is not registered yet, so a row standing before its
        // submenu's row shows up as soon as the window is built.
        QWidget* host = places.at(c.Place);
        // One of the two casts succeeds for a popup, submenu or tool bar. For the menu bar both
        // give null, as QMenuBar is neither type, so rows placed directly on P::MenuBar must be
        // submenu rows.
        auto* menu = qobject_cast<QMenu*>(host);
        auto* bar = qobject_cast<QToolBar*>(host);
        if (c.Options & coSeparator) {
            if (menu)
                menu->addSeparator();
            else
                bar->addSeparator();
            continue;
        }
        // Control rows belong on tool bars only, since "bar" is null for menus. The factory gets
        // the bar as parent and addWidget puts the result at the row's position.
        if (c.Control) {
            bar->addWidget(c.Control(*this, bar));
            continue;
        }
        // An unset Opens reads as P::MenuBar, which no row can open, so any other value marks a
        // submenu. The second test is what catches the cells menu of the grid popup, whose member
        // pointer is null.
        if (c.Menu || c.Opens != P::MenuBar) {
            QMenu* sub = menu ? menu->addMenu(c.Caption) : MainMenu->addMenu(c.Caption);
            // This submenu has no member in the form, so its object name is the way to find it.
            if (c.Opens == P::GridCellsMenu) sub->setObjectName(u"GridCellsMenu"_s);
            if (c.Menu) this->*c.Menu = sub;
            // Hides the entry but keeps the menu: the rows below it still get their actions, which
            // is how the help command exists although its menu is not shown.
            sub->menuAction()->setVisible(!(c.Options & coHidden));
            // From here on rows may name this submenu as their place.
            places[c.Opens] = sub;
            continue;
        }
        // A bar's action gets the icon too; a menu's action shows the caption alone.
        QAction* a = menu ? menu->addAction(c.Caption) : bar->addAction(QelDesignIcon(c.Icon), c.Caption);
        // Besides naming the action for others, this is what the findChild calls after the loop
        // search for.
        a->setObjectName(c.Name);
        if (bar) a->setToolTip(c.Hint);
        a->setCheckable(c.Options & coCheckable);
        // Left at the default context, a shortcut works throughout the window that holds the
        // action; the next option narrows this.
        if (!c.Shortcut.isEmpty()) a->setShortcut(QKeySequence(c.Shortcut));
        // Keys such as Del and Ctrl+C must act on objects only while the surface or a child of it
        // has the focus, so that a text box elsewhere keeps them. This context counts from the
        // widgets holding the action, so the action has to be added to the work space too; being
        // in the popup is not enough.
        if (c.Options & coSurfaceKey) {
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            WorkSpace->addAction(a);
        }
        // Qt does not fire the shortcut of an action that sits only in a hidden menu. Adding it to
        // the form as well gives F1 a visible widget to work from.
        if (c.Options & coWindowKey) addAction(a);
        if (c.Options & coTextBeside) textBeside.append(a);
        // For a row without a predicate, such as the paste button: UpdateCommands skips it, so it
        // stays off until other code enables it.
        if (c.Options & coDisabled) a->setEnabled(false);
        // Rows with a null member are reached by object name instead.
        if (c.Action) this->*c.Action = a;
        // Listens to triggered and not toggled, so code that sets a button's check mark to show
        // the state of a cell does not run the command. The function pointer is copied, and "this"
        // as context ends the connection with the form.
        connect(a, &QAction::triggered, this, [this, alive, run = c.Run] {
            if (!alive) return;
            // Qt does not support exceptions that leave a slot, so a report error ends here as a
            // warning and the window goes on. Other exception types are not caught.
            try {
                run(*this);
            } catch (const EQelError& err) {
                MsgWarning(err.message());
            }
        });
    }

    // The buttons kept by index: alignments grouped, Tag 0..2, and the split counts.
    auto* hGroup = new QActionGroup(FormatBar);
    // A group is exclusive by default. With two of them, one horizontal and one vertical alignment
    // can be pressed at the same time.
    auto* vGroup = new QActionGroup(FormatBar);
    for (int i = 0; i < 3; ++i) {
        // The names are built from the index: i = 1 finds "HAlignBtn1" and "VAlignBtn1". The
        // results are used unchecked below, so the table must hold all six rows.
        HAlignBtns[size_t(i)] = FormatBar->findChild<QAction*>(u"HAlignBtn"_s + QString::number(i));
        VAlignBtns[size_t(i)] = FormatBar->findChild<QAction*>(u"VAlignBtn"_s + QString::number(i));
        // The stored number equals the one the row passes to hAlign or vAlign, so an action tells
        // its alignment without a search in the array.
        HAlignBtns[size_t(i)]->setData(i);
        VAlignBtns[size_t(i)]->setData(i);
        hGroup->addAction(HAlignBtns[size_t(i)]);
        vGroup->addAction(VAlignBtns[size_t(i)]);
    }
    // The names carry the number of parts and the array counts from zero, hence the 2: index 0
    // holds "SplitPartsCmd2" and index 3 holds "SplitPartsCmd5".
    for (int i = 0; i < 4; ++i)
        SplitPartsCmds[size_t(i)] = SplitMenu->findChild<QAction*>(u"SplitPartsCmd"_s + QString::number(i + 2));
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QToolBar* bar : {static_cast<QToolBar*>(EditBar), static_cast<QToolBar*>(FormatBar),
                          static_cast<QToolBar*>(TextBar)}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Must follow the loop above, which would undo it. The button is looked up on TextBar only, so
    // coTextBeside has an effect on rows of that bar alone.
    for (QAction* a : std::as_const(textBeside))
        if (auto* b = qobject_cast<QToolButton*>(TextBar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without this policy the signal connected below is not emitted.
    TabPages->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in coordinates of the tabs, while popup() wants screen coordinates.
    connect(TabPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PagesPopup->popup(TabPages->mapToGlobal(pos)); });
    // Gives the new actions their first state; until now all but the coDisabled ones are enabled,
    // whatever their predicates say.
    UpdateCommands();
}

// Asks each row's predicate again and sets its action to match. Nothing here watches the form, so
// it has to be called after a change to what the predicates read, such as the page type or the
// undo flags.
void TQelDesignForm::UpdateCommands()
{
    // Needs CreateMenusAndBars to have run, since that fills the members followed here. A command
    // with both a menu entry and a button has two rows, and each is switched only if its own row
    // names a predicate.
    for (const TQelDesignCommand& c : QelDesignCommands())
        if (c.EnabledWhen && c.Action) (this->*c.Action)->setEnabled(c.EnabledWhen(*this));
}
