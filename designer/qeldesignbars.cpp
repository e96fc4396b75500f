// The designer window's menus, tool bars, cell text bar and popups: the
// controls with their captions, hints and shortcuts. Their commands are
// connected where they are implemented.

#include "designer/qeldesignform.h"

#include "designer/qelicons.h"
#include "designer/qelpickers.h"
#include "designer/qeltoolbars.h"
#include "report/output/qelflat.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QAction* item(QMenu* menu, const QString& caption, const QString& name, const QKeySequence& key = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// A bar button shows its picture; its hint is the tooltip.
QAction* button(QToolBar* bar, const QString& text, const QString& hint, const QString& name, const QString& icon,
                bool checkable = false)
{
    QAction* a = bar->addAction(QelDesignIcon(icon), text);
    a->setToolTip(hint);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

} // namespace

void TQelDesignForm::CreateMenusAndBars()
{
    // ---- Main menu
    MainMenu = new QMenuBar(Frame);
    MainMenu->setObjectName(u"MainMenu"_s);
    Frame->setMenuBar(MainMenu);

    FileMenu = MainMenu->addMenu(u"文件(&F)"_s);
    NewTableCmd = item(FileMenu, u"新建表格(&N)"_s, u"NewTableCmd"_s, QKeySequence(u"Ctrl+N"_s));
    OpenCmd = item(FileMenu, u"打开(&O)"_s, u"OpenCmd"_s, QKeySequence(u"Ctrl+O"_s));
    CloseCmd = item(FileMenu, u"关闭(&C)"_s, u"CloseCmd"_s);
    SaveCmd = item(FileMenu, u"保存(&S)"_s, u"SaveCmd"_s, QKeySequence(u"Ctrl+S"_s));
    ExportStyleCmd = item(FileMenu, u"样式导出"_s, u"ExportStyleCmd"_s);
    FileMenu->addSeparator();
    PageSetupCmd = item(FileMenu, u"页面属性(&E)"_s, u"PageSetupCmd"_s);
    HeaderFooterCmd = item(FileMenu, u"页眉页脚"_s, u"HeaderFooterCmd"_s);
    StylesCmd = item(FileMenu, u"报表样式"_s, u"StylesCmd"_s);
    FileMenu->addSeparator();
    PreviewCmd = item(FileMenu, u"打印预览"_s, u"PreviewCmd"_s);
    PrintCmd = item(FileMenu, u"打印"_s, u"PrintCmd"_s, QKeySequence(u"Ctrl+P"_s));
    PrintDesignCmd = item(FileMenu, u"打印当前设计格式"_s, u"PrintDesignCmd"_s);
    FileMenu->addSeparator();
    ExitCmd = item(FileMenu, u"退出(&X)"_s, u"ExitCmd"_s, QKeySequence(u"Alt+F4"_s));

    EditMenu = MainMenu->addMenu(u"编辑(&E)"_s);
    UndoCmd = item(EditMenu, u"撤消&U"_s, u"UndoCmd"_s);
    RedoCmd = item(EditMenu, u"重复&R"_s, u"RedoCmd"_s);
    UndoCmd->setEnabled(false);
    RedoCmd->setEnabled(false);
    EditMenu->addSeparator();
    CopyMenuCmd = item(EditMenu, u"复制"_s, u"CopyMenuCmd"_s);
    CutMenuCmd = item(EditMenu, u"剪切"_s, u"CutMenuCmd"_s);
    PasteMenuCmd = item(EditMenu, u"粘贴"_s, u"PasteMenuCmd"_s);
    ClearMenuCmd = item(EditMenu, u"清除内容"_s, u"ClearMenuCmd"_s);
    EditMenu->addSeparator();
    AddPageMenuCmd = item(EditMenu, u"添加页面"_s, u"AddPageMenuCmd"_s);
    AddDialogMenuCmd = item(EditMenu, u"添加对话框"_s, u"AddDialogMenuCmd"_s);
    DeletePageMenuCmd = item(EditMenu, u"删除当前页面"_s, u"DeletePageMenuCmd"_s);
    EditMenu->addSeparator();
    AlignLeftMenuCmd = item(EditMenu, u"左面对齐"_s, u"AlignLeftMenuCmd"_s);
    AlignRightMenuCmd = item(EditMenu, u"右面对齐"_s, u"AlignRightMenuCmd"_s);

    TableMenu = MainMenu->addMenu(u"表格(&M)"_s);
    CopyLinesBeforeCmd = item(TableMenu, u"向上套用所选行格式"_s, u"CopyLinesBeforeCmd"_s);
    CopyLinesAfterCmd = item(TableMenu, u"向下套用所选行格式"_s, u"CopyLinesAfterCmd"_s);
    CopyRangeBeforeCmd = item(TableMenu, u"向前套用所选区域格式"_s, u"CopyRangeBeforeCmd"_s);
    CopyRangeAfterCmd = item(TableMenu, u"向后套用所选区域格式"_s, u"CopyRangeAfterCmd"_s);
    TableMenu->addSeparator();
    MergeCmd = item(TableMenu, u"合并单元格(&C)"_s, u"MergeCmd"_s);
    UnmergeCmd = item(TableMenu, u"纵向拆分单元格"_s, u"UnmergeCmd"_s);
    AutoSplitCmd = item(TableMenu, u"横向拆分单元格"_s, u"AutoSplitCmd"_s);
    CellPropsCmd = item(TableMenu, u"单元格属性.."_s, u"CellPropsCmd"_s, QKeySequence(u"Ctrl+B"_s));
    TableMenu->addSeparator();
    InsertFieldCmd = item(TableMenu, u"插入数据字段"_s, u"InsertFieldCmd"_s, QKeySequence(u"Ctrl+U"_s));
    InsertVariableCmd = item(TableMenu, u"插入变量..."_s, u"InsertVariableCmd"_s);
    InsertFunctionCmd = item(TableMenu, u"插入函数..."_s, u"InsertFunctionCmd"_s);
    InsertExpressionCmd = item(TableMenu, u"插入表达式..."_s, u"InsertExpressionCmd"_s);
    InsertPictureCmd = item(TableMenu, u"插入图像..."_s, u"InsertPictureCmd"_s);
    InsertChartCmd = item(TableMenu, u"插入图表..."_s, u"InsertChartCmd"_s);
    BackgroundCmd = item(TableMenu, u"插入背景图片..."_s, u"BackgroundCmd"_s);

    ToolMenu = MainMenu->addMenu(u"工具"_s);
    ToolMenu->menuAction()->setVisible(false);
    HelpMenu = MainMenu->addMenu(u"帮助(&H)"_s);
    HelpCmd = item(HelpMenu, u"帮助主题"_s, u"HelpCmd"_s, QKeySequence(Qt::Key_F1));
    HelpMenu->menuAction()->setVisible(false);
    addAction(HelpCmd); // F1 works with the menu hidden

    // ---- Tool bar "编辑"
    OpenBtn = button(EditBar, u"打开"_s, u"打开报表文件"_s, u"OpenBtn"_s, u"open"_s);
    SaveBtn = button(EditBar, u"保存"_s, u"保存"_s, u"SaveBtn"_s, u"save"_s);
    PreviewBtn = button(EditBar, u"预览"_s, u"预览报表"_s, u"PreviewBtn"_s, u"preview"_s);
    PrintBtn = button(EditBar, u"打印"_s, u"打印"_s, u"PrintBtn"_s, u"print"_s);
    EditBar->addSeparator();
    ClearBtn = button(EditBar, u"清除"_s, u"清除内容"_s, u"ClearBtn"_s, u"clear"_s);
    CutBtn = button(EditBar, u"剪切"_s, u"剪切"_s, u"CutBtn"_s, u"cut"_s);
    CopyBtn = button(EditBar, u"复制"_s, u"复制"_s, u"CopyBtn"_s, u"copy"_s);
    EditBar->addAction(PasteCmd); // made with the bar; moved behind copy
    PasteCmd->setIcon(QelDesignIcon(u"paste"_s));
    PasteCmd->setToolTip(u"粘贴"_s);
    PasteCmd->setEnabled(false);
    UndoBtn = button(EditBar, u"撤消"_s, u"撤消&U"_s, u"UndoBtn"_s, u"undo"_s);
    RedoBtn = button(EditBar, u"重复"_s, u"重复&R"_s, u"RedoBtn"_s, u"redo"_s);
    UndoBtn->setEnabled(false);
    RedoBtn->setEnabled(false);
    EditBar->addSeparator();
    StylesBtn = button(EditBar, u"样式"_s, u"报表样式"_s, u"StylesBtn"_s, u"styles"_s);
    CellStylesBtn = button(EditBar, u"单元格"_s, u"单元格样式"_s, u"CellStylesBtn"_s, u"cellstyles"_s);
    ZoomBox = new QComboBox(EditBar);
    ZoomBox->setObjectName(u"ZoomBox"_s);
    ZoomBox->setToolTip(u"Scale"_s);
    ZoomBox->setEditable(true);
    ZoomBox->addItems({u"200%"_s, u"150%"_s, u"100%"_s, u"75%"_s, u"50%"_s, u"25%"_s});
    ZoomBox->setCurrentIndex(2);
    EditBar->addWidget(ZoomBox);
    EditBar->addSeparator();
    NoBordersBtn = button(EditBar, u"无框"_s, u"无边框"_s, u"NoBordersBtn"_s, u"noborders"_s);
    AllBordersBtn = button(EditBar, u"全框"_s, u"所有边框"_s, u"AllBordersBtn"_s, u"allborders"_s);
    FrameBordersBtn = button(EditBar, u"外框"_s, u"外边框"_s, u"FrameBordersBtn"_s, u"frameborders"_s);
    InsideBordersBtn = button(EditBar, u"内框"_s, u"内边框"_s, u"InsideBordersBtn"_s, u"insideborders"_s);
    LeftBorderBtn = button(EditBar, u"左"_s, u"左边框"_s, u"LeftBorderBtn"_s, u"leftborder"_s, true);
    TopBorderBtn = button(EditBar, u"上"_s, u"上边框"_s, u"TopBorderBtn"_s, u"topborder"_s, true);
    BottomBorderBtn = button(EditBar, u"下"_s, u"下边框"_s, u"BottomBorderBtn"_s, u"bottomborder"_s, true);
    InnerVBorderBtn = button(EditBar, u"竖"_s, u"内部竖线"_s, u"InnerVBorderBtn"_s, u"innervborder"_s, true);
    InnerHBorderBtn = button(EditBar, u"横"_s, u"内部横线"_s, u"InnerHBorderBtn"_s, u"innerhborder"_s, true);
    RightBorderBtn = button(EditBar, u"右"_s, u"右边框"_s, u"RightBorderBtn"_s, u"rightborder"_s, true);
    EditBar->addSeparator();
    CloseBtn = button(EditBar, u"退出"_s, u"退出"_s, u"CloseBtn"_s, u"exit"_s);

    // ---- Tool bar "格式", in a row of its own
    Frame->addToolBarBreak(Qt::TopToolBarArea);
    FormatBar = new TQelToolBar(u"格式"_s, Frame);
    FormatBar->setObjectName(u"FormatBar"_s);
    FontNameBox = new TQelFontBox(FormatBar);
    FontNameBox->setObjectName(u"FontNameBox"_s);
    FontNameBox->setToolTip(u"字体名称"_s);
    FontNameBox->SetTTOnly(true);
    FontNameBox->setMaxVisibleItems(14);
    FontNameBox->setFixedWidth(140);
    FormatBar->addWidget(FontNameBox);
    FontSizeBox = new TQelFontSizeBox(FormatBar);
    FontSizeBox->setObjectName(u"FontSizeBox"_s);
    FontSizeBox->setToolTip(u"字体大小"_s);
    FontSizeBox->setFixedWidth(56);
    FormatBar->addWidget(FontSizeBox);
    BoldBtn = button(FormatBar, u"B"_s, u"加粗"_s, u"BoldBtn"_s, u"bold"_s, true);
    ItalicBtn = button(FormatBar, u"I"_s, u"斜体"_s, u"ItalicBtn"_s, u"italic"_s, true);
    UnderlineBtn = button(FormatBar, u"U"_s, u"下划线"_s, u"UnderlineBtn"_s, u"underline"_s, true);
    FormatBar->addSeparator();
    const QString hAlign[3][2] = {{u"左"_s, u"左对齐"_s}, {u"中"_s, u"水平居中"_s}, {u"右"_s, u"右对齐"_s}};
    const QString vAlign[3][2] = {{u"上"_s, u"居上"_s}, {u"中"_s, u"垂直居中"_s}, {u"下"_s, u"居下"_s}};
    auto* hGroup = new QActionGroup(FormatBar);
    auto* vGroup = new QActionGroup(FormatBar);
    for (int i = 0; i < 3; ++i) {
        HAlignBtns[size_t(i)] = button(FormatBar, hAlign[i][0], hAlign[i][1], u"HAlignBtn"_s + QString::number(i),
                                        u"halign"_s + QString::number(i), true);
        HAlignBtns[size_t(i)]->setData(i);
        hGroup->addAction(HAlignBtns[size_t(i)]);
    }
    for (int i = 0; i < 3; ++i) {
        VAlignBtns[size_t(i)] = button(FormatBar, vAlign[i][0], vAlign[i][1], u"VAlignBtn"_s + QString::number(i),
                                        u"valign"_s + QString::number(i), true);
        VAlignBtns[size_t(i)]->setData(i);
        vGroup->addAction(VAlignBtns[size_t(i)]);
    }
    FormatBar->addSeparator();
    AlignLeftBtn = button(FormatBar, u"左齐"_s, u"左对齐单元格"_s, u"AlignLeftBtn"_s, u"alignleftcells"_s);
    AlignRightBtn = button(FormatBar, u"右齐"_s, u"右对齐单元格"_s, u"AlignRightBtn"_s, u"alignrightcells"_s);
    MergeBtn = button(FormatBar, u"合并"_s, u"合并单元格"_s, u"MergeBtn"_s, u"merge"_s);
    UnmergeBtn = button(FormatBar, u"纵分"_s, u"纵向分割"_s, u"UnmergeBtn"_s, u"unmerge"_s);
    SplitMenu = new QMenu(this);
    SplitMenu->setObjectName(u"SplitMenu"_s);
    SplitBtn = new QToolButton(FormatBar);
    SplitBtn->setObjectName(u"SplitBtn"_s);
    SplitBtn->setText(u"横分"_s);
    SplitBtn->setIcon(QelDesignIcon(u"split"_s));
    SplitBtn->setToolTip(u"横向分割"_s);
    SplitBtn->setAutoRaise(true);
    SplitBtn->setMenu(SplitMenu);
    SplitBtn->setPopupMode(QToolButton::MenuButtonPopup);
    FormatBar->addWidget(SplitBtn);
    FormatBar->addSeparator();
    FontColorBtn = new TQelColorToolButton(FormatBar);
    FontColorBtn->setObjectName(u"FontColorBtn"_s);
    FontColorBtn->setText(u"A"_s);
    FontColorBtn->setIcon(QelDesignIcon(u"fontcolor"_s));
    FontColorBtn->setToolTip(u"字体颜色"_s);
    FontColorBtn->SetColor(clBlack);
    FormatBar->addWidget(FontColorBtn);
    FillColorBtn = new TQelColorToolButton(FormatBar);
    FillColorBtn->setObjectName(u"FillColorBtn"_s);
    FillColorBtn->setText(u"填"_s);
    FillColorBtn->setIcon(QelDesignIcon(u"fillcolor"_s));
    FillColorBtn->setToolTip(u"填充颜色"_s);
    FillColorBtn->SetColor(clWhite);
    FormatBar->addWidget(FillColorBtn);
    AutoFontBtn = button(FormatBar, u"自"_s, u"自动调整字体大小"_s, u"AutoFontBtn"_s, u"autofont"_s, true);
    Frame->addToolBar(Qt::TopToolBarArea, FormatBar);

    // ---- Tool bar "单元格文本"
    Frame->addToolBarBreak(Qt::TopToolBarArea);
    TextBar = new TQelToolBar(u"单元格文本"_s, Frame);
    TextBar->setObjectName(u"TextBar"_s);
    CellPosLabel = new QLabel(TextBar);
    CellPosLabel->setObjectName(u"CellPosLabel"_s);
    CellPosLabel->setMinimumWidth(100);
    TextBar->addWidget(CellPosLabel);
    TextFieldBtn = button(TextBar, u"字段"_s, u"插入数据字段"_s, u"TextFieldBtn"_s, u"field"_s);
    TextFunctionBtn = button(TextBar, u"函数"_s, u"插入函数"_s, u"TextFunctionBtn"_s, u"function"_s);
    TextExpressionBtn = button(TextBar, u"计算公式="_s, u"单击插入表达式"_s, u"TextExpressionBtn"_s, u"expression"_s);
    CellTextBox = new QLineEdit(TextBar);
    CellTextBox->setObjectName(u"CellTextBox"_s);
    CellTextBox->setToolTip(u"按F2快速定位到该编辑框,缺省状态下所有键盘输入都会定位到此编辑框中"_s);
    TextBar->addWidget(CellTextBox);
    Frame->addToolBar(Qt::TopToolBarArea, TextBar);

    for (QToolBar* bar : {static_cast<QToolBar*>(EditBar), static_cast<QToolBar*>(FormatBar),
                          static_cast<QToolBar*>(TextBar)}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The formula box's label keeps its caption beside the picture.
    if (auto* b = qobject_cast<QToolButton*>(TextBar->widgetForAction(TextExpressionBtn)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    HiddenBar = new TQelToolBar(QString(), Frame);
    HiddenBar->setObjectName(u"HiddenBar"_s);
    Frame->addToolBar(Qt::TopToolBarArea, HiddenBar);
    HiddenBar->hide();

    // ---- Popups
    GridPopup = new QMenu(this);
    GridPopup->setObjectName(u"GridPopup"_s);
    PagesPopup = new QMenu(this);
    PagesPopup->setObjectName(u"PagesPopup"_s);
    Popup1 = new QMenu(this);
    Popup1->setObjectName(u"Popup1"_s);
}
