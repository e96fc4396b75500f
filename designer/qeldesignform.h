#pragma once
// "打印设计器": the window in which one report document is edited: the
// pages as tabs, the design surface between its rulers, the object palette,
// the status bar and the object inspector bound to the selection.

#include "designer/qeldesignbase.h"
#include "report/model/qeluibase.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QTabBar;
class QToolButton;
class TQELDesigRuler;
class TQelColorToolButton;
class TQelFontBox;
class TQelEditorForm;
class TQelFontSizeBox;
class TQelInsFieldsForm;
class TQelInspForm;
class TQelPageForm;
class TQelToolBar;
class TQelWorkSpace;
namespace rpt {
class QelPageHost;
}

class TQelDesignForm : public QDialog, public TQelDesignerBase {
    Q_OBJECT
public:
    // Without a clipboard the window keeps one of its own.
    explicit TQelDesignForm(QWidget* parent = nullptr, std::shared_ptr<TQelObjectClipboard> clipboard = {});
    ~TQelDesignForm() override;

    TQelReport* Report = nullptr;
    TQelWorkSpace* WorkSpace;
    TQelInspForm* Inspector;
    std::array<QString, 64> PropValues;
    bool EditingPreparedPage = false;
    int PixelsPerInchX = 96, PixelsPerInchY = 96;
    int DragX = 0, DragY = 0;

    QMainWindow* Frame;
    QStatusBar* SBar;
    std::array<QLabel*, 3> SBarPanels{};
    TQELDesigRuler* HRuler;
    TQELDesigRuler* VRuler;
    QWidget* HRulerPanel;
    QWidget* VRulerPanel;
    QScrollArea* ScrollBox;
    QTabBar* TabPages;
    TQelToolBar* ObjectsBar;
    TQelToolBar* EditBar;
    QButtonGroup* ObjectsGroup;
    QToolButton* SelectBtn;
    QToolButton* TextBtn;
    QToolButton* PictureBtn;
    QAction* PasteCmd; // the edit bar's "粘贴"

    // ---- Menus, tool bars and the cell text bar (made by CreateMenusAndBars
    // from the command table).
    QMenuBar* MainMenu;
    QMenu *FileMenu, *EditMenu, *TableMenu, *ToolMenu, *HelpMenu;
    // 文件(&F)
    QAction *NewTableCmd, *OpenCmd, *CloseCmd, *SaveCmd, *ExportStyleCmd, *PageSetupCmd, *HeaderFooterCmd,
        *StylesCmd, *PreviewCmd, *PrintCmd, *PrintDesignCmd, *ExitCmd;
    // 编辑(&E)
    QAction *UndoCmd, *RedoCmd, *CopyMenuCmd, *CutMenuCmd, *PasteMenuCmd, *ClearMenuCmd, *AddPageMenuCmd,
        *AddDialogMenuCmd, *DeletePageMenuCmd, *AlignLeftMenuCmd, *AlignRightMenuCmd;
    // 表格(&M)
    QAction *CopyLinesBeforeCmd, *CopyLinesAfterCmd, *CopyRangeBeforeCmd, *CopyRangeAfterCmd, *MergeCmd, *UnmergeCmd,
        *AutoSplitCmd, *CellPropsCmd, *InsertFieldCmd, *InsertVariableCmd, *InsertFunctionCmd, *InsertExpressionCmd,
        *InsertPictureCmd, *InsertChartCmd, *BackgroundCmd;
    // 帮助(&H), hidden: F1 still works.
    QAction* HelpCmd;

    // Tool bar "格式".
    TQelToolBar* FormatBar;
    TQelFontBox* FontNameBox;
    TQelFontSizeBox* FontSizeBox;
    QAction *BoldBtn, *ItalicBtn, *UnderlineBtn;        // checkable
    std::array<QAction*, 3> HAlignBtns{}, VAlignBtns{}; // grouped, checkable, Tag 0..2
    QAction *AlignLeftBtn, *AlignRightBtn, *MergeBtn, *UnmergeBtn;
    QToolButton* SplitBtn; // drop-down: SplitMenu
    TQelColorToolButton *FontColorBtn, *FillColorBtn;
    QAction* AutoFontBtn; // checkable

