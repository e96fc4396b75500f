/*
 * Builds and runs the window in which a report's pages are laid out. SetReport binds a report,
 * rebuildPages turns its pages into tabs, and ShowPage with SwitchPage puts the one surface on a
 * page, inside a host form for a dialog page. FillInspector carries the selection to the inspector
 * and ApplyProperty carries edits back. execWindow resets the session, restores the layout and
 * blocks until the window closes, while runOutput lends the report to preview or printing and
 * binds it again afterwards. The evaluation context and the installed interface are global, so the
 * destructor withdraws what it put there.
 */
#include "designer/qeldesignform.h"
#include "report/model/qeluibase.h"

#include "designer/qeldialogs.h"
#include "designer/qeleditoptions.h"
#include "designer/qeleditorform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelicons.h"
#include "designer/qelinspform.h"
#include "designer/qelruler.h"
#include "designer/qelstyleeditors.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/numbers.h"
#include "platform/toolwindow.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/qelsettings.h"
#include "report/common/qelutils.h"
#include "report/expr/reporthost.h"
#include "report/model/qeldraw.h"
#include "report/model/qelobject.h"
#include "report/model/qelprint.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportpreview.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A palette button shows its picture, its caption as the tooltip.
QToolButton* paletteButton(QToolBar* bar, QButtonGroup* group, int tag, const QString& text, const QString& hint,
                           const QIcon& icon)
{
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(26, 26);
    // The tag tells the tools apart: -1 is the arrow, 0 text, 1 picture, and registered class i
    // gets 10 + i, so the fourth class carries 13.
    b->setProperty("Tag", tag);
    bar->addWidget(b);
    group->addButton(b);
    return b;
}

// FloatToStrF general with 4 significant digits.
QString dimensionText(const QVariant& value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Text that is no number passes through unchanged. Numbers are cut to four digits: 12.3456
    // becomes 12.35 and 123456 becomes 1.235E+05.
    if (!ok) return value.toString();
    return QString::number(v, 'g', 4).toUpper();
}

} // namespace

