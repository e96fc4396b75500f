/*
 * Runs the shared life of a bill window: it builds the panels, opens the bill as new, as a draft
 * to edit or for viewing, and takes it through checking, saving, posting, printing and closing.
 * The bill's own fields and lines come in through calls such as LoadBill(), ValidateLines() and
 * WriteLines(). Posting first saves a draft and then posts it by its id, so both buttons share
 * validateAndSave(). BillMode decides what a step may do, and BillId names the stored draft once a
 * save has committed.
 */
#include "bills/common/billframe.h"

#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/formexit.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "masterdata/selectfrm.h"
#include "platform/dates.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "posting/billwriter.h"
#include "posting/postbill.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::function<bool(const QString&)>& commandRunner()
{
    static std::function<bool(const QString&)> r;
    return r;
}

const char* const kPanelStyle = "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffef0, stop:1 #f8f0c0);";

} // namespace

// Joins the type's fixed entries with the texts the window passes. partnerCard is dereferenced to
// test for an empty text, so a window without one passes "" and not a null pointer.
BillFrameDesc BillFrameOf(TBillType type, const char* title, const char* helpTopic, const char* printKey,
                          const char* widthKey, const char* partnerCard, bool booksCheckBeforePost)
{
    const BillTypeInfo& b = BillTypeOf(type);
    return {QString::fromLatin1(b.code),
            QString::fromLatin1(b.prefix),
            QString::fromLatin1(b.window),
            b.windowCaption(),
            QString::fromUtf8(title),
            QString::fromUtf8(helpTopic),
            QString::fromUtf8(printKey),
            QString::fromUtf8(widthKey),
            *partnerCard ? QString::fromUtf8(partnerCard) : QString(),
            booksCheckBeforePost};
}

QString DetailTableOf(const BillFrameDesc& frame)
{
    const BillTypeInfo* b = FindBillType(frame.billType);
    return b ? QString::fromLatin1(b->detailTable) : QString();
}

void SetBillCommandRunner(std::function<bool(const QString&)> run)
{
    commandRunner() = std::move(run);
}

void BillAction(const std::function<void()>& action)
{
    RunGuarded(action);
}

bool RunBillCommand(const QString& name)
{
    return commandRunner() ? commandRunner()(name) : false;
}

