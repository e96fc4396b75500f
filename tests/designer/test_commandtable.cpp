// The designer window's command table: every row named once, and the
// menus, bars and popups built from it show what the window has always
// shown, in the same order.
#include "designer/qeldesigncommands.h"
#include "designer/qeldesignform.h"
#include "designer/qeltoolbars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One line per item: where, name, caption, the hint on bars, the shortcut;
// "-" for a separator; a control by its name.
void walk(QStringList& out, const QString& place, const QList<QAction*>& actions, QWidget* host)
{
    // Null for a menu or the menu bar, so the button lookup and the hint column below apply to
    // tool bars only. The fourth field therefore differs by host: a hint in
    // "EditBar|OpenBtn|打开|打开报表文件", a shortcut in "MainMenu>文件(&F)|OpenCmd|打开(&O)|Ctrl+O".
    auto* bar = qobject_cast<QToolBar*>(host);
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << place + u"|-"_s;
            continue;
        }
        QWidget* control = bar ? bar->widgetForAction(a) : nullptr;
        // A control placed on a bar has an action without a name, so the control's own name stands
        // for it, as in "EditBar|ZoomBox". If neither has a name, the code falls through and still
        // writes a line, so the item cannot drop out of the comparison unseen.
        if (a->objectName().isEmpty() && control && !control->objectName().isEmpty()) {
            out << place + u"|"_s + control->objectName();
            continue;
        }
        // The name field is kept even when empty: a submenu's action has none, which gives the two
        // bars in a row in "MainMenu||文件(&F)".
        QStringList line{place, a->objectName(), a->text()};
        if (bar) line << a->toolTip();
        // Left out when empty, so such lines carry no trailing "|". toString() gives the portable
        // form, so "Ctrl+P" does not depend on the language of the machine.
        if (!a->shortcut().isEmpty()) line << a->shortcut().toString();
        out << line.join(u'|');
        // The submenu's items follow its own line, with the title added to the place. An empty
        // submenu leaves just its own line, as 工具 does in the expected text.
        if (a->menu()) walk(out, place + u">"_s + a->menu()->title(), a->menu()->actions(), a->menu());
    }
}