// The order counts: the surface needs the scroll box, SetReport(nullptr) needs the surface and the
// tabs, and the loop over the actions comes last because it reaches only actions that exist by
// then.
TQelDesignForm::TQelDesignForm(QWidget* parent, std::shared_ptr<TQelObjectClipboard> clipboard)
    : QDialog(parent), TQelDesignerBase(std::move(clipboard))
{
    setObjectName(u"TQelDesignForm"_s);
    setWindowTitle(u"打印设计器"_s);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // Positions are converted to millimetres with the ruler's own resolution, so the status text
    // and the ruler marks agree.
    PixelsPerInchX = PixelsPerInchY = TQELDesigRuler::PixelsPerInch;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Frame = new QMainWindow(this);
    Frame->setWindowFlags(Qt::Widget); // a main window always starts as a window of its own
    outer->addWidget(Frame);

    // Status bar.
    SBar = new QStatusBar(Frame);
    SBar->setObjectName(u"SBar"_s);
    const int widths[3] = {120, 180, 180};
    const QString texts[3] = {u"Zelquin软件打印设计器"_s, u"当前位置(mm): 行:200, 列:300"_s, QString()};
    for (int i = 0; i < 3; ++i) {
        SBarPanels[size_t(i)] = new QLabel(texts[i], SBar);
        SBarPanels[size_t(i)]->setMinimumWidth(widths[i]);
        // Only the third panel has a stretch factor, so the page note shown there takes the spare
        // width.
        SBar->addWidget(SBarPanels[size_t(i)], i == 2 ? 1 : 0);
    }
    Frame->setStatusBar(SBar);

    // The design panel: corner, rulers, scroll box, tabs.
    auto* panel = new QWidget(Frame);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* corner = new QLabel(u"mm"_s, panel);
    corner->setAlignment(Qt::AlignCenter);
    corner->setFixedSize(22, 22);
    HRulerPanel = new QWidget(panel);
    HRulerPanel->setFixedHeight(22);
    VRulerPanel = new QWidget(panel);
    VRulerPanel->setFixedWidth(22);
    HRuler = new TQELDesigRuler(HRulerPanel);
    HRuler->setObjectName(u"HRuler"_s);
    VRuler = new TQELDesigRuler(VRulerPanel);
    VRuler->setObjectName(u"VRuler"_s);
    VRuler->SetDirection(rdLeft);
    for (TQELDesigRuler* r : {HRuler, VRuler}) {
        r->SetUnits(ruCenti);
        r->SetScale(10);
        r->SetHairLine(true);
        // The same -1 that eventFilter sets when the pointer leaves the surface; mouseMoved
        // replaces it with a real position.
        r->SetHairLinePos(-1);
        r->move(0, 0);
    }
    ScrollBox = new QScrollArea(panel);
    ScrollBox->setObjectName(u"ScrollBox"_s);
    // Off, so the scroll area leaves the surface at the size it has instead of resizing it along
    // with the viewport.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()}) {
        bar->setSingleStep(8);
        bar->setPageStep(20);
        connect(bar, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    }
    TabPages = new QTabBar(panel);
    TabPages->setObjectName(u"TabPages"_s);
    TabPages->setShape(QTabBar::RoundedSouth);
    TabPages->setDrawBase(false);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(HRulerPanel, 0, 1);
    grid->addWidget(VRulerPanel, 1, 0);
    grid->addWidget(ScrollBox, 1, 1);
    grid->addWidget(TabPages, 2, 0, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    Frame->setCentralWidget(panel);

    // The surface, with this window as its designer.
    WorkSpace = new TQelWorkSpace(ScrollBox);
    WorkSpace->setObjectName(u"WorkSpace"_s);
    WorkSpace->Designer = this;
    WorkSpace->AutoStretch = true;
    WorkSpace->setMouseTracking(true);
    // The filter sees the surface's Leave and Resize events, which drive the hair lines and the
    // ruler lengths.
    WorkSpace->installEventFilter(this);
    ScrollBox->setWidget(WorkSpace);
    // A grid edit is recorded once, before it changes the page.
    WorkSpace->BeforeDocChanged = [this](TQelReportCtrl*, const QString& name) { GridBeforeChange(name); };
    // Opening the in-place editor changes nothing yet: its typing marks the
    // document.
    WorkSpace->AfterDocChanged = [this](TQelReportCtrl*, const QString&) {
        if (!WorkSpace->Editor()) GridAfterChange();
    };
    WorkSpace->OnMouseMove = [this](TQelWorkSpace*, QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        mouseMoved(p.x(), p.y());
    };
    WorkSpace->OnMouseDrag = [this](TQelReportCtrl*, int x, int y) { mouseDragged(x, y); };
    WorkSpace->RepaintWindow = [this] { WorkSpace->update(); };

    // The object palette.
    ObjectsBar = new TQelToolBar(u"控件"_s, Frame);
    ObjectsBar->setObjectName(u"ObjectsBar"_s);
    ObjectsGroup = new QButtonGroup(ObjectsBar);
    // Checking one button releases the others, so checking SelectBtn is enough to leave any insert
    // tool.
    ObjectsGroup->setExclusive(true);
    ObjectsBar->setIconSize(QSize(16, 16));
    SelectBtn = paletteButton(ObjectsBar, ObjectsGroup, -1, u"↖"_s, u"选择"_s, QelDesignIcon(u"select"_s));
    TextBtn = paletteButton(ObjectsBar, ObjectsGroup, 0, u"T"_s, u"普通文本"_s, QelDesignIcon(u"text"_s));
    PictureBtn = paletteButton(ObjectsBar, ObjectsGroup, 1, u"图"_s, u"图像"_s, QelDesignIcon(u"picture"_s));
    const QList<TQelObjectClassEntry>& classes = QelObjectClasses();
    for (int i = 0; i < classes.size(); ++i) {
        const TQelObjectClassEntry& entry = classes.at(i);
        const QString hint = entry.Hint.isEmpty() ? QString::fromLatin1(entry.Class->ClassName()) : entry.Hint;
        paletteButton(ObjectsBar, ObjectsGroup, 10 + i, hint, hint, QelPaletteIcon(entry.ResName));
    }
    SelectBtn->setChecked(true);
    Frame->addToolBar(Qt::LeftToolBarArea, ObjectsBar);

    EditBar = new TQelToolBar(u"编辑"_s, Frame);
    EditBar->setObjectName(u"EditBar"_s);
    Frame->addToolBar(Qt::TopToolBarArea, EditBar);
    CreateMenusAndBars();
    ConnectBarCommands();
    ConnectKeyCommands();

    // The inspector.
    Inspector = new TQelInspForm(this);
    Inspector->ClearProps();
    Inspector->OnPropertyChange = [this](int row) { ApplyProperty(row); };
    Inspector->OnSelectObject = [this](const QString& name) { SelectObject(name); };
    Inspector->OnGetObjectNames = [this](QStringList& names) { GetObjectNames(names); };

    ObjectEditor = new TQelEditorForm(this);
    WorkDir = QelSysWords().WorkDir;
    connect(TabPages, &QTabBar::currentChanged, this, [this](int index) {
        // Skips the -1 an emptied tab bar reports, the page already shown, and an index PageList
        // does not have. Code that changes tabs with signals blocked bypasses this handler, and
        // with it the return to 100 percent zoom.
        if (index < 0 || index == PageIndex || index >= PageList.size()) return;
        ShowPage(index);
        WorkSpace->SetZoom(100);
    });

    SetReport(nullptr);
    SetModified(false);

    // After each command of the menus, bars and popups (connected last, so
    // it runs after the command) the views follow the selection.
    for (QAction* a : findChildren<QAction*>())
        if (!a->menu() && !a->isSeparator())
            connect(a, &QAction::triggered, this, [this] { RefreshSelectionViews(); });
}

// Callbacks are detached before the things they touch go away. SaveLayout reads the geometry of
// the inspector and the field list, so it has to run before the field list is deleted.
TQelDesignForm::~TQelDesignForm()
{
    if (m_pageForm) m_pageForm->OnResize = {};
    SaveLayout();
    delete m_fieldList;
    // Done only while the memo interface is still the installed one; if another has been installed
    // since, replacing it here would throw that one out. Left in place, it would be a global
    // pointer to a destroyed object.
    if (m_memoUi && &QelUi() == m_memoUi.get()) QelReplaceUi(m_uiBeforeMemo);
    // The surface goes first: its last edits must not reach a half-destroyed
    // window.
    WorkSpace->removeEventFilter(this);
    WorkSpace->OnSelectChange = {};
    WorkSpace->BeforeDocChanged = {};
    WorkSpace->AfterDocChanged = {};
    WorkSpace->OnMouseDrag = {};
    // The context outlives the window, so its pointers to this report and page are cleared, but
    // only when they are still the ones set here. m_contextPage is just compared and not followed.
    if (rpt::EvalContext().report == Report) rpt::EvalContext().report = nullptr;
    if (m_contextPage && rpt::EvalContext().page == m_contextPage) rpt::EvalContext().page = nullptr;
    delete WorkSpace;
}

QToolBar* TQelDesignForm::GetObjectsBar()
{
    return ObjectsBar;
}

QAbstractButton* TQelDesignForm::GetSelectButton()
{
    return SelectBtn;
}

QAbstractButton* TQelDesignForm::GetTextButton()
{
    return TextBtn;
}

// ---- Binding and pages

void TQelDesignForm::SetReport(TQelReport* report)
{
    // Without a report the surface's page, asked for after the unbinding, serves as both Report
    // and Page, so the list has one entry and code using them finds a page. This branch does not
    // set the context's report; EditPreparedPage puts that back itself.
    if (!report) {
        WorkSpace->SetReport(nullptr);
        Report = WorkSpace->Page();
        Page = Report;
        PageList.clear();
        PageList.append(Report);
        PageIndex = 0;
        const QSignalBlocker block(TabPages);
        while (TabPages->count() > 0)
            TabPages->removeTab(0);
        return;
    }
    // An empty report is given a table to work on. The file name is held across NewTable and put
    // back, so the report keeps its name whatever NewTable does with it.
    if (report->IsEmpty()) {
        const QString fileName = report->FileName;
        report->NewTable(8, 6);
        report->FileName = fileName;
    }
    Report = report;
    rpt::EvalContext().report = report;
    rebuildPages();
    ShowPageAndTab(0);
}

void TQelDesignForm::rebuildPages()
{
    PageList.clear();
    Report->GetAllPages(PageList);
    // Removing and adding tabs can emit currentChanged; unblocked, that would switch pages while
    // the tabs and PageList disagree.
    const QSignalBlocker block(TabPages);
    while (TabPages->count() > 0)
        TabPages->removeTab(0);
    for (TQelReport* p : std::as_const(PageList))
        TabPages->addTab(p->PageName);
    TabPages->setCurrentIndex(0);
}

// Follows a reload that may have replaced the page objects, so only the index is carried over. It
// is clamped: index 4 with three pages left shows index 2. The report must have at least one page,
// since the upper bound may not be below 0.
void TQelDesignForm::ReportReloaded()
{
    const int index = PageIndex;
    rebuildPages();
    ShowPageAndTab(std::clamp(index, 0, int(PageList.size()) - 1));
}

// Call this before a reload replaces the cells. The selection is remembered as points of cell
// index and row index, not as pointers, and has to be read before ClearSelection empties it.
void TQelDesignForm::PageReloading()
{
    m_reloadSelection.clear();
    // A cell without a line has no row to remember and is left out.
    for (const TQelReportCell* c : std::as_const(WorkSpace->Selection))
        if (c->Line) m_reloadSelection.append(QPoint(c->CellIndex, c->RowIndex()));
    WorkSpace->EndCellEdit();
    WorkSpace->ClearSelection();
    WorkSpace->CopyList.clear();
}

void TQelDesignForm::ShowPage(int index)
{
    if (index < 0 || index >= PageList.size()) return;
    TQelReport* page = PageList.at(index);
    // Hidden while the page and possibly the parent widget change, so no half-switched state is
    // painted.
    WorkSpace->hide();
    WorkSpace->SetReport(page);
    rpt::EvalContext().page = &page->PageHost();
    m_contextPage = rpt::EvalContext().page;
    SwitchPage(index);
    WorkSpace->show();
    // Pages other than the main one work on the main report's data; the main page must not be
    // asked to share with itself.
    if (page != Report) page->ShareDataOf(*Report);
    TQelReport* parent = page->ParentPage();
    SBarPanels[2]->setText(parent && page != Report ? u"当前页从属于:"_s + parent->PageName : u"当前为主页面"_s);
}

void TQelDesignForm::ShowPageAndTab(int index)
{
    ShowPage(index);
    // ShowPage has already done the work, so the tab only follows; the block keeps it from
    // starting a second switch.
    const QSignalBlocker block(TabPages);
    TabPages->setCurrentIndex(index);
}

void TQelDesignForm::SwitchPage(int index)
{
    PageIndex = index;
    Page = PageList.at(index);
    PageType = Page->Type;
    // Set here as well as in ShowPage, because ApplyProperty calls SwitchPage directly.
    rpt::EvalContext().page = &Page->PageHost();
    m_contextPage = rpt::EvalContext().page;
    const bool dialog = PageType == ptDialog;
    // The host form exists just while a dialog page is shown: entering one opens it, going on to
    // another dialog page reuses it, and a report page closes it.
    if (dialog && !m_pageForm)
        openHostForm();
    else if (!dialog && m_pageForm)
        closeHostForm();
    if (m_pageForm) {
        // Off while the form takes the page's bounds. Between move and resize the form still has
        // its old size, and StoreDialogBounds would write that into the new page and mark the
        // document modified.
        m_pageForm->OnResize = {};
        placeHostForm();
        m_pageForm->OnResize = [this] { StoreDialogBounds(); };
        // Written into the page and not just the title bar, so the page name becomes the caption
        // itself.
        if (Page->Caption.isEmpty()) Page->Caption = Page->PageName;
        m_pageForm->setWindowTitle(Page->Caption);
        QPalette pal = m_pageForm->palette();
        pal.setColor(QPalette::Window, QelToQColor(Page->Color));
        m_pageForm->setPalette(pal);
    }
    // Dialog pages hold no datasets here (there are no dialog controls), so
    // leaving one has nothing to collect.
    UpdateCommands();
    TableMenu->menuAction()->setEnabled(!dialog);
    FormatBar->setEnabled(!dialog);
    TextBar->setEnabled(!dialog);

    // The scroll values go to 0 before layoutScrollBars runs, because it adds them to the ruler
    // lengths.
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    UnselectAllObjects(*this);
    UpdatePasteCommands();
    RefreshStatus();
    layoutScrollBars();
    RefreshSelectionViews();
    WorkSpace->update();
}

// Every palette button but the arrow; on a dialog page only the arrow is
// offered.
void TQelDesignForm::showReportPalette(bool show)
{
    // addWidget wraps each button in an action, and a tool bar shows or hides a widget through
    // that action, not through the widget.
    for (QAction* a : ObjectsBar->actions())
        if (ObjectsBar->widgetForAction(a) != SelectBtn) a->setVisible(show);
    // An insert tool that was active would otherwise stay checked though it can no longer be seen.
    if (!show) SelectBtn->setChecked(true);
}

void TQelDesignForm::openHostForm()
{
    showReportPalette(false);
    m_pageForm = new TQelPageForm(this);
    PageForm = m_pageForm;
    placeHostForm();
    // The handler answers a close with false. The form goes when closeHostForm deletes it, after
    // the page shown stops being a dialog.
    m_pageForm->OnClose = [] { return false; };
    // PageFormKeys is looked up at each key press, so it can be set after the form is open; while
    // it is empty the answer is false.
    m_pageForm->OnKeyDown = [this](QKeyEvent* e) { return PageFormKeys && PageFormKeys(e); };
    // takeWidget releases the surface without deleting it. The layout then makes it a child of the
    // form, and since a widget is hidden when its parent changes, it is shown again below.
    ScrollBox->takeWidget();
    auto* layout = new QVBoxLayout(m_pageForm);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WorkSpace);
    QPalette pal = WorkSpace->palette();
    pal.setColor(QPalette::Window, QelToQColor(clBtnFace));
    WorkSpace->setPalette(pal);
    WorkSpace->show();
    m_pageForm->setWindowIcon(windowIcon());
    // If the design window is not visible yet, showToolWindows shows the form later.
    if (isVisible()) plat::showToolWindow(m_pageForm, this);
}