TBillFrame::TBillFrame(BillFrameDesc desc, QWidget* parent) : QDialog(parent), desc_(std::move(desc))
{
    setObjectName(desc_.window);
    setWindowTitle(desc_.caption);
    resize(860, 600);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { %1 }").arg(QLatin1String(kPanelStyle)));
    Panel1->setMinimumHeight(145);
    RzLabel1 = new QLabel(desc_.title, Panel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    QFont tf(QStringLiteral("SimHei"));
    tf.setPixelSize(24);
    tf.setBold(true);
    RzLabel1->setFont(tf);
    RzLabel1->setStyleSheet(QStringLiteral("color: blue;"));
    EdtBillcode = makeEdit("EdtBillcode");
    billdate = makeEdit("billdate");
    billdate->setMaximumWidth(110);
    plat::selectAllOnFocusClick(billdate);
    connect(billdate, &QLineEdit::editingFinished, this, [this] { takeTypedDate(); });
    EdtBillcode->setMinimumWidth(170);

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(RzLabel1);
    top->addStretch();
    auto* codes = new QGridLayout;
    codes->addWidget(makeLabel(QStringLiteral("单据编号：")), 0, 0);
    codes->addWidget(EdtBillcode, 0, 1);
    codes->addWidget(makeLabel(QStringLiteral("单据日期：")), 1, 0);
    codes->addWidget(billdate, 1, 1);
    top->addLayout(codes);
    auto* box = new QFrame(Panel1);
    box->setFrameShape(QFrame::StyledPanel);
    headerGrid = new QGridLayout(box);
    headerGrid->setContentsMargins(6, 4, 6, 4);
    headerGrid->setVerticalSpacing(4);
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(6, 4, 6, 4);
    p1->addLayout(top);
    p1->addWidget(box);

    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    // Leaves Tab to focusNextPrevChild(), which would not see it while the grid walked its own
    // cells.
    sg->setTabKeyNavigation(false);
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (BillMode != bfmView) pm1->popup(sg->viewport()->mapToGlobal(pos));
    });

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setStyleSheet(QStringLiteral("#Panel2 { %1 }").arg(QLatin1String(kPanelStyle)));
    Panel2->setMinimumHeight(74);
    footerRow1 = new QHBoxLayout;
    footerRow2 = new QHBoxLayout;
    auto makeButton = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, Panel2);
        b->setObjectName(QString::fromLatin1(name));
        // Enter in a line edit presses a dialog's auto-default button; here Enter belongs to the
        // fields and must not post or save the bill.
        b->setAutoDefault(false);
        return b;
    };
    BtnAuditing = makeButton("BtnAuditing", QStringLiteral("审核过账[F6]"));
    BtnSaveDft = makeButton("BtnSaveDft", QStringLiteral("存入草稿[F7]"));
    BtnPrint = makeButton("BtnPrint", QStringLiteral("打印(&P)"));
    btn1 = makeButton("btn1", QStringLiteral("退出(&X)"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(6, 4, 6, 4);
    p2->addLayout(footerRow1);
    auto* row2 = new QHBoxLayout;
    row2->addLayout(footerRow2);
    row2->addStretch();
    for (QPushButton* b : {BtnAuditing, BtnSaveDft, BtnPrint, btn1})
        row2->addWidget(b);
    p2->addLayout(row2);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Panel1);
    v->addWidget(sg, 1);
    v->addWidget(Panel2);

    connect(BtnAuditing, &QPushButton::clicked, this, [this] { BillAction([this] { BtnAuditingClick(); }); });
    connect(BtnSaveDft, &QPushButton::clicked, this, [this] { BillAction([this] { BtnSaveDftClick(); }); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { BillAction([this] { BtnPrintClick(); }); });
    connect(btn1, &QPushButton::clicked, this, [this] { BillAction([this] { TryClose(); }); });
    // The window sees these keys before its controls, also with the buttons disabled.
    for (int key : {int(Qt::Key_F6), int(Qt::Key_F7), int(Qt::Key_F1)}) {
        auto* sc = new QShortcut(QKeySequence(key), this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, key] { BillAction([this, key] { FormKeyDown(key); }); });
    }
}

TBillFrame::~TBillFrame() = default;

// An edit made here is entered in edits_ and watched by eventFilter(). One created another way
// would stay writable in a viewed bill, since SetEditable() goes through edits_.
QLineEdit* TBillFrame::makeEdit(const char* name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->installEventFilter(this);
    edits_.push_back(e);
    return e;
}

QToolButton* TBillFrame::makeSpeedButton(const char* name)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("…"));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

int TBillFrame::tabOrKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ShiftModifier) ? int(Qt::Key_Backtab) : e->key();
}

QHBoxLayout* TBillFrame::withButton(QLineEdit* e, QToolButton* b)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(1);
    h->addWidget(e, 1);
    if (b) h->addWidget(b);
    return h;
}

