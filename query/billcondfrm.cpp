/*
 * Collects search criteria for bills and turns them into one SQL condition with bound values. The
 * constructor lays out the fields and records the order in which Enter walks them; eventFilter,
 * moveOn and Pick carry out that walk, opening a record picker on the way where a field has one.
 * OkClick reads the fields, builds the condition and stores it in Where with the dates.
 * RunBillCondition runs a dialog built for that call and copies these results out once it was
 * accepted.
 */
#include "query/billcondfrm.h"

#include "query/dateselectfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "masterdata/selectfrm.h"
#include "platform/dates.h"
#include "platform/db.h"
#include "platform/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Built on the first call and shared from then on. The constructor fills the combo from this list
// and OkClick looks the code up by the combo's position, so both must see the same order: position
// 0 is all bills, position 1 is btBuyBill.
const std::vector<std::pair<QString, QString>>& TBillConfitionFrm::BillTypeItems()
{
    static const std::vector<std::pair<QString, QString>> items = [] {
        // The window captions of the types, in the combo's order.
        const TBillType order[] = {
            btBuyBill, btBuybackBill, btPayBill, btSaleBill, btSalebackBill, btGatheringBill, btMoveSameBill,
            btMoveDiffBill, btLossBill, btOverflowBill, btGiveMeBill, btGiveBill, btAdPriceBill, btProduceBill,
            btCashExpenseBill, btExpenseBill, btIncomeBill, btBankChangeBill, btFixedBuyBill, btFixedDepreciationBill,
            btFixedSaleBill, btExpenseHappenBill, btExpenseAllocateBill, btArIncBill, btArDecBill, btApIncBill,
            btApDecBill, btBankrollIncBill, btBankrollDecBill};
        // The empty code makes OkClick leave the bill type out of the condition.
        std::vector<std::pair<QString, QString>> out{{QStringLiteral("全部单据"), QString()}};
        for (const TBillType t : order) {
            const BillTypeInfo& b = BillTypeOf(t);
            out.emplace_back(b.windowCaption().trimmed(), b.codeText());
        }
        return out;
    }();
    return items;
}