void TQelDesignForm::closeHostForm()
{
    m_pageForm->OnResize = {};
    showReportPalette(true);
    // removeWidget ends only the layout's hold; setWidget makes the surface a child of the scroll
    // area again. Both must precede the delete, because the form destroys its children.
    m_pageForm->layout()->removeWidget(WorkSpace);
    QPalette pal = WorkSpace->palette();
    pal.setColor(QPalette::Window, Qt::white);
    WorkSpace->setPalette(pal);
    ScrollBox->setWidget(WorkSpace);
    WorkSpace->show();
    delete m_pageForm;
    // PageForm and m_pageForm name the same form and have to be cleared together.
    m_pageForm = nullptr;
    PageForm = nullptr;
}

// The dialog's Left and Top are the window's outer position; its width and
// height are those of the surface it shows.
void TQelDesignForm::placeHostForm()
{
    m_pageForm->move(Page->Left, Page->Top);
    m_pageForm->resize(Page->Width, Page->Height);
}

void TQelDesignForm::StoreDialogBounds()
{
    if (!m_pageForm || !Page) return;
    // pos() includes the window frame and size() does not, the same pair placeHostForm sets.
    // Taking the size from frameGeometry() would make the dialog grow by the frame on each store.
    const QRect r(m_pageForm->pos(), m_pageForm->size());
    // Unchanged bounds are no edit, so they must not mark the document modified.
    if (r == QRect(Page->Left, Page->Top, Page->Width, Page->Height)) return;
    Page->Left = r.x();
    Page->Top = r.y();
    Page->Width = r.width();
    Page->Height = r.height();
    SetModified(true);
}

