/*
 * Builds the modal condition dialogs and turns what the user enters into a QueryCondition. A
 * constructor adds rows, dates and buttons; FormShow then loads the dates and drops old picks,
 * PickRow fills a row from the record picker, and Ok gathers codes, names and date texts into
 * answer_ and accepts. The vector rows_ is the shared core: lookup, Enter navigation and the
 * answer all loop over it. RunQueryCondition shows a dialog and hands back its answer. Derived
 * dialogs differ in their rows, in where the dates stand and in what Enter does.
 */
#include "query/conditionfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "masterdata/selectfrm.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/dateselectfrm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

// One line of the condition box. The widgets belong to their Qt parent, GbCondition; the struct
// belongs to rows_ and is freed by the dialog's destructor.
struct TQueryConditionFrm::Row {
    ConditionRow id;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    // caption and kind go to SelectRecord when the picker opens; defaultText becomes the answer's
    // name when nothing was picked.
    QString caption, kind, defaultText;
    // Code of the picked record. Empty means no pick, and Ok then answers with defaultText
    // whatever the field shows.
    QString picked;
    QString pickedName; // the field's text after the pick
};

namespace {

// The names start with a three-letter prefix that addRow swaps to name the button. The switch has
// no default, so a compiler can warn when a new ConditionRow value has no case.
const char* editName(ConditionRow id)
{
    switch (id) {
    case ConditionRow::Partner:
        return "edtBtype";
    case ConditionRow::Employee:
        return "edtEtype";
    case ConditionRow::Employee2:
        return "edtEtype2";
    case ConditionRow::Warehouse:
        return "edtKtype";
    case ConditionRow::Warehouse2:
        return "edtKtype2";
    case ConditionRow::Goods:
        return "edtPtype";
    }
    return "";
}

// The fields of the answer a row fills: code and name.
std::pair<QString QueryCondition::*, QString QueryCondition::*> conditionFields(ConditionRow id)
{
    // Pointers to members let Ok fill the two fields of any row in one loop: Warehouse2 gives
    // ktype2Id and ktype2Name, applied there with answer_.*code.
    switch (id) {
    case ConditionRow::Partner:
        return {&QueryCondition::btypeId, &QueryCondition::btypeName};
    case ConditionRow::Employee:
        return {&QueryCondition::etypeId, &QueryCondition::etypeName};
    case ConditionRow::Employee2:
        return {&QueryCondition::etype2Id, &QueryCondition::etype2Name};
    case ConditionRow::Warehouse:
        return {&QueryCondition::ktypeId, &QueryCondition::ktypeName};
    case ConditionRow::Warehouse2:
        return {&QueryCondition::ktype2Id, &QueryCondition::ktype2Name};
    // Goods leaves the switch and uses the return below it, which also gives the function a value
    // on every path.
    case ConditionRow::Goods:
        break;
    }
    return {&QueryCondition::ptypeId, &QueryCondition::ptypeName};
}

// Without MainFrm the caption is empty, and the row label built from it is a bare colon.
QString etype2Caption()
{
    return MainFrm ? MainFrm->Etype2Caption : QString();
}

} // namespace

// The partner row is only hidden: it stays in rows_, so without a pick Ok still answers it with an
// empty code and 全部单位.
TQueryConditionFrm::TQueryConditionFrm(QWidget* parent) : TQueryConditionFrm(parent, EndDate::Stored)
{
    addMouldRows();
    HideRow(ConditionRow::Partner);
    addDatesAndButtons();
}

