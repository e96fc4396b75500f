/*
 * Builds and runs the entry window of a money bill from a MoneyBillDesc, which decides what fields
 * exist, what the checks demand and what columns are written. The account grid is the centre: a
 * pick puts an account id in a row, edits format the amount, and CalcTotals turns the rows into
 * the text of totalsum. That label is then the source for the amount at once, the checks, the
 * header fields and the summary, so it has to be current before a bill is checked or written.
 * Loading goes the other way, from billindex and the detail table into the same widgets and id
 * members. Writing converts texts strictly and so relies on ValidateFields and ValidateLines
 * having passed.
 */
#include "bills/money/moneybill.h"

#include "bills/common/billamounts.h"
#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "masterdata/selectfrm.h"
#include "platform/db.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "posting/billwriter.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace moneycol;

namespace {

// A number rounded to the amount decimals, as FormatAmount writes it.
double AsAmount(double v)
{
    // The detour through text gives both sides of a comparison the same rounding, so two amounts
    // that look equal on screen compare equal in ValidateFields.
    return StrToFloatOrZero(FormatAmount(v));
}

} // namespace

// Optional widgets are made just where the description asks for them, and the other methods test
// those pointers before use. md_ is a reference, so the description has to outlive the window. The
// object names given here matter beyond styling: FillPrintJob finds its values by them.
TMoneyBillFrm::TMoneyBillFrm(const MoneyBillDesc& desc, QWidget* parent) : TBillFrame(desc.frame, parent), md_(desc)
{
    using Account = MoneyBillDesc::Account;
    resize(md_.size);
    if (md_.partner) {
        EdtBtype = makeEdit("EdtBtype");
        SbBtype = makeSpeedButton("SbBtype");
        Label13 = makeLabel(md_.balanceLabel, "Label13");
        lblAp = makeLabel(QStringLiteral("0"), "lblAp");
        lblAp->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
        lblAp->setMinimumWidth(90);
    }
    EdtEtype = makeEdit("EdtEtype");
    SbEtype = makeSpeedButton("SbEtype");
    EdtEtype2 = makeEdit("EdtEtype2");
    SbEtype2 = makeSpeedButton("SbEtype2");
    lbletype2 = makeLabel(QStringLiteral("经手人二："), "lbletype2");
    EdtSummary = makeEdit("EdtSummary");
    EdtComment = makeEdit("EdtComment");

    int row = 0;
    if (md_.partner) {
        headerGrid->addWidget(makeLabel(md_.partnerLabel), row, 0);
        headerGrid->addLayout(withButton(EdtBtype, SbBtype), row, 1);
        headerGrid->addWidget(Label13, row, 2);
        headerGrid->addWidget(lblAp, row, 3);
        ++row;
    }
    headerGrid->addWidget(makeLabel(QStringLiteral("经  手  人：")), row, 0);
    headerGrid->addLayout(withButton(EdtEtype, SbEtype), row, 1);
    headerGrid->addWidget(lbletype2, row, 2);
    headerGrid->addLayout(withButton(EdtEtype2, SbEtype2), row, 3);
    ++row;
    headerGrid->addWidget(makeLabel(QStringLiteral("摘         要：")), row, 0);
    headerGrid->addWidget(EdtSummary, row, 1);
    headerGrid->addWidget(makeLabel(QStringLiteral("附加说明：")), row, 2);
    headerGrid->addWidget(EdtComment, row, 3);
    headerGrid->setColumnStretch(1, 1);
    headerGrid->setColumnStretch(3, 1);

    totalsum = makeLabel(QStringLiteral("0"), "totalsum");
    totalsum->setStyleSheet(QStringLiteral("font-weight: bold;"));
    totalsum->setMinimumWidth(90);
    footerRow1->addWidget(makeLabel(QStringLiteral("合计金额： ")));
    footerRow1->addWidget(totalsum);
    footerRow1->addSpacing(24);

    // A HiddenCash bill gets no field here; its AtypeId is set in NewBill without being shown.
    if (md_.account == Account::Visible) {
        EdtBank = makeEdit("EdtBank");
        EdtBank->setText(QStringLiteral("现金"));
        EdtBank->setMinimumWidth(120);
        SpeedButton4 = makeSpeedButton("SpeedButton4");
        footerRow1->addWidget(makeLabel(md_.accountLabel, "Label9"));
        footerRow1->addLayout(withButton(EdtBank, SpeedButton4));
        footerRow1->addSpacing(12);
    }
    // OutIsTotal gets no amount field either, as HeaderFields takes the bill total for it. A null
    // EdtPayMoney therefore means there is no amount to check or copy.
    if (md_.atOnce == MoneyBillDesc::AtOnce::Out || md_.atOnce == MoneyBillDesc::AtOnce::In) {
        EdtPayMoney = makeEdit("EdtPayMoney");
        EdtPayMoney->setAlignment(Qt::AlignRight);
        EdtPayMoney->setMinimumWidth(100);
        SpeedButton5 = makeSpeedButton("SpeedButton5");
        SpeedButton5->setText(QStringLiteral("="));
        footerRow1->addWidget(makeLabel(md_.amountLabel, "Label10"));
        footerRow1->addLayout(withButton(EdtPayMoney, SpeedButton5));
        connect(SpeedButton5, &QToolButton::clicked, this, [this] { BillAction([this] { SpeedButton5Click(); }); });
    }
    footerRow1->addStretch();

    // Each picker receives the address of the id member that belongs to its edit. The checks and
    // HeaderFields read those members, not the names shown in the edits.
    if (md_.partner)
        addPicker({EdtBtype, SbBtype, md_.partnerPicker, QStringLiteral("btype"), &BtypeId, EdtEtype, true, true, true,
                   false, [this](const TPickedRecord& r) { partnerPicked(r); }});
    addPicker({EdtEtype,
               SbEtype,
               QStringLiteral("选择经手人"),
               QStringLiteral("etype"),
               &EtypeId,
               EdtEtype2,
               true,
               true,
               true,
               false,
               {}});
    addPicker(
        {EdtEtype2, SbEtype2, QString(), QStringLiteral("etype"), &Etype2Id, EdtSummary, true, true, true, false, {}});
    if (EdtBank)
        addPicker({EdtBank, SpeedButton4, md_.accountPicker, QStringLiteral("bank"), &AtypeId, nullptr, false, false,
                   md_.enterInAccountOpens, md_.accountCancelKeeps,
                   [this](const TPickedRecord&) { focusOn(EdtPayMoney); }});
    // These plain edits have no picker; their Enter key is handled in eventFilter of this class.
    for (QLineEdit* e : {EdtSummary, EdtComment, EdtPayMoney})
        if (e) e->installEventFilter(this);

    // The account grid.
    sg->setColCount(Count);
    sg->setRowCount(md_.initialRows);
    // The array covers columns 0 to 4, so the test c < 5 keeps the index inside it; columns 5 to
    // 29 get a width of 40.
    const int widths[] = {40, 104, 115, 78, 107};
    for (int c = 0; c < Count; ++c)
        sg->setColWidth(c, c < 5 ? widths[c] : 40);
    sg->setDefaultRowHeight(22);
    sg->setColAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
    sg->setAlternatingRowColors(md_.rowBands);
    sg->installEventFilter(this);
    connect(sg, &plat::StringGrid::cellEdited, this,
            [this](int c, int r) { BillAction([this, c, r] { sgCellsChanged(c, r); }); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int c, int r) { BillAction([this, c, r] { sgDblClick(c, r); }); });

    N1 = pm1->addAction(QStringLiteral("删除此行"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, [this] { BillAction([this] { N1Click(); }); });
}

// The partner edit is null on a bill without a partner and must stay out of the list; the other
// four are made for every description.
std::vector<QWidget*> TMoneyBillFrm::headerTabs() const
{
    std::vector<QWidget*> out;
    if (EdtBtype) out.push_back(EdtBtype);
    for (QWidget* w : {EdtEtype, EdtEtype2, EdtSummary, EdtComment})
        out.push_back(w);
    return out;
}

// The grid comes first, then the money account and the amount at once where the description has
// them.
std::vector<QWidget*> TMoneyBillFrm::bodyTabs() const
{
    std::vector<QWidget*> out{sg};
    for (QWidget* w : {EdtBank, EdtPayMoney})
        if (w) out.push_back(w);
    return out;
}

// The id column decides, not the code or name. Text typed into the code cell as a filter does not
// make the row a line until an account is picked.
bool TMoneyBillFrm::IsLine(int row) const
{
    return !sg->cell(Id, row).isEmpty();
}

// Keeps the lines free of gaps: row 3 may be filled once row 2 holds an account. Row 1 has just
// the title row above it, so it passes without a look at the grid.
bool TMoneyBillFrm::rowAboveHasAccount(int row) const
{
    return row <= 1 || IsLine(row - 1);
}

// Row 0 holds the titles, so a smaller start is raised to 1. Passing the last row numbers a newly
// added row alone.
void TMoneyBillFrm::numberRows(plat::StringGrid* grid, int from)
{
    for (int r = std::max(from, 1); r < grid->rowCount(); ++r)
        grid->setCell(0, r, QString::number(r));
}

void TMoneyBillFrm::writeTitles()
{
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(Code, 0, md_.col1Title);
    sg->setCell(Name, 0, md_.col2Title);
    sg->setCell(Amount, 0, md_.col3Title);
    sg->setCell(Comment, 0, QStringLiteral("备注"));
    sg->setCell(Id, 0, md_.col21Title);
}

// Empties the grid before the base reset and the header edits after it. Ids other than AtypeId are
// not touched in this override.
void TMoneyBillFrm::ResetBill()
{
    sg->clearAll(true);
    numberRows(sg);
    sg->setCurrentCell(Code, 1);
    TBillFrame::ResetBill();
    // For bills that do have a money account the id is left here; NewBill sets it to cash, and
    // LoadBill reads it where the account is shown or kept hidden.
    if (md_.account == MoneyBillDesc::Account::None) AtypeId.clear();
    for (QLineEdit* e : {EdtBtype, EdtEtype, EdtEtype2, EdtComment, EdtSummary, EdtPayMoney})
        if (e) e->clear();
    totalsum->setText(QStringLiteral("0.00"));
    // The partner went, so does its balance: the label reads as when the window opened.
    if (lblAp) lblAp->setText(QStringLiteral("0"));
    // The caption of the second employee is a setting of the main window. Reading it again at each
    // reset keeps the label and the picker title in step with it.
    lbletype2->setText(MainFrm->Etype2Caption);
    pickerOf(EdtEtype2)->caption = QStringLiteral("选择") + MainFrm->Etype2Caption;
    writeTitles();
    // Stands after the base reset so that it sees the BillId which that reset leaves behind.
    if (md_.printNeedsBillId) BtnPrint->setEnabled(!BillId.isEmpty());
    widenToWholeLine({sg});
}

// The base call comes first, so the account, date state and focus set below it are the ones that
// last.
void TMoneyBillFrm::NewBill()
{
    TBillFrame::NewBill();
    // The id and the text in EdtBank have to name the same account. A HiddenCash bill takes the
    // cash id too, though it has no edit to show it.
    if (md_.account == MoneyBillDesc::Account::None)
        AtypeId.clear();
    else
        AtypeId = AtypeCash;
    if (EdtBank) EdtBank->setText(QStringLiteral("现金"));
    if (md_.dateEditableInNew) billdate->setEnabled(true);
    focusOn(md_.partner ? static_cast<QWidget*>(EdtBtype) : EdtEtype);
}

// The button that copies the total is hidden as well as disabled when the bill cannot be edited;
// SpeedButton5Click checks the mode once more for itself.
void TMoneyBillFrm::SetEditable(bool editable, bool red)
{
    TBillFrame::SetEditable(editable, red);
    if (SpeedButton5) {
        SpeedButton5->setEnabled(editable);
        SpeedButton5->setVisible(editable);
    }
}

// The left joins keep the bill readable when its partner, an employee or the account has no
// matching record: the row still comes back, with that name empty. An empty result therefore means
// that the bill itself is gone.
bool TMoneyBillFrm::loadHeader(plat::Row& head)
{
    const plat::Rows rows = dm->adocon.query(
        QStringLiteral("select i.*, b.fullname as bname, e.fullname as ename, e2.fullname as e2name, "
                       "b.artotal as bartotal, b.aptotal as baptotal, a.fullname as aname "
                       "from billindex i left join b_btype b on i.btypeid=b.typeid "
                       "left join b_employee e on i.etypeid=e.typeid left join b_atype a on i.atypeid=a.typeid "
                       "left join b_employee e2 on i.etypeid2=e2.typeid where i.billid=?"),
        {BillId.trimmed().toLongLong()});
    if (rows.empty()) {
        plat::ui::warn(QStringLiteral("警告"), QStringLiteral("该单据不存在！"));
        return false;
    }
    head = rows.first();
    return true;
}

// Stops before changing a field when the header row is missing; loadHeader has shown the message
// by then. Header and lines come from two queries, joined by the same BillId.
bool TMoneyBillFrm::LoadBill()
{
    plat::Row h;
    if (!loadHeader(h)) return false;
    RedWord = int(h.integer("redword"));
    EtypeId = h.str("etypeid");
    Etype2Id = h.str("etypeid2");
    if (md_.partner) {
        BtypeId = h.str("btypeid");
        EdtBtype->setText(h.str("bname"));
        // Loading has its own balance rule, separate from the one partnerPicked uses, so the two
        // may order or sign the balances differently.
        lblAp->setText(md_.balanceOnLoad.text(h.str("bartotal"), h.str("baptotal")));
    }
    if (md_.account == MoneyBillDesc::Account::Visible) {
        AtypeId = h.str("atypeid");
        EdtBank->setText(h.str("aname"));
    }
    // These ids have no widget on such a bill. They are held in the members so that HeaderFields
    // can write them back unchanged.
    if (md_.keepsHiddenIds) {
        BtypeId = h.str("btypeid");
        AtypeId = h.str("atypeid");
    }
    EdtBillcode->setText(h.str("billcode"));
    billdate->setText(h.str("billdate"));
    EdtEtype->setText(h.str("ename"));
    EdtEtype2->setText(h.str("e2name"));
    EdtSummary->setText(h.str("summary"));
    EdtComment->setText(h.str("comment"));
    // The stored total is shown as it is, not summed again from the lines.
    totalsum->setText(FormatAmount(h.str("total")));
    // EdtPayMoney exists for In and Out alone, so whatever is not In must be Out here.
    if (EdtPayMoney) EdtPayMoney->setText(h.str(md_.atOnce == MoneyBillDesc::AtOnce::In ? "intotal" : "outtotal"));

    const plat::Rows lines =
        dm->adocon.query(QStringLiteral("select d.atypeid, d.total, d.comment, a.usercode, a.fullname from %1 d "
                                        "left join b_atype a on d.atypeid=a.typeid where d.billid=? order by d.orderid")
                             .arg(md_.detailTable),
                         {BillId.trimmed().toLongLong()});
    // One row more than the lines, for the titles: 3 lines give 4 rows, numbered 1 to 3. A bill
    // without lines keeps the rows the grid already has.
    if (!lines.empty()) {
        sg->setRowCount(lines.count() + 1);
        numberRows(sg);
    }
    sg->beginUpdate();
    // Grid rows count from 1 and query rows from 0, hence k - 1.
    for (int k = 1; k <= lines.count(); ++k) {
        const plat::Row l = lines.row(k - 1);
        sg->setCell(Code, k, l.str("usercode"));
        sg->setCell(Name, k, l.str("fullname"));
        sg->setCell(Amount, k, l.str("total"));
        sg->setCell(Comment, k, l.str("comment"));
        sg->setCell(Id, k, l.str("atypeid"));
    }
    sg->endUpdate();
    return true;
}

// Both balances come with the picked record, so no query is needed. The rule for picks chooses
// which one is shown.
void TMoneyBillFrm::partnerPicked(const TPickedRecord& r)
{
    lblAp->setText(md_.balanceOnPick.text(r.arTotal, r.apTotal));
}

// Copies the text of the total as shown, so the amount satisfies the rule that it must equal the
// total until a line changes. Bills without the amount field leave at once.
void TMoneyBillFrm::SpeedButton5Click()
{
    if (BillMode == bfmView || !EdtPayMoney) return;
    EdtPayMoney->setText(totalsum->text());
}

// A text that is no number stays as typed, so that ValidateLines can point at it. The cell is
// written just when formatting changes it, which leaves an already formatted amount alone.
void TMoneyBillFrm::formatAmountCell(int row)
{
    const QString a = sg->cell(Amount, row);
    if (IsNumber(a)) {
        const QString f = TypedAmountText(a.trimmed());
        if (f != a) sg->setCell(Amount, row, f);
    }
}

// Sums the rows that hold both an account and a number. Lines of 10.50, abc and 4.50 add up to 15,
// the middle one being left for ValidateLines to refuse. An amount in a row without an account
// does not count.
void TMoneyBillFrm::CalcTotals()
{
    plat::num::DecimalSum sum;
    bool any = false;
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        // In view mode the amounts stay exactly as they were loaded.
        if (BillMode != bfmView) formatAmountCell(r);
        const QString a = sg->cell(Amount, r);
        if (!IsNumber(a)) continue;
        sum.addCell(a);
        any = true;
    }
    totalsum->setText(any ? FormatAmount(sum) : QStringLiteral("0.00"));
    plat::widenToFit(sg, Amount); // amounts show whole
}