TBillConfitionFrm::TBillConfitionFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested, true, true);
    setObjectName(QStringLiteral("TBillConfitionFrm"));
    setWindowTitle(QStringLiteral("条件选择"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto pickButton = [](const char* name) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("…"));
        return b;
    };
    DtpBeginDate = NewQueryDateEdit("DtpBeginDate");
    DtpEndDate = NewQueryDateEdit("DtpEndDate");
    CbxRem = new QCheckBox(QStringLiteral("记忆查询日期"));
    CbxRem->setObjectName(QStringLiteral("CbxRem"));
    EdtBtype = edit("EdtBtype");
    EdtEtype = edit("EdtEtype");
    EdtEtype2 = edit("EdtEtype2");
    EdtKtype = edit("EdtKtype");
    BtnBtype = pickButton("BtnBtype");
    BtnEtype = pickButton("BtnEtype");
    BtnEtype2 = pickButton("BtnEtype2");
    BtnKtype = pickButton("BtnKtype");
    CbbBillType = new QComboBox;
    CbbBillType->setObjectName(QStringLiteral("CbbBillType"));
    CbbBillType->setMaxVisibleItems(20);
    // Only the caption goes into the combo; the code is found again by position, so sorting the
    // combo or inserting an item here alone would select the wrong type.
    for (const auto& item : BillTypeItems())
        CbbBillType->addItem(item.first);
    EdtBillCode = edit("EdtBillCode");
    EdtSummary = edit("EdtSummary");
    EdtComment = edit("EdtComment");
    // Enter in a field moves on; a button is pressed only with the focus.
    BtnOK = new QPushButton(QStringLiteral("确定&O"));
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setAutoDefault(false);
    BtnClose = new QPushButton(QStringLiteral("取消&C"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAutoDefault(false);
    LabEtype2 = new QLabel(QStringLiteral("经手人二："));

    auto* group = new QGroupBox(QStringLiteral("查询条件"));
    auto* g = new QGridLayout(group);
    int row = 0;
    // Each call fills the next grid row, as row is captured by reference: label, field, then an
    // optional third widget. Adding them to the group's layout also gives these parentless widgets
    // their owner.
    auto line = [&](QWidget* label, QWidget* field, QWidget* extra = nullptr) {
        g->addWidget(label, row, 0);
        g->addWidget(field, row, 1);
        if (extra) g->addWidget(extra, row, 2);
        ++row;
    };
    line(new QLabel(QStringLiteral("开始时间：   ")), DtpBeginDate);
    line(new QLabel(QStringLiteral("结束时间：  ")), DtpEndDate, CbxRem);
    line(new QLabel(QStringLiteral("往来单位：")), EdtBtype, BtnBtype);
    line(new QLabel(QStringLiteral("经  手  人：")), EdtEtype, BtnEtype);
    line(LabEtype2, EdtEtype2, BtnEtype2);
    line(new QLabel(QStringLiteral("仓        库：")), EdtKtype, BtnKtype);
    line(new QLabel(QStringLiteral("单据类型：")), CbbBillType);
    line(new QLabel(QStringLiteral("单据编号：")), EdtBillCode);
    line(new QLabel(QStringLiteral("摘         要：")), EdtSummary);
    line(new QLabel(QStringLiteral("附加说明：")), EdtComment);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("注： 除单据类型外条件类型为包含 ")));
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(group);
    v->addLayout(buttons);

    const std::pair<QToolButton*, QLineEdit*> pickers[] = {
        {BtnBtype, EdtBtype}, {BtnEtype, EdtEtype}, {BtnEtype2, EdtEtype2}, {BtnKtype, EdtKtype}};
    for (const auto& [button, field] : pickers) {
        // The lambda outlives this loop turn, so it captures a plain pointer by value.
        QLineEdit* f = field;
        connect(button, &QToolButton::clicked, this, [this, f] { Pick(f); });
        // Without focus of its own the button leaves the cursor in the text field when clicked,
        // and Tab passes it by.
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The order runs down the screen. The picker buttons and BtnClose are left out, so Enter never
    // lands on them.
    enterOrder_ = {DtpBeginDate, DtpEndDate, CbxRem,     EdtBtype,   EdtEtype,  EdtEtype2,
                   EdtKtype,     CbbBillType, EdtBillCode, EdtSummary, EdtComment, BtnOK};
    // BtnOK stays unfiltered: the filter would swallow its Enter, and moveOn finds nothing after
    // it.
    for (QWidget* w : enterOrder_)
        if (w != BtnOK) w->installEventFilter(this);
    connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
    connect(BtnClose, &QPushButton::clicked, this, [this] { CancelClick(); });
}

bool TBillConfitionFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Enter on the number pad carries KeypadModifier, which is masked out here. With Shift,
        // Ctrl or Alt held the key is passed on as usual.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & ~Qt::KeypadModifier)) {
            // Null for the date pickers, the check box and the combo, which therefore just move
            // on.
            auto* field = qobject_cast<QLineEdit*>(o);
            // Enter in a picker's field opens the picker, filtered by what the
            // field holds; after a pick, or a pick given up in an empty field,
            // it hands on to the next, as the other fields do. A pick given up
            // keeps a typed text and the focus.
            const bool picks =
                field && (field == EdtBtype || field == EdtEtype || field == EdtEtype2 || field == EdtKtype);
            // The order of the tests matters: Pick runs for picker fields only, and the text is
            // read after the picker has closed.
            if (!picks || Pick(field) || field->text().isEmpty()) moveOn(static_cast<QWidget*>(o));
            // The key is consumed even when the focus stays put, so neither the field nor the
            // dialog acts on it again.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Goes forward only and does not wrap round. Disabled and hidden widgets are skipped; if none is