// Builds just the frame: the outer layout, conditionArea_ and an empty condition box. The calling
// constructor must still add its rows and call addDatesAndButtons, because FormShow and Ok rely on
// the date edits being there.
TQueryConditionFrm::TQueryConditionFrm(QWidget* parent, EndDate endDate) : plat::Form(parent), endDate_(endDate)
{
    setShowRule(ShowRule::Every, false);
    setObjectName(QStringLiteral("TQueryConditionFrm"));
    setWindowTitle(QStringLiteral("条件选择"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    conditionArea_ = new QWidget(this);
    // Horizontal, so that further boxes can stand to the right of the condition box, as the long
    // dialog's bill boxes do.
    auto* h = new QHBoxLayout(conditionArea_);
    h->setContentsMargins(0, 0, 0, 0);
    GbCondition = new QGroupBox(QStringLiteral("查询条件"), conditionArea_);
    GbCondition->setObjectName(QStringLiteral("GbCondition"));
    auto* cv = new QVBoxLayout(GbCondition);
    rowsGrid_ = new QGridLayout;
    cv->addLayout(rowsGrid_);
    h->addWidget(GbCondition, 1);
    v->addWidget(conditionArea_);
}

// Frees the Row structs; Qt deletes the labels, edits and buttons together with their parent
// widget.
TQueryConditionFrm::~TQueryConditionFrm()
{
    for (Row* r : rows_)
        delete r;
}

// Creates the widgets of one row, wires them and registers the row for the later loops. Call it
// once per id: find returns the first match, and the named members hold one widget each.
void TQueryConditionFrm::addRow(ConditionRow id, const QString& label, const QString& caption, const QString& kind,
                                const QString& defaultText)
{
    auto* r = new Row;
    r->id = id;
    r->caption = caption;
    r->kind = kind;
    r->defaultText = defaultText;
    // The count before the push is the grid line: the first row gets 0, the second 1.
    const int at = int(rows_.size());
    r->label = new QLabel(label, GbCondition);
    r->edit = new QLineEdit(GbCondition);
    r->edit->setObjectName(QString::fromLatin1(editName(id)));
    // This filter gives the field its double click and Enter handling, see eventFilter.
    r->edit->installEventFilter(this);
    QString buttonName = QString::fromLatin1(editName(id));
    // Swaps the prefix: edtKtype becomes btnKtype.
    buttonName.replace(0, 3, QStringLiteral("btn"));
    r->button = new QPushButton(QStringLiteral("..."), GbCondition);
    r->button->setObjectName(buttonName);
    // Push buttons in a QDialog are auto-default unless told otherwise; switched off, this one
    // cannot take Enter in place of OK.
    r->button->setAutoDefault(false);
    r->button->setFixedWidth(24);
    // Enter and a double click in the field pick: the button takes no Tab stop.
    r->button->setFocusPolicy(Qt::NoFocus);
    rowsGrid_->addWidget(r->label, at, 0);
    rowsGrid_->addWidget(r->edit, at, 1);
    rowsGrid_->addWidget(r->button, at, 2);
    connect(r->button, &QPushButton::clicked, this, [this, id] { PickRow(id); });
    rows_.push_back(r);
    switch (id) {
    case ConditionRow::Partner:
        edtBtype = r->edit, btnBtype = r->button;
        break;
    case ConditionRow::Employee:
        edtEtype = r->edit, btnEtype = r->button;
        break;
    case ConditionRow::Employee2:
        edtEtype2 = r->edit, btnEtype2 = r->button;
        // The label is kept as well, because FormShow rewrites its text from the current caption.
        LblEtype2 = r->label;
        LblEtype2->setObjectName(QStringLiteral("LblEtype2"));
        break;
    case ConditionRow::Warehouse:
        edtKtype = r->edit, btnKtype = r->button;
        break;
    case ConditionRow::Warehouse2:
        edtKtype2 = r->edit, btnKtype2 = r->button;
        break;
    case ConditionRow::Goods:
        edtPtype = r->edit, btnPtype = r->button;
        break;
    }
}

// The order of the calls is the order on screen and on Enter's way. If the second employee's
// caption is X, the label reads "X:", the picker caption 选择X and the name without a pick 全部X.
void TQueryConditionFrm::addMouldRows()
{
    const QString e2 = etype2Caption();
    addRow(ConditionRow::Partner, QStringLiteral("往来单位："), QStringLiteral("选择往来单位"), QStringLiteral("btype"), QStringLiteral("全部单位"));
    addRow(ConditionRow::Employee, QStringLiteral("经  手  人："), QStringLiteral("选择经手人"),
           QStringLiteral("etype"),
           QStringLiteral("全部职员"));
    addRow(ConditionRow::Employee2, e2 + QLatin1Char(':'), QStringLiteral("选择") + e2, QStringLiteral("etype"), QStringLiteral("全部") + e2);
    addRow(ConditionRow::Warehouse, QStringLiteral("仓库名称："), QStringLiteral("选择仓库名称"),
           QStringLiteral("ktype"),
           QStringLiteral("全部仓库"));
    addRow(ConditionRow::Goods, QStringLiteral("商品名称："), QStringLiteral("选择商品名称"), QStringLiteral("ptype"), QStringLiteral("全部商品"));
}

// Call it once per dialog, since it creates the dates, the check box and the buttons anew.
// enterStops_ must be filled before, because the Tab order is worked out from it here.
void TQueryConditionFrm::addDatesAndButtons(bool datesInConditionBox)
{
    // The protected constructor installed a QVBoxLayout, which makes this unchecked cast valid.
    auto* v = static_cast<QVBoxLayout*>(layout());
    DtpBegin = NewQueryDateEdit("DtpBegin");
    DtpEnd = NewQueryDateEdit("DtpEnd");
    // Parented by the layout, after the dates, so it follows them in the Tab chain.
    ChkRemember = new QCheckBox(QStringLiteral("记忆查询日期"));
    ChkRemember->setObjectName(QStringLiteral("ChkRemember"));
    for (QWidget* w : {static_cast<QWidget*>(DtpBegin), static_cast<QWidget*>(DtpEnd),
                       static_cast<QWidget*>(ChkRemember)})
        w->installEventFilter(this);
    auto putDates = [&](QGridLayout* g, int at) {
        g->addWidget(new QLabel(QStringLiteral("开始日期：  "), this), at, 0);
        g->addWidget(DtpBegin, at, 1);
        g->addWidget(new QLabel(QStringLiteral("结束日期：  "), this), at + 1, 0);
        g->addWidget(DtpEnd, at + 1, 1);
        g->addWidget(ChkRemember, at + 2, 1);
    };
    if (datesInConditionBox) {
        // The dates stand above the rows, inside the condition box.
        auto* g = new QGridLayout;
        putDates(g, 0);
        // Inserting the grid makes its widgets children of GbCondition, and enterOrder tests that
        // parentage to see that the dates come first. Index 0 pushes rowsGrid_ down to 1.
        static_cast<QVBoxLayout*>(GbCondition->layout())->insertLayout(0, g);
    } else {
        auto* box = new QGroupBox(QStringLiteral("查询时间"), this);
        box->setObjectName(QStringLiteral("GbDate"));
        auto* g = new QGridLayout(box);
        putDates(g, 0);
        v->addWidget(box);
    }
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnOk = plat::addButton(this, bar, "BtnOk", "确定&O");
    BtnCancel = plat::addButton(this, bar, "BtnCancel", "取消&C");
    setDefaultButton(BtnOk);
    v->addLayout(bar);
    // Tab walks the fields in the order Enter does.
    const std::vector<QWidget*> order = enterOrder();
    // Stops before OK, the last element. With five rows and no extra stops the order has nine
    // entries, so i runs from 1 to 7 and chains the eight fields. The layouts must have parented
    // the widgets by now, as setTabOrder needs both in one window.
    for (size_t i = 1; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The lambda calls the virtual Ok, so the override of a derived dialog runs.
    connect(BtnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TQueryConditionFrm::Row* TQueryConditionFrm::find(ConditionRow id) const
{
    for (Row* r : rows_)
        if (r->id == id) return r;
    return nullptr;
}

// Returns null for the date edits and check boxes, which is how eventFilter tells a row from the
// other stops.
TQueryConditionFrm::Row* TQueryConditionFrm::findEdit(QObject* o) const
{
    for (Row* r : rows_)
        if (r->edit == o) return r;
    return nullptr;
}

// A row the dialog lacks is ignored. A hidden one stays in rows_, and moveOn steps over it because
// its edit is not visible.
void TQueryConditionFrm::HideRow(ConditionRow row)
{
    if (Row* r = find(row)) {
        r->label->hide();
        r->edit->hide();
        r->button->hide();
    }
}

// Also blocks picking, since PickRow refuses a row whose edit is disabled.
void TQueryConditionFrm::DisableRow(ConditionRow row)
{
    if (Row* r = find(row)) {
        r->label->setEnabled(false);
        r->edit->setEnabled(false);
        r->button->setEnabled(false);
    }
}

// Puts the dialog into its start state. The picks are cleared, so Ok sees only codes picked after
// this point.
void TQueryConditionFrm::FormShow()
{
    for (Row* r : rows_) {
        r->picked.clear();
        r->pickedName.clear();
    }
    DtpBegin->setDate(StoredSearchDate(QStringLiteral("SearchBeginDate")));
    // EndDate::Today ignores the stored end date; the begin date comes from the store either way.
    DtpEnd->setDate(endDate_ == EndDate::Today ? plat::env::today() : StoredSearchDate(QStringLiteral("SearchEndDate")));
    if (LblEtype2) LblEtype2->setText(etype2Caption() + QLatin1Char(':'));
}

// Opens the record picker with the row's current text and takes over name and code together. False
// covers a missing row, a disabled row and a picker closed without a choice alike.
bool TQueryConditionFrm::PickRow(ConditionRow row)
{
    Row* r = find(row);
    if (!r || !r->edit->isEnabled()) return false;
    const auto picked = SelectRecord(r->kind, r->caption, r->edit->text());
    // Nothing picked: the earlier pick and the typed text stay.
    if (!picked) return false;
    r->edit->setText(picked->name);
    r->picked = picked->id;
    // Read back from the field, not from the record, since a line edit can cut text to its maximum
    // length; eventFilter needs exactly what the field holds.
    r->pickedName = r->edit->text();
    return true;
}

// Worked out anew on each call, so rows added after addDatesAndButtons are included. Hidden and
// disabled fields are in the list too; moveOn skips them.
std::vector<QWidget*> TQueryConditionFrm::enterOrder() const
{
    std::vector<QWidget*> rows;
    for (const Row* r : rows_)
        rows.push_back(r->edit);
    rows.insert(rows.end(), enterStops_.begin(), enterStops_.end());
    const std::vector<QWidget*> dates{DtpBegin, DtpEnd, ChkRemember};
    // The dates lead where they stand above the rows.
    const bool datesFirst = GbCondition->isAncestorOf(DtpBegin);
    std::vector<QWidget*> out = datesFirst ? dates : rows;
    const std::vector<QWidget*>& second = datesFirst ? rows : dates;
    // The long dialog gives five row edits, four bill check boxes, the three date stops and OK;
    // the balance dialog gives the three date stops, three row edits and OK.
    out.insert(out.end(), second.begin(), second.end());
    out.push_back(BtnOk);
    return out;
}

// Focuses the next usable stop, without wrapping round. In the long dialog's sale mode the
// purchase check boxes sit in a hidden box and count as not visible, so Enter in the goods field
// lands on ChkSale.
void TQueryConditionFrm::moveOn(QObject* from)
{
    const std::vector<QWidget*> order = enterOrder();
    const auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end()) return;
    for (auto it = at + 1; it != order.end(); ++it)
        if ((*it)->isEnabled() && (*it)->isVisible()) {
            // From the last field onto OK, which the next Enter presses.
            (*it)->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Text typed without a pick does not count: a warehouse field holding "abc" but never picked gives
// an empty ktypeId and the name 全部仓库.
void TQueryConditionFrm::Ok()
{
    for (Row* r : rows_) {
        const QString name = r->picked.isEmpty() ? r->defaultText : r->edit->text();
        const auto [code, nameField] = conditionFields(r->id);
        answer_.*code = r->picked;
        answer_.*nameField = name;
    }
    const auto [begin, end] = TakeQueryDates(DtpBegin, DtpEnd);
    answer_.beginDate = begin;
    answer_.endDate = end;
    if (ChkRemember->isChecked()) StoreSearchDates(begin, end);
    // Accepting comes last, because it ends the modal run and the caller then reads answer_.
    accept();
}

// Sees the events of the row edits, dates and check boxes before they do. Returning true swallows
// the event; an Enter let through could reach QDialog, which presses the default button, here OK.
bool TQueryConditionFrm::eventFilter(QObject* o, QEvent* e)
{
    if (Row* r = findEdit(o)) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            PickRow(r->id);
            // Swallowed even after a cancelled pick, so the line edit does not select the word
            // under the mouse.
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // The keypad's Enter carries KeypadModifier and is accepted; with Shift, Ctrl or Alt held
        // the key goes its normal way.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & ~Qt::KeypadModifier)) {
            // A typed name opens the picker filtered by it; Enter then moves
            // on after a pick, and at once from an untouched field. A pick
            // given up keeps the typed text and the focus, from an empty
            // field it moves on.
            Row* r = findEdit(o);
            // After a pick the text equals pickedName, so the next Enter moves on; change one
            // letter and the picker opens again. With enterPicks_ it opens on each Enter, even in
            // an empty field.
            if (r && (enterPicks_ || (!r->edit->text().isEmpty() && r->edit->text() != r->pickedName))) {
                if (!PickRow(r->id) && !r->edit->text().isEmpty()) return true;
            }
            moveOn(o);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- long

TLongQueryConditionFrm::TLongQueryConditionFrm(QWidget* parent) : TQueryConditionFrm(parent, EndDate::Today)
{
    setObjectName(QStringLiteral("TLongQueryConditionFrm"));
    addMouldRows();
    // The reference parameters set the members directly. Both boxes start ticked, so an untouched
    // dialog asks for both bill types.
    auto bills = [this](const char* name, const char* first, const char* second, QCheckBox*& a, QCheckBox*& b) {
        auto* g = new QGroupBox(QStringLiteral("选择单据"), conditionArea_);
        g->setObjectName(QString::fromLatin1(name));
        auto* v = new QVBoxLayout(g);
        a = new QCheckBox(QString::fromUtf8(first), g);
        b = new QCheckBox(QString::fromUtf8(second), g);
        a->setChecked(true);
        b->setChecked(true);
        v->addWidget(a);
        v->addWidget(b);
        v->addStretch();
        conditionArea_->layout()->addWidget(g);
        return g;
    };
    GbBuy = bills("GbBuy", "进货单", "进货退货单", ChkBuy, ChkBuyBack);
    GbSale = bills("GbSale", "销售单", "销售退货单", ChkSale, ChkSaleBack);
    ChkBuy->setObjectName(QStringLiteral("ChkBuy"));
    ChkBuyBack->setObjectName(QStringLiteral("ChkBuyBack"));
    ChkSale->setObjectName(QStringLiteral("ChkSale"));
    ChkSaleBack->setObjectName(QStringLiteral("ChkSaleBack"));
    // Both groups are listed, because QueryMode is not yet set during construction; visibility
    // decides later which of them Enter stops at.
    enterStops_ = {ChkBuy, ChkBuyBack, ChkSale, ChkSaleBack};
    for (QWidget* w : enterStops_)
        w->installEventFilter(this);
    GbSale->hide();
    addDatesAndButtons();
}

// QueryMode must be set before the dialog shows. Any value other than "sale" brings up the
// purchase box.
void TLongQueryConditionFrm::FormShow()
{
    TQueryConditionFrm::FormShow();
    // The two bill boxes share one place; the mode's box is in front.
    const bool sale = QueryMode == QLatin1String("sale");
    GbSale->setVisible(sale);
    GbBuy->setVisible(!sale);
}

// Adds the bill type condition, then lets the base class gather the rest; the base call stays last
// because it accepts the dialog. With a mode other than "sale" or "buy", billTypes keeps its
// value.
void TLongQueryConditionFrm::Ok()
{
    QCheckBox* first = nullptr;
    QCheckBox* second = nullptr;
    QString a, b;
    if (QueryMode == QLatin1String("sale")) {
        first = ChkSale, second = ChkSaleBack, a = BillTypeCode(btSaleBill), b = BillTypeCode(btSalebackBill);
    } else if (QueryMode == QLatin1String("buy")) {
        first = ChkBuy, second = ChkBuyBack, a = BillTypeCode(btBuyBill), b = BillTypeCode(btBuybackBill);
    }
    if (first) {
        QStringList types;
        if (first->isChecked()) types << a;
        // In sale mode with only ChkSaleBack ticked, the list holds just the code of
        // btSalebackBill.
        if (second->isChecked()) types << b;
        // No type ticked selects no bill.
        answer_.billTypes = plat::Sql::in(u"billtype", types);
    }
    TQueryConditionFrm::Ok();
}

// ---------------------------------------------------------------- others

TMoveQueryConditionFrm::TMoveQueryConditionFrm(QWidget* parent) : TQueryConditionFrm(parent, EndDate::Stored)
{
    setObjectName(QStringLiteral("TMoveQueryConditionFrm"));
    const QString e2 = etype2Caption();
    addRow(ConditionRow::Warehouse, QStringLiteral("发货仓库："), QStringLiteral("选择发货仓库"),
           QStringLiteral("ktype"),
           QStringLiteral("全部仓库"));
    // Both warehouse rows pick from the same kind; the ids keep them apart, so the sender goes
    // into ktypeId and the receiver into ktype2Id.
    addRow(ConditionRow::Warehouse2, QStringLiteral("收货仓库："), QStringLiteral("选择收货仓库"),
           QStringLiteral("ktype"),
           QStringLiteral("全部仓库"));
    addRow(ConditionRow::Employee, QStringLiteral("经  手  人："), QStringLiteral("选择经手人"),
           QStringLiteral("etype"),
           QStringLiteral("全部职员"));
    addRow(ConditionRow::Employee2, e2 + QLatin1Char(':'), QStringLiteral("选择") + e2, QStringLiteral("etype"), QStringLiteral("全部") + e2);
    addDatesAndButtons();
}

TJXCQueryConditionFrm::TJXCQueryConditionFrm(QWidget* parent) : TQueryConditionFrm(parent, EndDate::Stored)
{
    setObjectName(QStringLiteral("TJXCQueryConditionFrm"));
    addRow(ConditionRow::Warehouse, QStringLiteral("仓    库：   "), QStringLiteral("选择仓库"),
           QStringLiteral("ktype"),
           QStringLiteral("全部仓库"));
    // Enter in the empty field opens the picker, and giving it up moves on to the begin date; with
    // text in the field, giving up keeps the focus there.
    enterPicks_ = true;
    addDatesAndButtons();
}

void TJXCQueryConditionFrm::FormShow()
{
    TQueryConditionFrm::FormShow();
    // Not null here, because the constructor added the Warehouse row.
    edtKtype->setFocus();
}

TBalanceQueryConditionFrm::TBalanceQueryConditionFrm(QWidget* parent) : TQueryConditionFrm(parent, EndDate::Today)
{
    setObjectName(QStringLiteral("TBalanceQueryConditionFrm"));
    setWindowTitle(QStringLiteral("查询条件"));
    // The rows added afterwards still land below the dates: they fill rowsGrid_, which the base
    // constructor created and the date grid was inserted above.
    addDatesAndButtons(true);
    const QString e2 = etype2Caption();
    addRow(ConditionRow::Partner, QStringLiteral("往来单位："), QStringLiteral("选择往来单位"), QStringLiteral("btype"), QStringLiteral("全部单位"));
    addRow(ConditionRow::Employee, QStringLiteral("经  手  人："), QStringLiteral("选择经手人"),
           QStringLiteral("etype"),
           QStringLiteral("全部职员"));
    addRow(ConditionRow::Employee2, e2 + QLatin1Char(':'), QStringLiteral("选择") + e2, QStringLiteral("etype"), QStringLiteral("全部") + e2);
}

// The caller owns the dialog and sets it up first, for example its QueryMode or hidden rows. The
// answer is returned as a copy; cancelling gives nullopt.
std::optional<QueryCondition> RunQueryCondition(TQueryConditionFrm& dlg)
{
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.Answer();
}