void TQelDesignForm::DeletePage(int index)
{
    // Index 0 is the main report, which cannot be deleted here.
    if (index <= 0 || index >= PageList.size()) return;
    // The main page is shown first, so the surface, Page and the evaluation context have let go of
    // the page before it is deleted.
    ShowPageAndTab(0);
    TQelReport* page = PageList.at(index);
    if (TQelReport* parent = page->ParentPage()) parent->RemovePage(dynamic_cast<TQelPage*>(page));
    delete page;
    // PageList still holds the deleted page's pointer until this call reads the pages again.
    rebuildPages();
    SetModified(true);
}

void TQelDesignForm::UpdateTitle()
{
    const QString name = Report && !Report->FileName.isEmpty() ? Report->FileName : u"无标题"_s;
    setWindowTitle(u"软件打印设计器-["_s + name + u"]"_s);
}

void TQelDesignForm::RepaintObjects()
{
    WorkSpace->update();
}

void TQelDesignForm::SetModified(bool value)
{
    m_modified = value;
    UpdateCommands();
}

void TQelDesignForm::RefreshStatus()
{
    FillInspector();
    // While filling is suspended FillInspector returns at once, and the rows are left alone too;
    // ApplyProperty brings both up to date when it ends.
    if (!InspectorFillSuspended) Inspector->UpdateRows();
    SBar->update();
}

void TQelDesignForm::ObjectsChanged()
{
    WorkSpace->DrawSelectionMarks(1, false);
    WorkSpace->update();
    FillInspector();
    Inspector->UpdateRows();
    SetModified(true);
}

void TQelDesignForm::SelectObject(const QString& name)
{
    if (!Page) return;
    TQelView* found = nullptr;
    // Case is ignored, and the loop does not stop at a match, so the last of several objects with
    // the same name is taken.
    for (TQelView* v : std::as_const(Page->Objects))
        if (v->Name.compare(name, Qt::CaseInsensitive) == 0) found = v;
    if (!found) {
        // "PageN" shows page N.
        if (name.startsWith(u"Page"_s)) {
            bool ok = false;
            // "Page3" gives index 2. This is tried only after no object had the name, so an object
            // called Page3 wins over the page; a name such as "PageX" does nothing.
            const int index = name.mid(4).toInt(&ok) - 1;
            if (ok && index >= 0 && index < PageList.size()) ShowPageAndTab(index);
        }
        return;
    }
    // The old selection is dropped before the flag, the count and the last clicked object are set
    // by hand; the bounds are computed after that, from the new selection.
    UnselectAllObjects(*this);
    found->Selected = true;
    SelectedObjectCount = 1;
    LastClickedObject = found;
    UpdateToolBars();
    RepaintObjects();
    WorkSpace->ComputeSelectionBounds();
    RefreshStatus();
}

// ---- Showing and closing

void TQelDesignForm::ShowModal()
{
    execWindow();
}

int TQelDesignForm::execWindow()
{
    // Each run starts without undo steps and unmodified, so reject asks only about changes made in
    // this session.
    ClearSteps();
    SetModified(false);
    ToolBarsUpdating = true;
    NewObjectFontName = u"宋体"_s;
    NewObjectFontSize = 10;
    UnselectAllObjects(*this);
    WorkSpace->ResetMouseState();
    UpdatePasteCommands();
    SelectBtn->setChecked(true);
    RefreshStatus();
    UpdateTitle();
    // The screen's free area, then maximised.
    if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    LoadLayout();
    EditMemosHere();
    // The tool windows are shown once the window is (setVisible).
    const int result = plat::ui::execModal(this);
    // Recorded before the tool windows are hidden: SaveLayout runs later, in the destructor, and
    // would otherwise store both as closed.
    m_toolsAtClose = std::pair(Inspector->isVisible(), m_fieldList && m_fieldList->isVisible());
    Inspector->hide();
    if (m_fieldList) m_fieldList->hide();
    if (m_pageForm) m_pageForm->hide();
    return result;
}

namespace {

// The installed interface with the memo editor of one design window in
// front: every other service goes to the interface it was put before.
class DesignFormMemoUi : public TQelUi {
public:
    // next refers to the form's own pointer and is not a copy, because this object is built before
    // QelReplaceUi returns the interface it replaces.
    DesignFormMemoUi(TQelDesignForm& form, TQelUi*& next) : m_form(form), m_next(next) { }
    int Services() const override { return next().Services() | MemoEditor; }
    std::unique_ptr<TQelDesigner> NewDesigner() override { return next().NewDesigner(); }
    // An object that is not a TQelView arrives as null, which EditMemo takes to mean the selected
    // object.
    void EditMemo(TQelObject* object) override { m_form.EditMemo(dynamic_cast<TQelView*>(object)); }
    void EditFont(TQelObject* object) override { next().EditFont(object); }
    bool RunDialogPage(TQelReport& page) override { return next().RunDialogPage(page); }
    bool EditPageScript(QStringList& lines) override { return m_form.EditPageScript(lines); }
    std::unique_ptr<QelProgress> NewProgress(TQelReport& report) override { return next().NewProgress(report); }
    void EditChart(TQelChart& cell) override { next().EditChart(cell); }
    void EditPicture(TQELPicture& cell) override { next().EditPicture(cell); }
    void EditSubReport(TQELSubReport& cell) override { next().EditSubReport(cell); }
    bool EditRichText(QTextDocument* doc, TQelPageBase* page) override { return next().EditRichText(doc, page); }
    void PaintHeadFoot(const TQelPgHeadFoot& hf, QPainter& painter, const QRect& textRect) override
    {
        next().PaintHeadFoot(hf, painter, textRect);
    }

private:
    TQelUi& next() const
    {
        // While no interface is recorded, calls go to a plain TQelUi, so forwarding has a target
        // even then.
        static TQelUi none;
        return m_next ? *m_next : none;
    }
    TQelDesignForm& m_form;
    TQelUi*& m_next;
};

} // namespace

void TQelDesignForm::EditMemosHere()
{
    if (!m_memoUi) {
        m_memoUi = std::make_unique<DesignFormMemoUi>(*this, m_uiBeforeMemo);
        m_uiBeforeMemo = QelReplaceUi(m_memoUi.get());
    } else if (&QelUi() != m_memoUi.get()) {
        // Puts the same object back in front without recording what it displaced; m_uiBeforeMemo
        // stays the interface found on the first call.
        QelReplaceUi(m_memoUi.get());
    }
}

void TQelDesignForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    UpdateTitle();
    FillInspector();
    Inspector->UpdateRows();
    // The panels may have changed size since the page was set up unseen, and the vertical ruler's
    // length depends on them.
    layoutScrollBars();
}