// As the window showed them before its commands became a table.
const char* const shown = R"(
MainMenu||文件(&F)
MainMenu>文件(&F)|NewTableCmd|新建表格(&N)|Ctrl+N
MainMenu>文件(&F)|OpenCmd|打开(&O)|Ctrl+O
MainMenu>文件(&F)|CloseCmd|关闭(&C)
MainMenu>文件(&F)|SaveCmd|保存(&S)|Ctrl+S
MainMenu>文件(&F)|ExportStyleCmd|样式导出
MainMenu>文件(&F)|-
MainMenu>文件(&F)|PageSetupCmd|页面属性(&E)
MainMenu>文件(&F)|HeaderFooterCmd|页眉页脚
MainMenu>文件(&F)|StylesCmd|报表样式
MainMenu>文件(&F)|-
MainMenu>文件(&F)|PreviewCmd|打印预览
MainMenu>文件(&F)|PrintCmd|打印|Ctrl+P
MainMenu>文件(&F)|PrintDesignCmd|打印当前设计格式
MainMenu>文件(&F)|-
MainMenu>文件(&F)|ExitCmd|退出(&X)|Alt+F4
MainMenu||编辑(&E)
MainMenu>编辑(&E)|UndoCmd|撤消&U
MainMenu>编辑(&E)|RedoCmd|重复&R
MainMenu>编辑(&E)|-
MainMenu>编辑(&E)|CopyMenuCmd|复制
MainMenu>编辑(&E)|CutMenuCmd|剪切
MainMenu>编辑(&E)|PasteMenuCmd|粘贴
MainMenu>编辑(&E)|ClearMenuCmd|清除内容
MainMenu>编辑(&E)|-
MainMenu>编辑(&E)|AddPageMenuCmd|添加页面
MainMenu>编辑(&E)|AddDialogMenuCmd|添加对话框
MainMenu>编辑(&E)|DeletePageMenuCmd|删除当前页面
MainMenu>编辑(&E)|-
MainMenu>编辑(&E)|AlignLeftMenuCmd|左面对齐
MainMenu>编辑(&E)|AlignRightMenuCmd|右面对齐
MainMenu||表格(&M)
MainMenu>表格(&M)|CopyLinesBeforeCmd|向上套用所选行格式
MainMenu>表格(&M)|CopyLinesAfterCmd|向下套用所选行格式
MainMenu>表格(&M)|CopyRangeBeforeCmd|向前套用所选区域格式
MainMenu>表格(&M)|CopyRangeAfterCmd|向后套用所选区域格式
MainMenu>表格(&M)|-
MainMenu>表格(&M)|MergeCmd|合并单元格(&C)
MainMenu>表格(&M)|UnmergeCmd|纵向拆分单元格
MainMenu>表格(&M)|AutoSplitCmd|横向拆分单元格
MainMenu>表格(&M)|CellPropsCmd|单元格属性..|Ctrl+B
MainMenu>表格(&M)|-
MainMenu>表格(&M)|InsertFieldCmd|插入数据字段|Ctrl+U
MainMenu>表格(&M)|InsertVariableCmd|插入变量...
MainMenu>表格(&M)|InsertFunctionCmd|插入函数...
MainMenu>表格(&M)|InsertExpressionCmd|插入表达式...
MainMenu>表格(&M)|InsertPictureCmd|插入图像...
MainMenu>表格(&M)|InsertChartCmd|插入图表...
MainMenu>表格(&M)|BackgroundCmd|插入背景图片...
MainMenu||工具
MainMenu||帮助(&H)
MainMenu>帮助(&H)|HelpCmd|帮助主题|F1
EditBar|OpenBtn|打开|打开报表文件
EditBar|SaveBtn|保存|保存
EditBar|PreviewBtn|预览|预览报表
EditBar|PrintBtn|打印|打印
EditBar|-
EditBar|ClearBtn|清除|清除内容
EditBar|CutBtn|剪切|剪切
EditBar|CopyBtn|复制|复制
EditBar|PasteCmd|粘贴|粘贴
EditBar|UndoBtn|撤消|撤消&U
EditBar|RedoBtn|重复|重复&R
EditBar|-
EditBar|StylesBtn|样式|报表样式
EditBar|CellStylesBtn|单元格|单元格样式
EditBar|ZoomBox
EditBar|-
EditBar|NoBordersBtn|无框|无边框
EditBar|AllBordersBtn|全框|所有边框
EditBar|FrameBordersBtn|外框|外边框
EditBar|InsideBordersBtn|内框|内边框
EditBar|LeftBorderBtn|左|左边框
EditBar|TopBorderBtn|上|上边框
EditBar|BottomBorderBtn|下|下边框
EditBar|InnerVBorderBtn|竖|内部竖线
EditBar|InnerHBorderBtn|横|内部横线
EditBar|RightBorderBtn|右|右边框
EditBar|-
EditBar|CloseBtn|退出|退出
FormatBar|FontNameBox
FormatBar|FontSizeBox
FormatBar|BoldBtn|B|加粗
FormatBar|ItalicBtn|I|斜体
FormatBar|UnderlineBtn|U|下划线
FormatBar|-
FormatBar|HAlignBtn0|左|左对齐
FormatBar|HAlignBtn1|中|水平居中
FormatBar|HAlignBtn2|右|右对齐
FormatBar|VAlignBtn0|上|居上
FormatBar|VAlignBtn1|中|垂直居中
FormatBar|VAlignBtn2|下|居下
FormatBar|-
FormatBar|AlignLeftBtn|左齐|左对齐单元格
FormatBar|AlignRightBtn|右齐|右对齐单元格
FormatBar|MergeBtn|合并|合并单元格
FormatBar|UnmergeBtn|纵分|纵向分割
FormatBar|SplitBtn
FormatBar|-
FormatBar|FontColorBtn
FormatBar|FillColorBtn
FormatBar|AutoFontBtn|自|自动调整字体大小
TextBar|CellPosLabel
TextBar|TextFieldBtn|字段|插入数据字段
TextBar|TextFunctionBtn|函数|插入函数
TextBar|TextExpressionBtn|计算公式=|单击插入表达式
TextBar|CellTextBox
GridPopup|GridCopyCmd|复制
GridPopup|GridCutCmd|剪切
GridPopup|GridPasteCmd|粘贴
GridPopup|-
GridPopup|GridSplit2Cmd|一分为二
GridPopup|GridAddLineCmd|添加行
GridPopup|GridInsertLineCmd|插入行
GridPopup|GridDeleteLinesCmd|删除行
GridPopup|GridLineHeightCmd|行高度
GridPopup|-
GridPopup|GridMergeCmd|合并单元格
GridPopup|GridUnmergeCmd|纵向拆分单元格
GridPopup|GridSplitCmd|横向拆分单元格
GridPopup||单元格
GridPopup>单元格|GridInsertCellCmd|插入单元格
GridPopup>单元格|GridAddCellCmd|添加单元格
GridPopup>单元格|GridDeleteCellsCmd|删除单元格
GridPopup>单元格|GridCellWidthCmd|宽度...
GridPopup|-
GridPopup|GridFieldCmd|插入数据字段...
GridPopup|GridVariableCmd|插入变量...
GridPopup|GridExpressionCmd|插入公式...
GridPopup|GridCellPropsCmd|单元格属性
SplitMenu|AutoSplitMenuCmd|自动分割
SplitMenu|SplitPartsCmd2|一分为二
SplitMenu|SplitPartsCmd3|一分为三
SplitMenu|SplitPartsCmd4|一分为四
SplitMenu|SplitPartsCmd5|一分为五
SplitMenu|CustomSplitCmd|自定义分割...
PagesPopup|NewPageCmd|新增一页
PagesPopup|NewDialogCmd|新增对话框
PagesPopup|DeletePageCmd|删除当前页
PagesPopup|RenamePageCmd|重命名...
Popup1|ObjFrontCmd|移到最前面|Ctrl+F
Popup1|-
Popup1|ObjCutCmd|剪切|Ctrl+X
Popup1|ObjCopyCmd|复制|Ctrl+C
Popup1|ObjPasteCmd|粘贴|Ctrl+V
Popup1|ObjDeleteCmd|删除|Del
Popup1|ObjSelectAllCmd|选中全部|Ctrl+A
Popup1|-
Popup1|ObjEditCmd|编辑...
)";