// Works on the current row, with the text of its code cell handed to the selection as the filter.
// Code, name and id are written together, because the id is what makes the row a line.
void TMoneyBillFrm::PickAccount()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    const std::optional<TPickedRecord> picked = SelectRecord(md_.lineKind, md_.linePicker, sg->cell(Code, row));
    // A cancelled pick keeps the account a line holds, shown in place of
    // the typed filter; an empty line stays empty.
    if (!picked && IsLine(row)) {
        // When the held account can no longer be found, the cells are left as they are, typed
        // filter included.
        if (const auto held = CatalogueRecord(md_.lineKind, sg->cell(Id, row))) {
            sg->setCell(Code, row, held->code);
            sg->setCell(Name, row, held->name);
        }
        return;
    }
    // A cancelled pick on an empty line yields an empty record. With "10" typed as the filter, the
    // code cell is cleared again, so the leftover text cannot pass for an account.
    const TPickedRecord s = picked.value_or(TPickedRecord());
    sg->setCell(Code, row, s.code);
    sg->setCell(Name, row, s.name);
    sg->setCell(Id, row, s.id);
    // The cursor moves on to the amount once there is an account to give it to; otherwise it stays
    // for another try.
    if (!s.id.isEmpty()) sg->setCurrentCell(Amount, row);
}