QLabel* TBillFrame::makeLabel(const QString& text, const char* name)
{
    auto* l = new QLabel(text, this);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The click handler keeps the edit and not a pointer into pickers_: adding another entry may move
// the stored ones, so OpenPicker() looks the entry up afresh at each click.
void TBillFrame::addPicker(const HeaderPick& p)
{
    pickers_.push_back(p);
    QLineEdit* field = p.edit;
    if (p.button)
        connect(p.button, &QToolButton::clicked, this,
                [this, field] { BillAction([this, field] { OpenPicker(field); }); });
}

HeaderPick* TBillFrame::pickerOf(QLineEdit* field)
{
    for (HeaderPick& p : pickers_)
        if (p.edit == field) return &p;
    return nullptr;
}

// A cancelled selection clears both name and id unless cancelKeeps is set, so the two stay in
// step. The picked callback runs in either case, with an empty record after a cancel, even when
// the old choice was kept; the focus moves on only after a real choice.
void TBillFrame::OpenPicker(QLineEdit* field)
{
    HeaderPick* p = pickerOf(field);
    if (!p || BillMode == bfmView) return;
    const std::optional<TPickedRecord> choice =
        SelectRecord(p->kind, p->caption, p->filterFromText ? field->text() : QString());
    if (choice || !p->cancelKeeps) {
        field->setText(choice ? choice->name : QString());
        *p->id = choice ? choice->id : QString();
    }
    if (p->picked) p->picked(choice ? *choice : TPickedRecord());
    if (choice && p->next) focusOn(p->next);
}

void TBillFrame::focusOn(QWidget* w)
{
    if (!w) return;
    FocusName = w->objectName();
    w->setFocus();
}

bool TBillFrame::eventFilter(QObject* o, QEvent* e)
{
    auto* field = qobject_cast<QLineEdit*>(o);
    if (field && (e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::KeyPress)) {
        HeaderPick* p = pickerOf(field);
        if (p && e->type() == QEvent::MouseButtonDblClick && p->doubleClick) {
            BillAction([this, field] { OpenPicker(field); });
            return true;
        }
        const int key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e)->key() : 0;
        // Taken before the pickers are tried. With an empty body the focus stays where it is and
        // no editingFinished follows, so the date is put into its standard form by a direct call.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (field == EdtBillcode || field == billdate)) {
            // Code, date, then the first grid, as Tab goes.
            if (field == billdate) takeTypedDate();
            const std::vector<QWidget*> body = bodyTabs();
            focusOn(field == EdtBillcode ? billdate : body.empty() ? nullptr : body.front());
            return true;
        }
        if (p && e->type() == QEvent::KeyPress && p->enterOpens) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                BillAction([this, field] { OpenPicker(field); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

std::vector<QWidget*> TBillFrame::buttonTabs() const
{
    return {BtnAuditing, BtnSaveDft, BtnPrint, btn1};
}

std::vector<QWidget*> TBillFrame::TabChain() const
{
    std::vector<QWidget*> chain = headerTabs();
    chain.push_back(EdtBillcode);
    chain.push_back(billdate);
    for (QWidget* w : bodyTabs())
        chain.push_back(w);
    for (QWidget* w : buttonTabs())
        chain.push_back(w);
    return chain;
}

bool TBillFrame::focusNextPrevChild(bool next)
{
    // Tab walks the chain, whatever order the widgets were made in; a grid
    // is left by Tab, not walked cell by cell.
    const std::vector<QWidget*> chain = TabChain();
    QWidget* f = focusWidget();
    int at = -1;
    // A focus widget inside a chain entry, such as the editor open in a grid cell, counts as that
    // entry.
    for (int i = 0; i < int(chain.size()); ++i)
        if (chain[size_t(i)] && f && (chain[size_t(i)] == f || chain[size_t(i)]->isAncestorOf(f))) at = i;
    if (at < 0) return QDialog::focusNextPrevChild(next);
    const int n = int(chain.size());
    for (int step = 1; step < n; ++step) {
        // Going back adds n - step instead of subtracting, so the index stays positive: in a chain
        // of 5, from entry 0, the first step back gives (0 + 4) % 5 = 4, the last entry.
        QWidget* w = chain[size_t((at + (next ? step : n - step)) % n)];
        if (!w || !w->isEnabled() || !w->isVisibleTo(this) || !(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Nothing else can take the focus, yet the key counts as handled, so Qt does not move it
    // outside the chain.
    return true;
}

// Widens the window to the widest grid line, within the screen's free width, and does not narrow
// it. A visible window is then shifted left by what sticks out: with the frame ending at 2019 and
// the free area at 1919, x goes from 300 to 200, but not past the area's left edge.
void TBillFrame::widenToWholeLine(const std::vector<plat::StringGrid*>& grids)
{
    // Once shown the window keeps its size: what fills it later never
    // moves the controls under the clerk's mouse.
    if (sizeKept_) return;
    int line = 0;
    for (plat::StringGrid* g : grids)
        line = std::max(line, plat::wholeLineWidth(g));
    const QScreen* s = screen();
    const QRect room = s ? s->availableGeometry() : QRect();
    if (s) line = std::min(line, room.width());
    if (line <= width()) return;
    resize(line, height());
    if (!s || !isVisible()) return;
    const QRect f = frameGeometry();
    if (f.right() > room.right()) move(std::max(room.left(), x() - (f.right() - room.right())), y());
}

// FormShow() sets shown_, so a window hidden and shown again keeps its bill. sizeKept_ goes up
// only afterwards, which lets the first loading still widen the window.
void TBillFrame::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!shown_) BillAction([this] { FormShow(); });
    sizeKept_ = true;
}

// ResetBill() comes first because it clears the ids; run after loading it would wipe what was
// filled in. A bill that cannot be loaded closes through closeNow(), which skips the exit
// question.
void TBillFrame::FormShow()
{
    shown_ = true;
    ResetBill();
    switch (BillMode) {
    case bfmNew:
        NewBill();
        break;
    case bfmEditDraft:
        SetEditable(true, false);
        if (!LoadBill()) {
            closeNow(QDialog::Rejected);
            break;
        }
        // A draft written without a code (a stocktake's) gets one, as a new bill does.
        if (EdtBillcode->text().trimmed().isEmpty()) EdtBillcode->setText(NewBillCode());
        break;
    case bfmView:
        ViewBill();
        break;
    }
}

// PrepareNextBill() also calls this between two new bills, so an id not cleared here would carry
// over into the next one. SysModifyBilldate rules the code as well as the date.
void TBillFrame::ResetBill()
{
    BtypeId.clear();
    EtypeId.clear();
    Etype2Id.clear();
    KtypeId.clear();
    Ktype2Id.clear();
    AtypeId = AtypeCash;
    LoadColWidths(sg, desc_.widthKey);
    const bool modify = MainFrm->SysModifyBilldate;
    billdate->setEnabled(modify);
    EdtBillcode->setEnabled(modify);
}

// billdate is left out because its enabled state, set by ResetBill() and ViewBill(), rules its
// use. The colour goes to the rows present at the time of the call, not to rows added later.
// Printing and leaving stay possible in either state.
void TBillFrame::SetEditable(bool editable, bool red)
{
    const QString style = red ? QStringLiteral("color: red;") : QString();
    for (QLineEdit* e : edits_) {
        if (e == billdate) continue;
        e->setReadOnly(!editable);
        e->setStyleSheet(style);
    }
    for (const HeaderPick& p : pickers_) {
        if (!p.button) continue;
        p.button->setEnabled(editable);
        p.button->setVisible(editable);
    }
    sg->setEditable(editable);
    sg->setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    for (int r = sg->fixedRows(); r < sg->rowCount(); ++r)
        sg->setRowFontColor(r, red ? QColor(Qt::red) : QColor());
    BtnAuditing->setEnabled(editable);
    BtnSaveDft->setEnabled(editable);
}

void TBillFrame::NewBill()
{
    SetEditable(true, false);
    billdate->setText(plat::env::todayText());
    EdtBillcode->setText(NewBillCode());
}

// Loads before locking, because SetEditable() needs RedWord and the finished rows to colour them.
// ResetBill() may have enabled the date, so it is switched off here.
void TBillFrame::ViewBill()
{
    if (!LoadBill()) {
        closeNow(QDialog::Rejected);
        return;
    }
    SetEditable(false, RedWord == 1);
    billdate->setEnabled(false);
}

QString TBillFrame::NewBillCode()
{
    return UnusedBillCode(desc_.billType);
}

// A new bill has no row of its own, so excludeOwn matters only in the other modes. There the row
// with BillId is skipped, or a draft saved again under its own code would count as a duplicate of
// itself.
bool TBillFrame::codeUsed(const QString& code, bool excludeOwn)
{
    if (excludeOwn && BillMode != bfmNew)
        return dm->adocon.exists(QStringLiteral("select 1 from billindex where billcode=? and billid<>?"),
                                 {code, BillId.toLongLong()});
    return dm->adocon.exists(QStringLiteral("select 1 from billindex where billcode=?"), {code});
}

// Text that is no date stays as typed. The comparison avoids setting an unchanged text, which
// would move the cursor.
void TBillFrame::takeTypedDate()
{
    const QDate d = plat::parseTypedDate(billdate->text());
    if (d.isValid() && plat::dateText(d) != billdate->text()) billdate->setText(plat::dateText(d));
}

// Totals are computed before ValidateFields(), so its checks can rely on them. A duplicate code
// ends the attempt although a fresh one is filled in: the clerk sees it and saves again.
bool TBillFrame::ValidateBill()
{
    takeTypedDate();
    CalcTotals();
    if (!ValidateFields()) return false;
    if (codeUsed(EdtBillcode->text(), true)) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("系统内有重复的单据编号！"));
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("系统将重新自动生成新的单据编号！"));
        EdtBillcode->setText(NewBillCode());
        return false;
    }
    return ValidateLines();
}

TBillFrame::SaveResult TBillFrame::SaveBill()
{
    if (!PrepareSave()) return SaveResult::Failed;
    plat::Database& db = dm->adocon;
    DeleteDraftOutcome removed = DeleteDraftOutcome::Deleted;
    bool duplicate = false;
    bool saved = false;
    long long newId = 0;
    {
        // Deleting the old draft and writing the new one share a transaction, so a rollback keeps
        // the old draft. Messages wait until this block has ended, so no open message box holds
        // the transaction.
        plat::Transaction tr(db);
        // AlreadyGone does not stop the save: the bill is written under a new id and the clerk is
        // told afterwards. Posted does stop it, or the same bill would be booked and stand as a
        // draft as well.
        if (BillMode == bfmEditDraft) removed = DeleteDraft(BillId, desc_.billType);
        if (removed == DeleteDraftOutcome::Posted) {
            tr.rollback();
        } else if (codeUsed(EdtBillcode->text(), true)) {
            // ValidateBill() tested the code before, but another user may have taken it since,
            // hence the second test inside the transaction.
            duplicate = true;
            tr.rollback();
        } else {
            BillWriter w(db, desc_.billType);
            // The lines go first because the header stores their count.
            const int count = WriteLines(w);
            QList<plat::Field> fields{
                {"billcode", EdtBillcode->text()}, {"billdate", billdate->text()}, {"detailcount", count}};
            fields += HeaderFields();
            w.writeHeader(fields);
            newId = w.id();
            tr.commit();
            saved = true;
        }
    }
    // The draft delete speaks after the transaction ended.
    if (removed == DeleteDraftOutcome::AlreadyGone)
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("原单据已经被删除！"), plat::ui::Icon::None,
                          plat::ui::Ok);
    else if (removed == DeleteDraftOutcome::Posted)
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("该单据已经被别人过账！"));
    if (duplicate) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("系统内有重复的单据编号！"));
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("系统将重新自动生成新的单据编号！"));
        EdtBillcode->setText(NewBillCode());
        return SaveResult::Refused;
    }
    if (!saved) return SaveResult::Failed;
    // Set only after the commit, so a failed save leaves BillId on the earlier draft. From here it
    // names the new one, which the next save in edit mode replaces.
    BillId = QString::number(newId);
    Saved();
    return SaveResult::Saved;
}