    // Tool bar "编辑" (EditBar).
    QAction *OpenBtn, *SaveBtn, *PreviewBtn, *PrintBtn, *ClearBtn, *CutBtn, *CopyBtn, *UndoBtn, *RedoBtn, *StylesBtn,
        *CellStylesBtn, *CloseBtn;
    QComboBox* ZoomBox;
    QAction *NoBordersBtn, *AllBordersBtn, *FrameBordersBtn, *InsideBordersBtn;
    QAction *LeftBorderBtn, *TopBorderBtn, *BottomBorderBtn, *InnerVBorderBtn, *InnerHBorderBtn,
        *RightBorderBtn; // checkable

    // Tool bar "单元格文本".
    TQelToolBar* TextBar;
    QLabel* CellPosLabel;
    QAction *TextFieldBtn, *TextFunctionBtn, *TextExpressionBtn;
    QLineEdit* CellTextBox;
    TQelToolBar* HiddenBar; // the fourth bar, never shown

    // Popups.
    QMenu* GridPopup;  // RightPopu
    QMenu* SplitMenu;  // under "横向分割"
    QMenu* PagesPopup; // PagesPopu, on the tabs
    QMenu* Popup1;     // free objects

    // ---- TQelDesigner
    void SetReport(TQelReport* report) override;
    void ShowModal() override;
    bool GetModified() override { return m_modified; }
    bool Modified() const { return m_modified; }
    // "保存" (button and menu item) is enabled exactly while modified.
    void SetModified(bool value) override;
    QToolBar* GetObjectsBar() override;
    QAbstractButton* GetSelectButton() override;
    QAbstractButton* GetTextButton() override;
    void ObjectsChanged() override;
    void RepaintObjects() override;
    void SelectObject(const QString& name) override;
    void RefreshStatus() override;

    // ---- Pages
    void ShowPage(int index);
    void ShowPageAndTab(int index);
    void SwitchPage(int index);
    void DeletePage(int index);

    void UpdateTitle();
    void UpdatePasteCommands() override;

    // ---- The inspector binding
    void FillInspector();
    void ApplyProperty(int row);
    void GetObjectNames(QStringList& names);

    // "预览报表": the document previewed modally; the window comes back to
    // the shown page also when the preview fails.
    void PreviewReport();

    // The placement of the inspector and the window, and the inspector's
    // divider and visibility, under the library's settings key.
    void LoadLayout();
    void SaveLayout();
    // A tool window mostly off screen or too small goes back beside the
    // horizontal ruler, 353 x 200.
    void PlaceToolWindow(QWidget* form);

    // The second status panel's text for a mouse position on the surface.
    static QString MousePositionText(int x, int y, int ppiX, int ppiY);

    // ---- Window (qeldesignform.cpp)
    // True shows the data field list, made when absent; false frees it.
    void ShowFieldList(bool show);
    TQelInsFieldsForm* FieldList() const override;
    // Showing the window shows its tool windows after it.
    void setVisible(bool visible) override;
    // [WorkDir] "Dir" of "QelReport.ini", read when the window is made: the
    // template save dialog starts there.
    QString WorkDir;
    // The text and script editor EditMemo uses, one per window.
    TQelEditorForm* ObjectEditor;
    // The window that hosts the surface while a dialog page is shown.
    TQelPageForm* HostForm() const { return m_pageForm; }
    // The host window's keys, set by the key commands; true takes the key.
    std::function<bool(QKeyEvent*)> PageFormKeys;
    // "打印": the document prepared and printed through the print dialog;
    // the window comes back as after the preview.
    void PrintReport();
    void EditMemo(TQelView* view) override;
    // The page script in the text and script editor; true on OK.
    bool EditPageScript(QStringList& lines);
    void StoreDialogBounds() override;
    bool EditPreparedPage(TQelReport& page) override;
    // Makes free objects edit their text in this window's editor, until the
    // window goes.
    void EditMemosHere();

private:
    int execWindow();
    void runOutput(const std::function<void()>& output);
    // The template fitted to the client's data for output (OnFitTemplate),
    // the cells the fitting cannot keep named in a message.
    std::unique_ptr<TQelReport> fittedCopy();
    void showReportPalette(bool show);
    void openHostForm();
    void closeHostForm();
    void placeHostForm();
    QPointer<TQelInsFieldsForm> m_fieldList;
    TQelPageForm* m_pageForm = nullptr;
    // The page this window made the scripts' page; compared only, never
    // reached through: the page may be gone before the window.
    const rpt::QelPageHost* m_contextPage = nullptr;
    // While EditMemosHere holds: the interface put in front of the installed
    // one, and the one it replaced.
    std::unique_ptr<TQelUi> m_memoUi;
    TQelUi* m_uiBeforeMemo = nullptr;
    // Tool windows without a stored placement go beside the window's right
    // edge once it is shown: the inspector, the field list below it.
    void placeNewToolWindows();
    bool m_newInspector = false, m_newFieldList = false;
    // The tool windows LoadLayout found open last time, shown with the
    // window.
    bool m_showInspector = false, m_showFieldList = false;
    void showToolWindows();
    // Raises the shown tool windows over this one.
    void raiseToolWindows();
    // The tool windows as the window left them when it closed.
    std::optional<std::pair<bool, bool>> m_toolsAtClose;

public:

    // ---- Menu commands (the command table)
    // The grid popup's items.
    QAction *GridCopyCmd, *GridCutCmd, *GridPasteCmd, *GridSplit2Cmd, *GridAddLineCmd, *GridInsertLineCmd,
        *GridDeleteLinesCmd, *GridLineHeightCmd, *GridMergeCmd, *GridUnmergeCmd, *GridSplitCmd, *GridInsertCellCmd,
        *GridAddCellCmd, *GridDeleteCellsCmd, *GridCellWidthCmd, *GridFieldCmd, *GridVariableCmd,
        *GridExpressionCmd, *GridCellPropsCmd;
    // The split menu: automatic, in 2 to 5 parts, in a chosen count.
    QAction* AutoSplitMenuCmd;
    std::array<QAction*, 4> SplitPartsCmds{};
    QAction* CustomSplitCmd;
    // The tabs' popup.
    QAction *NewPageCmd, *NewDialogCmd, *DeletePageCmd, *RenamePageCmd;
    // The menus and buttons of undo and redo take the buffers' state.
    void UndoStateChanged() override;
    // Every command of the table with a rule is enabled by it.
    void UpdateCommands();
    QList<TQelView*> selectedObjects() const;

    // ---- Tool bar commands and the cell text bar (qeldesigncmds.cpp)
    // The cell whose text the cell text bar last showed (may have left the
    // page: compared, never followed, until found on it).
    TQelReportCell* LastCell = nullptr;
    bool FillingTextBar = false;
    // The text box holds a formula or a field ("=…", "'…." ) not yet written.
    bool CellTextPending = false;
    void UpdateToolBars() override;
    // The last selected cell, or none.
    TQelReportCell* CurrentCell() const;
    // The cell text bar and the format buttons follow the grid's selection.
    void FillTextBar();
    // The text box's text into the current cell.
    void CommitCellText();
    // The inspector and the cell text bar show the current selection again
    // (run after every command); without a current cell the bar is empty.
    void RefreshSelectionViews();
    // After a page snapshot came back: the cells at the places of those
    // selected before are selected again.
    void RestoreCellSelection();

    // ---- Keys and free-object commands (qeldesignkeys.cpp)
    // The window sees every key of its controls first: KeyDown, then the
    // character (KeyPress, and the zoom box's own). True when the event
    // went no further.
    bool PreviewKey(QWidget* receiver, QKeyEvent* e);
    // A key of 0 was swallowed.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    void GridKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // A null character was swallowed.
    void KeyPress(QChar& key);
    void ZoomKeyPress(QChar& key);
    // The dialog-page host window's keys: Ctrl+C, Ctrl+X and Ctrl+V mapped
    // to Insert and Delete, Ctrl+A selecting all, then KeyDown.
    bool PageFormKeyDown(QKeyEvent* e);
    void MoveObjects(int dx, int dy, bool resize);
    // The object that an arrow key from the single selected one reaches
    // (wrapping round to the far side); none when there is nothing.
    TQelView* NearestObject(int key) const;
    void BringToFront();
    void DeleteObjects();
    void SelectAllObjects();
    void PasteObjects();
    void KeyResizeGrid(int key);
    void ApplyToolBarToObjects(QObject* control);
    void EditSelected() override;
    // Popup1's items before the ones the selected objects add.
    void PreparePopup1();
    QAction *ObjFrontCmd, *ObjCutCmd, *ObjCopyCmd, *ObjPasteCmd, *ObjDeleteCmd, *ObjSelectAllCmd, *ObjEditCmd;

protected:
    void reject() override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void ReportReloaded() override;
    void PageReloading() override;

private:
    void CreateMenusAndBars();
    void ConnectBarCommands();
    void ConnectKeyCommands();
    void rebuildPages();
    void layoutScrollBars();
    void scrolled();
    void mouseMoved(int x, int y);
    void mouseDragged(int x, int y);

    bool m_modified = false;
    // Row and cell index of each selected cell while a snapshot reloads.
    QList<QPoint> m_reloadSelection;
};