// Out of order, a double click does nothing and gives no notice. The clicked cell is made current
// first because PickAccount takes its row from the grid, not from an argument.
void TMoneyBillFrm::sgDblClick(int col, int row)
{
    if (BillMode == bfmView || row < 1) return;
    if ((col == Code || col == Name) && rowAboveHasAccount(row)) {
        sg->setCurrentCell(col, row);
        PickAccount();
    }
}

// rowCount includes the title row, so the grid is full at 31 rows: 31 - 1 reaches the limit of 30.
// The new row alone needs a number, as the earlier ones keep theirs.
bool TMoneyBillFrm::addRow()
{
    if (sg->rowCount() - 1 >= kMoneyLineLimit) {
        ShowMessage(QStringLiteral("该单据只能录入30条记录，请保存后再开新单子！"));
        return false;
    }
    sg->setRowCount(sg->rowCount() + 1);
    numberRows(sg, sg->rowCount() - 1);
    return true;
}

// Returning false passes the key on to the base handling in eventFilter. With the cursor on the
// title row no key is taken here.
bool TMoneyBillFrm::sgKeyDown(int key)
{
    const int row = sg->currentRow(), col = sg->currentCol();
    if (row < 1) return false;
    const bool view = BillMode == bfmView;
    // Ends a line and makes room for the next. In the last row, say row 5 with an account, row 6
    // is added and the cursor goes to its code cell. If the row holds no account, or the limit
    // refuses a new one, the cursor returns to the code cell of the same row.
    auto lineEnd = [&] {
        bool added = true;
        if (row == sg->rowCount() - 1) added = addRow();
        const int next = IsLine(row) && added ? row + 1 : row;
        sg->setCurrentCell(Code, next);
        CalcTotals();
        sg->setCell(0, next, QString::number(next));
    };
    switch (key) {
    case Qt::Key_Tab:
        // One Tab, one move: a row without an account is left, the end of a
        // line goes on as Enter does, other cells to the line's next typing cell.
        if (view) return false;
        if (!IsLine(row)) {
            sg->leaveGrid(true);
            return true;
        }
        if (col < Comment) return false;
        lineEnd();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Tested before the single columns, so Enter in a column beyond the comment ends the line
        // as well.
        if (col >= Comment) {
            lineEnd();
        } else if (col == Code) {
            if (view) return true;
            // The key counts as handled even when the description wants no notice, so the pick is
            // refused silently there.
            if (!rowAboveHasAccount(row)) {
                if (md_.orderNoticeOnEnter) ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
                return true;
            }
            PickAccount();
        } else if (col == Name) {
            sg->setCurrentCell(Amount, row);
        } else if (col == Amount) {
            sg->setCurrentCell(Comment, row);
        }
        return true;
    case Qt::Key_Delete:
        // Delete removes the whole line from the code column; in other columns the key goes to the
        // base handling.
        if (col == Code) {
            if (!view) N1Click();
            return true;
        }
        return false;
    case Qt::Key_Right:
        // The cursor turns back to the code cell of the same row instead of moving into the
        // columns behind the comment, where the account id is kept.
        if (col >= Comment) {
            sg->setCurrentCell(Code, row);
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (col > Comment) {
            sg->setCurrentCell(Code, row > 1 ? row - 1 : row);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        TryClose();
        return true;
    default:
        return false;
    }
}

// Edits in a row without an account change nothing, as such a row is not part of the total. A line
// below a row without an account brings the order notice instead of a new total.
void TMoneyBillFrm::sgCellsChanged(int col, int row)
{
    if (BillMode == bfmView || !IsLine(row)) return;
    if (col == Amount) formatAmountCell(row);
    if (rowAboveHasAccount(row))
        CalcTotals();
    else
        ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
}

// Deletes the current row by moving the rows below it up one place; the row count does not shrink.
void TMoneyBillFrm::N1Click()
{
    if (BillMode == bfmView) return;
    const int row = sg->currentRow(), col = sg->currentCol();
    if (row < 1) return;
    // A full grid first gains an empty row, so that one is left to type in afterwards. With rows 1
    // to 5 filled and row 2 deleted, row 6 is added, rows 3 to 5 move to 2 to 4, and rows 5 and 6
    // end up empty. The limit is tested here first so that deleting at 30 lines does not bring up
    // its notice.
    if (IsLine(sg->rowCount() - 1) && sg->rowCount() - 1 < kMoneyLineLimit) addRow();
    const int end = sg->rowCount() - 1;
    sg->beginUpdate();
    // Columns start at 1 because the numbers in column 0 belong to the positions, not to the
    // lines. The last row has none below it to copy and is emptied.
    for (int r = row; r <= end; ++r)
        for (int c = 1; c < Count; ++c)
            sg->setCell(c, r, r < end ? sg->cell(c, r + 1) : QString());
    sg->endUpdate();
    sg->setCurrentCell(col, row);
    CalcTotals();
}

// Handles keys of the grid and of the three plain edits, then lets the base class see whatever was
// not consumed. Returning true ends the event, so the widget itself does not get that key.
bool TMoneyBillFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        const int key = tabOrKey(static_cast<QKeyEvent*>(e));
        // Starts as false, so a key that sgKeyDown does not claim goes on to the base class.
        bool handled = false;
        BillAction([&] { handled = sgKeyDown(key); });
        if (handled) return true;
    }
    // An amount typed last is counted in the total when the grid loses focus. The event is not
    // consumed, as the grid needs it too.
    if (o == sg && e->type() == QEvent::FocusOut) BillAction([this] { CalcTotals(); });
    if (e->type() == QEvent::KeyPress && (o == EdtSummary || o == EdtComment || (o == EdtPayMoney && EdtPayMoney))) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Happens on each key press in this edit, so by the time Enter moves the focus to the
        // grid, the cursor waits on the code cell of the first line.
        if (o == EdtComment) sg->setCurrentCell(Code, 1);
        if (enter && o == EdtSummary) {
            focusOn(EdtComment);
            return true;
        }
        if (enter && o == EdtComment) {
            focusOn(sg);
            return true;
        }
        // Enter in the last field of the bill does the same as pressing the auditing button.
        if (enter && o == EdtPayMoney) {
            BillAction([this] { BtnAuditingClick(); });
            return true;
        }
    }
    return TBillFrame::eventFilter(o, e);
}