void TBillFrame::PrepareNextBill()
{
    ResetBill();
    NewBill();
}

bool TBillFrame::validateAndSave(const QString& failCaption)
{
    // F6 and F7 still arrive while a bill is viewed, although SetEditable() disabled their
    // buttons, so this test is what keeps a viewed bill from being written.
    if (BillMode == bfmView) return false;
    if (!ValidateBill()) return false;
    SaveResult r = SaveResult::Failed;
    try {
        r = SaveBill();
    } catch (const std::exception& e) {
        plat::ui::warn(failCaption, FailureText(QStringLiteral("单据保存失败！"), e));
        return false;
    }
    // SaveBill() has already explained the duplicate code, so no second message follows.
    if (r == SaveResult::Refused) return false;
    if (r == SaveResult::Failed) {
        plat::ui::warn(failCaption, QStringLiteral("单据保存失败！"));
        return false;
    }
    return true;
}

// Printing comes first, because it takes the grid and BtypeId from the window and
// PrepareNextBill() resets the window for the next bill.
void TBillFrame::afterSaved()
{
    if (MainFrm->SysSaveAndPrint) BtnPrintClick();
    if (BillMode == bfmEditDraft)
        closeNow(QDialog::Accepted);
    else
        PrepareNextBill();
}

bool TBillFrame::BtnSaveDftClick()
{
    // A cell still in its editor may not have reached the grid; without this the last figure typed
    // could miss the save.
    plat::StringGrid::commitEdits(this);
    if (!validateAndSave(QStringLiteral("提示"))) return false;
    plat::ui::info(QStringLiteral("成功！"), QStringLiteral("单据保存成功！"));
    afterSaved();
    return true;
}