void TQelDesignForm::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Shown only now: a modal window has joined the modal session here, and
    // a tool window shown before it would stay blocked by the window that
    // was modal then.
    if (visible && isVisible()) showToolWindows();
}

void TQelDesignForm::showToolWindows()
{
    // Transient for this window, so they take input while it is modal, and
    // kept above it.
    const auto show = [this](QWidget* w) { plat::showToolWindow(w, this); };
    if (m_pageForm) show(m_pageForm);
    // A stored "isVisible" of false keeps the inspector hidden (F11 shows it).
    if (m_showInspector) {
        show(Inspector);
        Inspector->ShowInspector();
    }
    if (m_showFieldList && m_fieldList) {
        show(m_fieldList);
        m_fieldList->activateWindow();
    }
    // The flags LoadLayout set are used once, so showing the window again does not bring back a
    // tool window closed in between.
    m_showInspector = m_showFieldList = false;
    // Left to the event loop, since placeNewToolWindows measures the frame and the rulers, which
    // may not be in place yet.
    if (m_newInspector || m_newFieldList) QTimer::singleShot(0, this, [this] { placeNewToolWindows(); });
    // Above this window once the window manager has placed it (maximised,
    // it is raised over windows shown before it).
    QTimer::singleShot(0, this, [this] { raiseToolWindows(); });
}

void TQelDesignForm::raiseToolWindows()
{
    // Raised from bottom to top: the field list comes last and ends above the inspector.
    for (QWidget* w : {static_cast<QWidget*>(m_pageForm), static_cast<QWidget*>(Inspector),
                       static_cast<QWidget*>(m_fieldList)})
        if (w && w->isVisible()) w->raise();
}

void TQelDesignForm::placeNewToolWindows()
{
    // The window's outer bounds: the screen's free area while maximised
    // (the window system may not have applied it yet).
    const QScreen* s = screen();
    const QRect free = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
    // Cut to the free area, so a window reaching past the screen does not take the tool windows
    // out of view.
    const QRect outer = (isMaximized() ? free : frameGeometry()) & free;
    const QRect inner = geometry(), frame = frameGeometry();
    // Measured from the window's edges, which hold while it takes its size:
    // below the rulers' top, left of the vertical scroll bar, above the
    // status bar.
    const QWidget* view = ScrollBox->viewport();
    // QRect::right() is the last pixel inside, hence the + 1: an area from 0, 1920 wide, has
    // right() 1919 and, with no frame, a clientRight of 1920.
    const int clientRight = outer.right() + 1 - (frame.right() - inner.right());
    const int clientBottom = outer.bottom() + 1 - (frame.bottom() - inner.bottom());
    int top = outer.top() + (inner.top() - frame.top()) + HRulerPanel->mapTo(this, QPoint(0, 0)).y();
    // Subtracts what lies between the view and the window's right edge. In a window 1000 wide
    // whose view ends at 980 that is 20, so a clientRight of 1920 puts the edge at 1900.
    const int right = clientRight - (width() - view->mapTo(this, QPoint(view->width(), 0)).x());
    const int bottom = clientBottom - (height() - SBar->mapTo(this, QPoint(0, 0)).y());
    // The inspector, then the field list under it.
    const auto place = [&](QWidget* w, int minHeight) {
        const QRect in = w->geometry(), out = w->frameGeometry();
        const int above = in.top() - out.top(), extraH = out.height() - in.height();
        const int extraW = out.width() - in.width();
        // The height shrinks to the room above the status bar, but not below minHeight. With
        // bottom 1000 and extraH 30, a height of 400 becomes 270 at top 700; at top 900 only 70
        // would remain, so the inspector gets its 150.
        const int h = std::max(minHeight, std::min(in.height(), bottom - top - extraH));
        // setGeometry takes the inner rectangle, so the frame margins are added to make the outer
        // right edge land on right. top then moves on by the outer height, which puts the next
        // window directly below.
        w->setGeometry(right - extraW + (in.left() - out.left()) - in.width(), top + above, in.width(), h);
        top += h + extraH;
    };
    if (m_newInspector) place(Inspector, 150);
    if (m_newFieldList && m_fieldList) place(m_fieldList, 120);
    m_newInspector = m_newFieldList = false;
}

void TQelDesignForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        raiseToolWindows();
        UpdateTitle();
        // Another window may have filled the shared object clipboard.
        UpdatePasteCommands();
    }
    QDialog::changeEvent(e);
}

// QDialog also comes here for Escape and the close button, so the question about unsaved changes
// covers those ways out.
void TQelDesignForm::reject()
{
    int result = QDialog::Rejected;
    if (GetModified()) {
        const int answer = MsgYesNoCancel(EditingPreparedPage ? u"退出前需保存对预览页面的修改吗?"_s
                                                              : u"退出前保存当前的报表文档吗?"_s);
        // 0 keeps the window open. 1 saves a report, but for a prepared page nothing is saved
        // here: the answer becomes the dialog result, and EditPreparedPage reports it to its
        // caller.
        if (answer == 0) return;
        if (answer == 1 && !EditingPreparedPage) Report->Save();
        result = answer;
        ClearSteps();
    }
    done(result);
}

// ---- Preview

void TQelDesignForm::runOutput(const std::function<void()>& output)
{
    // A local object, so the state comes back even if output throws. Modal and the page index are
    // captured before they can change.
    struct Restore {
        TQelDesignForm* form;
        TQelReport* report;
        bool modal;
        int index;
        ~Restore()
        {
            // The report is bound again because the output may have changed its pages. SetReport
            // shows page 0, so returning to the earlier page has to come after it.
            form->SetReport(report);
            form->ShowPageAndTab(index);
            report->PreviewOptions.Modal = modal;
            form->WorkSpace->PaintLocked = false;
            form->Inspector->Locked = false;
            form->WorkSpace->update();
            form->UpdateToolBars();
            // Puts the memo interface in front again in case the output installed another one.
            form->EditMemosHere();
            form->unsetCursor();
        }
    } restore{this, Report, Report->PreviewOptions.Modal, PageIndex};
    // A modal preview holds output back until it is closed; otherwise the state would be restored
    // while the preview still uses the report.
    Report->PreviewOptions.Modal = true;
    UnselectAllObjects(*this);
    WorkSpace->PaintLocked = true;
    Inspector->Locked = true;
    Inspector->UpdateRows();
    output();
}