// Returns false in every case, so a check can report and fail in one statement.
bool TMoneyBillFrm::lineFault(int row, const QString& text, int col)
{
    if (md_.lineCheck == MoneyBillDesc::LineCheck::Notice)
        ShowMessage(text);
    else
        plat::ui::message(this, QStringLiteral("提示"), text);
    // Without a given column the cursor keeps its own, except in the number column, where the code
    // column is taken instead.
    if (col < 0) col = sg->currentCol() > 0 ? sg->currentCol() : Code;
    sg->setCurrentCell(col, row);
    focusOn(sg);
    return false;
}

// Needed besides the check of each line: amounts that fit one by one may add up to more than the
// limit.
bool TMoneyBillFrm::checkTotal()
{
    if (IsBookAmountText(totalsum->text())) return true;
    ShowMessage(QStringLiteral("合计") + QString::fromUtf8(kBookAmountTooLarge));
    focusOn(sg);
    return false;
}

// Stops at the first fault and puts the focus on the field concerned. The later steps on the
// amount build on the earlier ones, so their order matters.
bool TMoneyBillFrm::ValidateFields()
{
    auto fault = [this](QWidget* w, const QString& text, plat::ui::Icon icon = plat::ui::Icon::Information) {
        plat::ui::message(this, QStringLiteral("提示"), text, icon);
        focusOn(w);
        return false;
    };
    if (!IsDate(billdate->text())) return fault(billdate, QStringLiteral("单据日期不合法！"));
    // Text and id are both required, here and for the employee and the account below: a name in
    // the edit without an id behind it is not enough to write the bill.
    if (md_.partner && (EdtBtype->text().trimmed().isEmpty() || BtypeId.isEmpty()))
        return fault(EdtBtype, QStringLiteral("往来单位为空！"));
    if (EdtEtype->text().trimmed().isEmpty() || EtypeId.isEmpty())
        return fault(EdtEtype, QStringLiteral("经手人为空！"));
    if (EdtBank && (EdtBank->text().trimmed().isEmpty() || AtypeId.isEmpty()))
        return fault(EdtBank, md_.missingAccount);
    if (EdtBillcode->text().trimmed().isEmpty()) return fault(EdtBillcode, QStringLiteral("单据编号不能为空！"));
    if (EdtPayMoney) {
        // The zero goes into the edit itself because HeaderFields later converts that same text
        // strictly.
        if (EdtPayMoney->text().trimmed().isEmpty()) EdtPayMoney->setText(QStringLiteral("0"));
        if (!IsNumber(EdtPayMoney->text())) return fault(EdtPayMoney, md_.badAmount, plat::ui::Icon::Warning);
        if (!IsBookAmountText(EdtPayMoney->text()))
            return fault(EdtPayMoney, QString::fromUtf8(kBookAmountTooLarge), plat::ui::Icon::Warning);
        if (!IsBookDigitsText(EdtPayMoney->text()))
            return fault(EdtPayMoney, QStringLiteral("金额") + QString::fromUtf8(kTooManyDigits),
                         plat::ui::Icon::Warning);
        if (!IsUnitAmountText(EdtPayMoney->text()))
            return fault(EdtPayMoney, QStringLiteral("金额") + QString::fromUtf8(kTooManyDecimals),
                         plat::ui::Icon::Warning);
        // Reached just for texts known to be numbers; before that test a wrong text would have
        // counted as 0.
        const double pay = StrToFloatOrZero(EdtPayMoney->text());
        // Compares the rounded values, not the texts, so 100 agrees with a total of 100.00. An
        // empty refusal text in the description switches the rule off, as it does for the zero
        // check below.
        if (!md_.amountNotTotal.isEmpty() && AsAmount(pay) != AsAmount(StrToFloatOrZero(totalsum->text())))
            return fault(EdtPayMoney, md_.amountNotTotal, plat::ui::Icon::Warning);
        if (!md_.amountZero.isEmpty() && pay == 0) return fault(EdtPayMoney, md_.amountZero, plat::ui::Icon::Warning);
    }
    return true;
}