// Saves the bill as a draft and posts it by the BillId that save set. When posting a new bill
// fails, the draft is deleted again, so the next try does not run into its own code. In edit mode
// the saved draft stays, and BillId already names it for the next try.
bool TBillFrame::BtnAuditingClick()
{
    plat::StringGrid::commitEdits(this);
    if (desc_.booksCheckBeforePost && MainFrm->booksNotOpened()) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("系统还没有开账，不可以过账！"));
        return false;
    }
    if (!validateAndSave(QStringLiteral("失败！"))) return false;
    QString failure = QStringLiteral("单据审核过账失败！");
    try {
        if (PostBill(BillId, desc_.billType)) {
            plat::ui::info(QStringLiteral("成功！"), QStringLiteral("单据审核过账成功！"));
            afterSaved();
            return true;
        }
    } catch (const std::exception& e) {
        failure = FailureText(failure, e);
    }
    // A draft that cannot be removed stays in the draft list, where the
    // clerk finds it; the failure message follows either way.
    if (BillMode == bfmNew) {
        try {
            static_cast<void>(DeleteDraftBill(BillId, desc_.billType));
        } catch (const std::exception&) {
            // The draft stays; the message below says why the posting failed.
        }
    }
    plat::ui::warn(QStringLiteral("失败！"), failure);
    return false;
}