namespace {

// Cells of the template whose text the fitting does not carry into the
// fitted page, as "单元格[r行,c格] text". The fitting's own marks (the "*"
// lists) are read by it, not printed.
QStringList cellsNotKept(const TQelReport& tmpl, const TQelReport& fitted)
{
    // Texts are compared without regard to position, since fitting may move cells. A cell that was
    // dropped is therefore not reported when another kept cell has the same text.
    QSet<QString> kept;
    for (const TQelReportLine* row : fitted.Rows)
        for (const TQelReportCell* cell : row->Cells)
            kept.insert(cell->GetText());
    QStringList lost;
    for (qsizetype r = 0; r < tmpl.Rows.size(); ++r) {
        const auto& cells = tmpl.Rows.at(r)->Cells;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString text = cells.at(c)->GetText();
            if (text.trimmed().isEmpty() || text.startsWith(u'*') || text.endsWith(u".*"_s) || kept.contains(text))
                continue;
            // Rows and cells are counted from 1 for the reader: row index 2, cell index 0 appears
            // as row 3, column 1.
            lost << u"单元格[%1行,%2格] %3"_s.arg(r + 1).arg(c + 1).arg(text);
        }
    }
    return lost;
}

} // namespace

std::unique_ptr<TQelReport> TQelDesignForm::fittedCopy()
{
    std::unique_ptr<TQelReport> copy = QelOutputCopy(*Report);
    // When the fitting reports false the copy is returned without any message. Only the copy is
    // fitted, so the edited template stays as it is.
    if (!QelFitTemplate(*copy)) return copy;
    QStringList lost = cellsNotKept(*Report, *copy);
    if (!lost.isEmpty()) {
        constexpr int kShown = 10;
        if (lost.size() > kShown) {
            // Keeps the message short: with 14 lost cells the first ten are named and an ellipsis
            // line follows.
            lost.resize(kShown);
            lost << u"……"_s;
        }
        MsgInfo(u"以下单元格在按数据生成表格时不能保留，预览和打印中不会出现:\r\n"_s + lost.join(u"\r\n"_s));
    }
    return copy;
}

void TQelDesignForm::PreviewReport()
{
    runOutput([this] {
        if (!Report->OnFitTemplate) {
            QelPreviewReport(*Report);
            return;
        }
        // As the print window previews it: a copy, fitted by the preview
        // (and again for a new paper), so the template edited stays. The
        // fitting is tried first to name what it cannot keep.
        fittedCopy();
        // A new copy, because the preview does its own fitting and needs the template as it was
        // designed.
        std::unique_ptr<TQelReport> copy = QelOutputCopy(*Report);
        QelPreviewReport(*copy);
    });
}

void TQelDesignForm::PrintReport()
{
    runOutput([this] {
        std::unique_ptr<TQelReport> copy;
        if (Report->OnFitTemplate) copy = fittedCopy();
        TQelReport* report = copy ? copy.get() : Report;
        // Declaration order matters here: on leaving, the page list goes first, then Free clears
        // the prepared pages, and only then is the copy that holds them destroyed.
        struct Free {
            TQelReport* report;
            ~Free() { report->ClearPreparedPages(); }
        } free{report};
        report->Prepare();
        TQelStorePageList pages(report->PreparedPages);
        // With no prepared pages the print dialog is not opened.
        if (pages.Count() > 0) QelPrintWithDialog(*report, pages);
    });
}

// ---- Layout

void TQelDesignForm::LoadLayout()
{
    QelEditorOptions().LoadFromRegistry();
    const QString key = QelFormKey(*Inspector->metaObject());
    const auto stored = [](const QMetaObject& form) {
        return QelRegValue(QelFormKey(form), u"XPosition"_s).isValid();
    };
    // A tool window with no stored position counts as new and is placed by placeNewToolWindows
    // once this window is on screen.
    m_newInspector = !stored(*Inspector->metaObject());
    m_newFieldList = !stored(TQelInsFieldsForm::staticMetaObject);
    RestoreFormPlacement(Inspector);
    int split = QelRegValue(key, u"SplitPos"_s, 75).toInt();
    // A missing value gives 75, while a stored one below 30 is replaced by 100, so the name column
    // stays readable.
    if (split < 30) split = 100;
    Inspector->SetNameWidth(split);
    PlaceToolWindow(Inspector);
    // Placed here, shown with the window (showToolWindows).
    m_showInspector = QelRegValue(key, u"isVisible"_s, true).toBool();
    Inspector->hide();
    m_showFieldList = QelRegValue(QelFormKey(TQelInsFieldsForm::staticMetaObject), u"isVisible"_s, true).toBool();
    if (m_showFieldList) {
        if (!m_fieldList) m_fieldList = new TQelInsFieldsForm(this, &Report->DataList());
        RestoreFormPlacement(m_fieldList);
        PlaceToolWindow(m_fieldList);
    }
    RestoreToolBars(Frame);
    // Hidden after RestoreToolBars, which might have brought it back.
    HiddenBar->hide();
    RestoreFormPlacement(this);
}

void TQelDesignForm::SaveLayout()
{
    const QString key = QelFormKey(*Inspector->metaObject());
    // After a run the visibility noted at closing counts, because the windows have been hidden
    // since. If the window never ran, their present state is used.
    const auto [inspector, fieldList] =
        m_toolsAtClose.value_or(std::pair(Inspector->isVisible(), m_fieldList && m_fieldList->isVisible()));
    QelRegSetValue(key, u"isVisible"_s, inspector);
    QelRegSetValue(key, u"SplitPos"_s, Inspector->NameWidth);
    QelRegSetValue(QelFormKey(TQelInsFieldsForm::staticMetaObject), u"isVisible"_s, fieldList);
    QelEditorOptions().SaveToRegistry();
    for (QToolBar* bar : {static_cast<QToolBar*>(ObjectsBar), static_cast<QToolBar*>(FormatBar),
                          static_cast<QToolBar*>(EditBar), static_cast<QToolBar*>(TextBar)})
        bar->hide();
    SaveFormPlacement(Inspector);
    if (m_fieldList) SaveFormPlacement(m_fieldList);
    SaveFormPlacement(this);
}

void TQelDesignForm::PlaceToolWindow(QWidget* form)
{
    const QRect r = form->geometry();
    const QScreen* screen = this->screen();
    const QSize s = screen ? screen->size() : QSize(1280, 800);
    // A strip of the window must stay in reach. One 200 wide at left -160 shows only 40 pixels;
    // -160 is below 50 - 200 = -150, so it is moved. On the right it may pass the screen edge by
    // up to 50 pixels, at the bottom by 20.
    const bool offScreen = r.top() < 50 - r.height() || r.top() + r.height() - 20 > s.height() ||
        r.left() < 50 - r.width() || r.left() + r.width() - 50 > s.width();
    // A window 49 pixels or less in either direction is also treated as lost and gets the default
    // place and size.
    if (!offScreen && r.width() > 49 && r.height() > 49) return;
    const QPoint below = HRulerPanel->mapToGlobal(QPoint(0, HRulerPanel->height()));
    form->move(width() - 210, below.y() + 1);
    form->resize(353, 200);
}