// left, or the start is not in the list, the focus stays where it is.
void TBillConfitionFrm::moveOn(QWidget* from)
{
    const auto at = std::find(enterOrder_.begin(), enterOrder_.end(), from);
    if (at == enterOrder_.end()) return;
    for (auto it = at + 1; it != enterOrder_.end(); ++it)
        if ((*it)->isEnabled() && (*it)->isVisible()) {
            // From the last field onto OK, which the next Enter presses.
            (*it)->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void TBillConfitionFrm::FormShow()
{
    // Replaces the constructor's placeholder label with the caption in force when the dialog is
    // shown; Pick uses the same caption for its title.
    LabEtype2->setText(MainFrm->Etype2Caption + QStringLiteral("：    "));
    ShowSearchDates(DtpBeginDate, DtpEndDate);
}

bool TBillConfitionFrm::Pick(QLineEdit* field)
{
    QString caption;
    // Both employee fields search the same kind of record and differ only in the title, so this
    // default serves the two.
    QString kind = QStringLiteral("etype");
    if (field == EdtBtype) {
        caption = QStringLiteral("选择往来单位");
        kind = QStringLiteral("btype");
    } else if (field == EdtEtype) {
        caption = QStringLiteral("选择经手人");
    } else if (field == EdtEtype2) {
        caption = QStringLiteral("选择") + MainFrm->Etype2Caption;
    } else if (field == EdtKtype) {
        caption = QStringLiteral("选择仓库");
        kind = QStringLiteral("ktype");
    } else {
        // A field without a picker opens nothing and counts as not picked.
        return false;
    }
    const auto picked = SelectRecord(kind, caption, field->text());
    if (!picked) return false;
    // Only the name is kept, not the record's identity. OkClick then searches for names containing
    // it, so picking "North" also finds bills of "North East".
    field->setText(picked->name);
    return true;
}

void TBillConfitionFrm::OkClick()
{
    const auto [begin, end] = TakeQueryDates(DtpBeginDate, DtpEndDate);
    // Unticked, the dates still limit this query but are not stored.
    if (CbxRem->isChecked()) {
        StoreSearchDates(begin, end);
    }
    // The typed texts are matched literally: bound values, "%" and "_" escaped.
    plat::Sql where = AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("i.billdate"), begin, end);
    // Adds to where through the reference, and an empty field adds no condition. The text is not
    // trimmed, so a single space counts as something to search for. Column names come from the
    // literals below; the typed text is passed separately.
    auto contains = [&where](const char* column, QLineEdit* field) {
        if (!field->text().isEmpty()) where.andWhere(plat::Sql::contains({QString::fromLatin1(column)}, field->text()));
    };
    contains("b.fullname", EdtBtype);
    contains("e.fullname", EdtEtype);
    contains("e2.fullname", EdtEtype2);
    contains("k.fullname", EdtKtype);
    // A combo with nothing selected reports -1, which is raised to 0 and so means all bills.
    const QString type = BillTypeItems().at(std::max(0, CbbBillType->currentIndex())).second;
    // The type must match exactly, unlike the contained texts around it.
    if (!type.isEmpty()) where.andWhere(plat::Sql(QStringLiteral("i.billtype=?"), {type}));
    contains("i.billcode", EdtBillCode);
    contains("i.summary", EdtSummary);
    contains("i.comment", EdtComment);
    // Set only once the condition is complete, so an exception while building it leaves no partial
    // condition behind.
    Where = where;
    BeginDate = begin;
    EndDate = end;
    accept();
}

void TBillConfitionFrm::CancelClick()
{
    // Where and the dates are left alone; the dialog's result code is what tells the caller that
    // nothing was confirmed.
    reject();
}

std::optional<BillCondition> RunBillCondition(QWidget* parent)
{
    TBillConfitionFrm dlg(parent);
    // Both tests are needed: the result code rules out a cancelled dialog, and Where must hold a
    // value before it is dereferenced below.
    if (plat::ui::execModal(&dlg) != QDialog::Accepted || !dlg.Where) return std::nullopt;
    return BillCondition{dlg.BeginDate, dlg.EndDate, *dlg.Where};
}