// Rows without an account are skipped here as they are when writing, so what is checked is what
// gets stored.
bool TMoneyBillFrm::ValidateLines()
{
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        const QString row = QString::number(r);
        const auto a = plat::num::toNumber(sg->cell(Amount, r));
        if (!a) return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额输入不合法！"));
        if (!IsBookAmountText(sg->cell(Amount, r)))
            return lineFault(
                r, QStringLiteral("第 ") + row + QStringLiteral("行") + QString::fromUtf8(kBookAmountTooLarge), Amount);
        if (!IsBookDigitsText(sg->cell(Amount, r)))
            return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额") + QString::fromUtf8(kTooManyDigits));
        if (!IsUnitAmountText(sg->cell(Amount, r)))
            return lineFault(r,
                             QStringLiteral("第 ") + row + QStringLiteral("行金额") + QString::fromUtf8(kTooManyDecimals));
        // NumberOnly lets negative lines through and leaves the sign to the total below: 100 and
        // -30 pass with 70, while 30 and -100 are refused there.
        if (*a <= 0 && md_.lineCheck != MoneyBillDesc::LineCheck::NumberOnly)
            return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额不能小于等于零！"));
    }
    if (!checkTotal()) return false;
    // Also refuses a bill without lines, since CalcTotals shows 0.00 for it.
    if (StrToFloatOrZero(totalsum->text()) <= 0) {
        ShowMessage(QStringLiteral("合计金额不能为零"));
        return false;
    }
    return true;
}