// ---- Scroll bars, rulers and the mouse

void TQelDesignForm::layoutScrollBars()
{
    // scrolled moves the ruler left by the scroll value, so it is made longer by as much. Scrolled
    // by 120 over a surface 800 wide, it starts at -120, is 925 long and still reaches 805.
    HRuler->resize(WorkSpace->width() + 5 + ScrollBox->horizontalScrollBar()->value(), HRulerPanel->height());
    VRuler->resize(VRulerPanel->width(),
                   std::max(VRulerPanel->height(), WorkSpace->height() + ScrollBox->verticalScrollBar()->value()));
}

void TQelDesignForm::scrolled()
{
    const int x = ScrollBox->horizontalScrollBar()->value();
    const int y = ScrollBox->verticalScrollBar()->value();
    HRuler->move(-x, 0);
    VRuler->move(0, -y);
    layoutScrollBars();
}

QString TQelDesignForm::MousePositionText(int x, int y, int ppiX, int ppiY)
{
    // Adding 0.5 before cutting rounds to the nearest millimetre: at 96 pixels per inch, 100
    // pixels are 26.46 mm and show as 26, while 101 are 26.72 mm and show as 27.
    const int mx = int(std::trunc(x / double(ppiX) * 25.4 + 0.5));
    const int my = int(std::trunc(y / double(ppiY) * 25.4 + 0.5));
    return u"光标位置(mm):  X: "_s + QString::number(mx) + u", Y: "_s + QString::number(my);
}

void TQelDesignForm::mouseMoved(int x, int y)
{
    HRuler->SetHairLinePos(x);
    VRuler->SetHairLinePos(y);
    SBarPanels[1]->setText(MousePositionText(x, y, PixelsPerInchX, PixelsPerInchY));
}

// While cells are drag-selected the view follows the pointer once it leaves
// the visible part of the page, by the distance it is outside.
void TQelDesignForm::mouseDragged(int x, int y)
{
    // The position comes unzoomed and is scaled to view pixels. At 150 percent an x of 400 lies at
    // 600; with the bar at 0 and 500 pixels visible, the bar moves to 100, or to its maximum if
    // that is less.
    const double k = WorkSpace->GetZoom() / 100.0;
    const QSize box = ScrollBox->viewport()->size();
    const auto follow = [](QScrollBar* bar, int at, int visible) {
        const int from = bar->value();
        if (at < from)
            bar->setValue(at);
        else if (at > from + visible)
            bar->setValue(std::min(at - visible, bar->maximum()));
    };
    follow(ScrollBox->horizontalScrollBar(), int(x * k), box.width());
    follow(ScrollBox->verticalScrollBar(), int(y * k), box.height());
    DragX = x;
    DragY = y;
    WorkSpace->update();
}