TEST(CommandTable, RowsAreNamedOnceAndBuildTheMenusAndBarsAsBefore)
{
    QSet<QString> names;
    for (const TQelDesignCommand& c : QelDesignCommands()) {
        // Rows without a name are exempt from the checks here and from the lookup at the end;
        // whatever they put in the window is compared only through the walk.
        if (c.Name.isEmpty()) continue;
        EXPECT_FALSE(names.contains(c.Name)) << c.Name.toStdString();
        names.insert(c.Name);
        EXPECT_TRUE(c.Run) << c.Name.toStdString();
    }

    // The test sets no report, so the captions compared are those the window shows without one
    // being given.
    TQelDesignForm form;
    form.resize(1280, 800);
    form.show();
    QStringList built;
    // The walks must run in the order of the blocks in the expected text: main menu, three bars,
    // four popups. A new bar or popup needs its walk and its block at the same position.
    walk(built, u"MainMenu"_s, form.MainMenu->actions(), form.MainMenu);
    // The casts give the list the single element type QToolBar*, whatever class each member is
    // declared with. The place in each line is the bar's object name, so renaming a bar changes
    // all of its lines.
    for (QToolBar* bar : {static_cast<QToolBar*>(form.EditBar), static_cast<QToolBar*>(form.FormatBar),
                          static_cast<QToolBar*>(form.TextBar)})
        walk(built, bar->objectName(), bar->actions(), bar);
    for (QMenu* m : {form.GridPopup, form.SplitMenu, form.PagesPopup, form.Popup1})
        walk(built, m->objectName(), m->actions(), m);
    // The text is UTF-8 and both starts and ends with a line break; skipping empty parts removes
    // the two empty strings those would give.
    const QStringList expected = QString::fromUtf8(shown).split(u'\n', Qt::SkipEmptyParts);
    // Whole lists are compared, so a missing, extra or moved item fails just as a changed caption
    // does.
    EXPECT_EQ(built, expected);

    // Every named row is a command of the window, kept where the row says.
    for (const TQelDesignCommand& c : QelDesignCommands()) {
        if (c.Name.isEmpty()) continue;
        // The search goes through all descendants of the window by object name, which works as a
        // key because the first loop checks that no name occurs twice.
        auto* a = form.findChild<QAction*>(c.Name);
        ASSERT_NE(a, nullptr) << c.Name.toStdString();
        // Action is a pointer to a member of the window and may be null; applying a null one would
        // be undefined, so such rows are checked by name only.
        if (c.Action) {
            EXPECT_EQ(form.*c.Action, a) << c.Name.toStdString();
        }
    }
}

} // namespace