// The amounts must have passed ValidateLines, because the conversion here is the strict one. Blank
// rows are left out, so they cost no record.
void TMoneyBillFrm::writeAccountLines(BillWriter& w)
{
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        w.addLine(md_.detailTable, {{"atypeid", sg->cell(Id, r)},
                                    {"total", plat::num::toNumberStrict(sg->cell(Amount, r))},
                                    {"comment", sg->cell(Comment, r)}});
    }
}

// The count is taken from the writer, not from the grid, whose rows may be blank.
int TMoneyBillFrm::WriteLines(BillWriter& w)
{
    writeAccountLines(w);
    return w.lineCount();
}

// Fills the marks of the template from what the window shows. With "{L} {T}", an account named
// Rent in row 1 and a total of 500.00, the result is "Rent 500.00". Without a partner edit its
// mark becomes empty.
QString TMoneyBillFrm::summaryText() const
{
    QString s = md_.autoSummary;
    s.replace(QStringLiteral("{B}"), EdtBtype ? EdtBtype->text() : QString());
    s.replace(QStringLiteral("{L}"), sg->cell(Name, 1));
    s.replace(QStringLiteral("{T}"), totalsum->text());
    s.replace(QStringLiteral("{E}"), EdtEtype->text());
    return s;
}

QList<plat::Field> TMoneyBillFrm::HeaderFields()
{
    using AtOnce = MoneyBillDesc::AtOnce;
    // Taken from the label, so the header stores the rounded total the user saw.
    const double total = plat::num::toNumberStrict(totalsum->text());
    const double pay = EdtPayMoney ? plat::num::toNumberStrict(EdtPayMoney->text()) : 0.0;
    double in = 0, out = 0;
    // At most one side gets a value. With a total of 500 and 200 in EdtPayMoney, Out stores 200 in
    // outtotal and In stores 200 in intotal; OutIsTotal stores 500 in outtotal.
    switch (md_.atOnce) {
    case AtOnce::None:
        break;
    case AtOnce::Out:
        out = pay;
        break;
    case AtOnce::In:
        in = pay;
        break;
    case AtOnce::OutIsTotal:
        out = total;
        break;
    }
    // Ids the window does not show are written as empty, unless the description keeps those of a
    // loaded draft.
    const bool keeps = md_.keepsHiddenIds;
    QList<plat::Field> f{{"btypeid", md_.partner || keeps ? BtypeId : QString()},
                         {"ktypeid", QString()},
                         {"ktypeid2", QString()},
                         {"etypeid", EtypeId},
                         {"etypeid2", Etype2Id},
                         {"total", total},
                         {"qty", 0},
                         {"atypeid", md_.account == MoneyBillDesc::Account::None && !keeps ? QString() : AtypeId},
                         {"intotal", in},
                         {"outtotal", out},
                         {"comment", EdtComment->text()}};
    // A typed summary wins over the automatic one. With neither, the field is left out of the list
    // altogether.
    if (!EdtSummary->text().isEmpty())
        f.append({"summary", EdtSummary->text()});
    else if (MainFrm->SysAutoSummary)
        f.append({"summary", summaryText()});
    return f;
}