bool TQelDesignForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == WorkSpace) {
        if (e->type() == QEvent::Leave) {
            HRuler->SetHairLinePos(-1);
            VRuler->SetHairLinePos(-1);
        } else if (e->type() == QEvent::Resize) {
            layoutScrollBars();
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---- The inspector binding

QList<TQelView*> TQelDesignForm::selectedObjects() const
{
    QList<TQelView*> list;
    if (Page)
        for (TQelView* v : std::as_const(Page->Objects))
            if (v->Selected) list.append(v);
    return list;
}

// Shows the properties the selected objects have in common, or the page's when nothing is
// selected. A first pass compares the values as text in PropValues; a second adds the rows with
// the last object's typed values, blank where the objects differ.
void TQelDesignForm::FillInspector()
{
    if (InspectorFillSuspended || !Page) return;
    Inspector->ClearProps();
    Inspector->CurrentObjectName.clear();
    Inspector->CurrentObject = nullptr;

    const QList<TQelView*> selected = selectedObjects();
    QList<TQelObject*> objects;
    for (TQelView* v : selected)
        objects.append(v);
    if (objects.isEmpty()) objects.append(Page);
    // The lists have to be built for each object before PropList or FindProp is read below.
    for (TQelObject* obj : std::as_const(objects))
        obj->BuildPropList();

    const auto listed = [](const TQelPropRec& p) { return (p.Kind & 0xFF) != 0; };
    QStringList names;
    for (const TQelPropRec& p : objects.first()->PropList)
        if (listed(p)) names.append(p.Name);
    if (!selected.isEmpty()) {
        const bool many = selected.size() > 1;
        for (TQelObject* obj : std::as_const(objects)) {
            // Starting from the first object's names, each object strikes those it lacks or does
            // not list, and with several selected also those marked single-only. What remains can
            // be found in each object, so later lookups need no null check.
            names.removeIf([&](const QString& name) {
                const TQelPropRec* p = obj->FindProp(name);
                return !p || !listed(*p) || (many && (p->Kind & pkSingleOnly));
            });
        }
        if (selected.size() == 1) {
            Inspector->CurrentObjectName = selected.first()->Name;
            Inspector->CurrentObject = selected.first();
        }
    } else {
        Inspector->CurrentObject = Page;
        Inspector->CurrentObjectName = u"Page"_s + QString::number(PageIndex + 1);
    }
    names.sort();
    // PropValues has a fixed size; names beyond it are dropped after sorting, so index i below
    // stays inside the array.
    if (names.size() > int(PropValues.size())) names = names.mid(0, int(PropValues.size()));

    const auto valueText = [](TQelObject* obj, const TQelPropRec& p) {
        // A property edited only through a dialog has no text to show, so its name stands in
        // brackets: Font appears as (Font).
        if ((p.Kind & pkDialog) && !(p.Kind & pkText)) return u"("_s + p.Name + u")"_s;
        try {
            return QelInspValueText(obj->GetPropValue(p.Name), p.Kind, p.EnumNames, p.EnumValues);
        } catch (const plat::ConversionError&) {
            return QString();
        }
    };
    // A dash means no value has been seen yet, an empty text that the values differ. Values of 10,
    // 10 and 12 store 10, keep it, then clear it, and the row stays blank.
    for (QString& v : PropValues)
        v = u"-"_s;
    for (TQelObject* obj : std::as_const(objects))
        for (int i = 0; i < names.size(); ++i) {
            const TQelPropRec* p = obj->FindProp(names.at(i));
            const QString text = valueText(obj, *p);
            QString& stored = PropValues[size_t(i)];
            if (stored == u"-"_s)
                stored = text;
            else if (stored != text)
                stored.clear();
        }

    TQelObject* last = objects.last();
    for (int i = 0; i < names.size(); ++i) {
        const TQelPropRec& p = *last->FindProp(names.at(i));
        quint16 kind = p.Kind;
        QVariant value;
        if (PropValues[size_t(i)].isEmpty())
            value = QString();
        else if ((kind & pkDialog) && !(kind & pkText))
            value = PropValues[size_t(i)];
        else
            value = last->GetPropValue(p.Name);
        if (kind & pkDimension) {
            if (!PropValues[size_t(i)].isEmpty()) value = dimensionText(value);
            // A dimension without another kind is edited as a whole number on a dialog page and as
            // a fraction on other pages.
            if (kind == pkDimension) kind |= PageType == ptDialog ? pkInteger : pkFloat;
        }
        QelPropEditor editor = p.Editor;
        if (editor) {
            TQelObject* owner = p.EditorOwner ? p.EditorOwner : last;
            // The wrapper ignores the object it is called with and passes the property's own
            // EditorOwner, or the last object if there is none. Both captures are by value, so
            // they outlast this loop.
            editor = [editor, owner](TQelObject*) { editor(owner); };
        }
        try {
            Inspector->AddProp(p.Name, value, p.Hint, editor, p.EnumNames, p.EnumValues, kind);
        } catch (const plat::ConversionError&) {
            // A value the inspector cannot convert still gets its row, left empty, so the property
            // can be set anew.
            Inspector->AddProp(p.Name, QString(), p.Hint, editor, p.EnumNames, p.EnumValues, kind);
        }
    }
}

void TQelDesignForm::ApplyProperty(int row)
{
    // Runs on each return, including the early ones, so a refused value is replaced in the
    // inspector by the one the object really has.
    struct Finish {
        TQelDesignForm* form;
        ~Finish()
        {
            form->FillInspector();
            form->Inspector->UpdateRows();
            form->RepaintObjects();
            form->SBar->update();
        }
    } finish{this};
    if (!Page || row < 0 || row >= Inspector->RowCount()) return;
    const QString name = Inspector->RowName(row);
    QVariant value;
    try {
        value = Inspector->GetRowValue(row);
    } catch (const plat::ConversionError&) {
        return;
    }
    const QList<TQelView*> selected = selectedObjects();
    if (selected.isEmpty()) {
        Page->SetPropValue(name, value);
        SetModified(true);
        // The property just set may be one of the paper's, so the paper is applied again from the
        // page's current fields.
        Page->SetPaper(Page->PaperSize, Page->PaperWidth, Page->PaperHeight, Page->Orientation, Page->Bin);
        if (name != u"Type"_s) {
            // SwitchPage refreshes the inspector along the way. That is held back here, and Finish
            // fills it once at the end.
            InspectorFillSuspended = true;
            SwitchPage(PageIndex);
            InspectorFillSuspended = false;
        }
        return;
    }
    // Taken before the first object changes, so the undo step holds the old values of the whole
    // selection.
    SaveUndo(ukChanged);
    for (TQelView* v : selected) {
        if (name == u"Name"_s) {
            // Restriction bit 8 locks the name, 0x20 the position and 0x10 the size. A locked
            // object is skipped while the rest of the selection still changes.
            if (v->Restrictions & 8) continue;
            // A name already used in the report is refused, because objects are looked up by name.
            if (Report->FindObject(value.toString())) continue;
        } else if (name == u"Left"_s || name == u"Top"_s) {
            if (v->Restrictions & 0x20) continue;
        } else if (name == u"Width"_s || name == u"Height"_s) {
            if (v->Restrictions & 0x10) continue;
        }
        v->SetPropValue(name, value);
    }
    SetModified(true);
}

void TQelDesignForm::GetObjectNames(QStringList& names)
{
    names.clear();
    if (Page)
        for (TQelView* v : std::as_const(Page->Objects))
            names.append(v->Name);
    // The page names follow the objects in the form SelectObject understands, counted from 1.
    for (int i = 1; i <= PageList.size(); ++i)
        names.append(u"Page"_s + QString::number(i));
}

TQelInsFieldsForm* TQelDesignForm::FieldList() const
{
    return m_fieldList;
}

void TQelDesignForm::ShowFieldList(bool show)
{
    if (!show) {
        delete m_fieldList;
        return;
    }
    // Made on first use, over the data list of the report bound at that moment.
    if (!m_fieldList) m_fieldList = new TQelInsFieldsForm(this, &Report->DataList());
    plat::showToolWindow(m_fieldList, this);
    RestoreFormPlacement(m_fieldList);
    m_fieldList->activateWindow();
}

// ---- Editing objects

void TQelDesignForm::EditMemo(TQelView* view)
{
    // Called without an object, it edits the last selected one. The index counts only if its
    // object is really selected; otherwise nothing opens.
    if (!view && Page) {
        const int last = LastSelectedIndex(*this);
        if (last >= 0 && Page->Objects.at(last)->Selected) view = Page->Objects.at(last);
    }
    if (!view) return;
    // Only a result of 1 means the text was accepted; any other leaves the document unmodified.
    if (ObjectEditor->Execute(view) == 1) {
        WorkSpace->DrawSelectionMarks(1, false);
        WorkSpace->update();
        SetModified(true);
    }
    WorkSpace->setFocus(); // keys go on to the surface
}

bool TQelDesignForm::EditPageScript(QStringList& lines)
{
    // The script goes through the object editor in a scratch object.
    TQelView scratch;
    scratch.Script = lines;
    // The caller's lines are written only after acceptance, so a cancelled edit leaves them as
    // they were.
    if (ObjectEditor->Execute(&scratch) != 1) return false;
    lines = scratch.Script;
    return true;
}

// ---- A prepared page edited for the preview

bool TQelDesignForm::EditPreparedPage(TQelReport& page)
{
    // Set before UpdateCommands so the commands can take it into account. It is not reset here,
    // nor are the hidden commands shown again, so the window stays in this mode.
    EditingPreparedPage = true;
    UpdateCommands();
    TabPages->setContextMenuPolicy(Qt::PreventContextMenu);
    PagesPopup->setEnabled(false);
    for (QAction* a : {HeaderFooterCmd, StylesCmd, StylesBtn})
        a->setVisible(false);
    // SetReport points the evaluation context at the edited page, so the caller's report is kept
    // and put back on both ways out.
    rpt::QelReportHost* savedReport = rpt::EvalContext().report;
    SetReport(&page);
    int result = 0;
    try {
        result = execWindow();
    } catch (...) {
        // The page belongs to the caller, so the surface lets go of it before the exception
        // travels on.
        SetReport(nullptr);
        rpt::EvalContext().report = savedReport;
        throw;
    }
    SetReport(nullptr);
    rpt::EvalContext().report = savedReport;
    // 1 is the answer that keeps the changes. Closing an unmodified page gives Rejected, which is
    // 0, and so returns false.
    return result == 1;
}