void TBillFrame::BtnPrintClick()
{
    plat::StringGrid::commitEdits(this);
    PrintRequest job;
    job.key = desc_.printKey;
    job.grid = sg;
    job.partnerKind = desc_.partnerCard;
    job.partnerId = BtypeId;
    FillPrintJob(job);
    RunPrintFrontEnd(this, job);
}

void TBillFrame::SaveWidths()
{
    SaveColWidths(sg, desc_.widthKey);
}

// Only a new bill asks; the other modes leave without the question. Posting or saving from here
// lets the window close only when it succeeded, so a refused code or failed post keeps the entered
// bill on screen.
bool TBillFrame::FormCloseQuery()
{
    try {
        SaveWidths();
    } catch (const std::exception&) {
        // A width that was not stored does not keep the window open.
    }
    if (BillMode != bfmNew) return true;
    switch (AskBillExit(this)) {
    case becPost:
        return BtnAuditingClick();
    case becSaveDraft:
        return BtnSaveDftClick();
    case becDiscard:
        return true;
    case becCancel:
        break;
    }
    return false;
}

bool TBillFrame::TryClose()
{
    if (closed_) return true;
    plat::StringGrid::commitEdits(this);
    if (!FormCloseQuery()) return false;
    closeNow(QDialog::Accepted);
    return true;
}

// Both flags go up before done(): a close event or reject() that it sets off must pass straight
// through and not start TryClose() again.
void TBillFrame::closeNow(int result)
{
    closed_ = true;
    closing_ = true;
    done(result);
}

void TBillFrame::closeEvent(QCloseEvent* e)
{
    if (closing_ || closed_) {
        QDialog::closeEvent(e);
        return;
    }
    // Stays false unless TryClose() finishes with true, so the window also remains open when the
    // attempt breaks off.
    bool ok = false;
    BillAction([&] { ok = TryClose(); });
    if (!ok) e->ignore();
}

// QDialog turns Escape into reject(), so without this override Escape would drop a new bill
// unasked.
void TBillFrame::reject()
{
    if (closing_ || closed_) {
        QDialog::reject();
        return;
    }
    BillAction([this] { TryClose(); });
}

// Returns whether the key was used. The constructor's shortcuts bring F6, F7 and F1 here; Escape
// pressed in the window goes through reject() to the same TryClose().
bool TBillFrame::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F6:
        BtnAuditingClick();
        return true;
    case Qt::Key_F7:
        BtnSaveDftClick();
        return true;
    case Qt::Key_F1:
        ShowHelpTopic(desc_.helpTopic);
        return true;
    case Qt::Key_Escape:
        TryClose();
        return true;
    default:
        return false;
    }
}