// Looks each value up by object name, first among the edits, then among the labels. A name that
// matches nothing gives an empty value and no error, so renaming a widget in the constructor also
// means changing the print pairs. The pair is added even then, which keeps the later ones in their
// places.
void TMoneyBillFrm::FillPrintJob(PrintRequest& job)
{
    for (const MoneyPrintPair& p : md_.printPairs) {
        QString value;
        if (p.widget.isEmpty()) {
            // an empty slot
        } else if (auto* e = findChild<QLineEdit*>(p.widget)) {
            value = e->text();
        } else if (auto* l = findChild<QLabel*>(p.widget)) {
            value = l->text();
        }
        job.pairs.emplace_back(p.name == kPairEtype2 ? MainFrm->Etype2Caption : p.name, value);
    }
}

// Five types have a class of their own; payments and receipts need theirs for the settlement list.
// Other types get the general window if a description exists for them. The result is null for an
// unknown type and for one without a description, so the caller has to test it.
std::unique_ptr<TMoneyBillFrm> MakeMoneyBillWindow(const QString& billType, QWidget* parent)
{
    const BillTypeInfo* b = FindBillType(billType);
    if (!b) return nullptr;
    switch (b->type) {
    case btPayBill:
        return std::make_unique<TPayBillFrm>(parent);
    case btGatheringBill:
        return std::make_unique<TgatheringBillFrm>(parent);
    case btCashExpenseBill:
        return std::make_unique<TCashExpenseBillFrm>(parent);
    case btExpenseBill:
        return std::make_unique<TExpenseBillFrm>(parent);
    case btIncomeBill:
        return std::make_unique<TInComeBillFrm>(parent);
    default:
        break;
    }
    const MoneyBillDesc* d = FindMoneyBillDesc(billType);
    return d ? std::make_unique<TMoneyBillFrm>(*d, parent) : nullptr;
}
