/*
 * Takes a warehouse stocktake through its dialogs, from picking the warehouse to processing the
 * counts into drafts, and lists the finished ones. TCheckBeginFrm passes the stocktake id,
 * warehouse and date to TCheckListFrm, which opens TCheckInputFrm for entry by goods and
 * TCheckManageFrm for processing. These fields are set before execModal, since the sheet loads its
 * lines as it is shown. Typed counts live in the grids, beside hidden columns for goods id and
 * state, until SaveStocktakeCounts stores them. The child forms answer through Saved and
 * Processed, read once their modal loop ends.
 */
#include "stock/checkfrm.h"

#include "common/amounts.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "masterdata/selectfrm.h"
#include "masterdata/treegrid.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/dateselectfrm.h"
#include "stock/stocktake.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sheet columns (the history detail shows 0 to 10 the same way).
constexpr int kColBook = 6;
constexpr int kColCount = 7;
constexpr int kColDiff = 8;
constexpr int kColPtype = 9;
constexpr int kColFlag = 10;
// The query supplies no value for this column. It is written only when a count is edited or
// converted, and SaveData sends just the rows where it is filled.
constexpr int kColMark = 11;
constexpr int kSheetCols = 12;

// Count-entry columns.
constexpr int kInCode = 1;
constexpr int kInName = 2;
constexpr int kInStock = 6;
constexpr int kInCount = 7;
constexpr int kInDiff = 8;
// The hidden goods id. An entry row counts as filled when this cell is, whatever the visible cells
// hold.
constexpr int kInPtype = 9;
constexpr int kInputCols = 10;

const QString kHint = QStringLiteral("提示：黑颜色表示没有盘点的品种，蓝颜色表示已经盘点的品种。");
const QString kSaved = QStringLiteral("保存盘点数据完成！");
const QString kNoLines = QStringLiteral("没有需要盘点的商品信息！");
const QString kUnsavedQuestion = QStringLiteral("没有保存录入的盘点数据，是否要保存？");
const QColor kCellBack(0xFF, 0xFF, 0xE1); // $E1FFFF

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

double numberOf(const QString& text)
{
    return StrToFloatOrZero(text.trimmed());
}

// The difference of a count from the book quantity; a count past the exact
// size shows none, and the save refuses it.
QString diffText(const QString& count, const QString& book)
{
    const double c = numberOf(count);
    // Count minus book, so a shortage is negative: a count of 7 against a book quantity of 10
    // gives -3, a count of 12 gives 2.
    return IsExactAmount(c) ? plat::num::plainText(c - numberOf(book)) : QString();
}

// Why a count cannot be saved, or an empty text when it can. A negative book
// quantity taken over as it is stays allowed: it moves no stock.
QString countFault(const QString& count, const QString& book, int row)
{
    // The text is tested before numberOf reads it, so a cell that is not a number gets its own
    // message instead of passing as some amount.
    if (!IsNumber(count)) return BadCountMessage(row);
    const QString head = QStringLiteral("第 ") + QString::number(row) + QStringLiteral("行");
    const double c = numberOf(count);
    if (!IsExactAmount(c)) return head + QString::fromUtf8(kAmountTooLarge);
    // With a book quantity of -5 a count of -5 passes, its difference being 0, while -4 is
    // refused, as is -5 against a book quantity of 10.
    if (c < 0 && c != numberOf(book)) return head + QStringLiteral("盘点数量不能小于零！");
    return {};
}

// The count column keeps the plain background.
class CountCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Must come after the base call, which fills the brush from the model's background colour;
        // set earlier, the white would be overwritten.
        option->backgroundBrush = QBrush(Qt::white);
    }
};

// Titles columns 0 to 8 only. Columns 9 to 11 hold data for the code and are given zero width in
// setupSheetGrid.
void writeSheetTitles(plat::StringGrid* sg)
{
    const char* titles[] = {"行号", "商品编号", "商品名称", "规格", "型号", "产地", "库存数量", "盘点数量", "盈亏数量"};
    for (int c = 0; c < 9; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
}

// Maps the index of the filter box to SQL: 0 adds nothing, 1 keeps uncounted lines, 2 counted
// ones. The text starts with "and" and uses the alias c, so it has to follow an existing where
// condition on a detail table of that alias.
QString filterOf(int item)
{
    return item == 1 ? QStringLiteral(" and c.flag=0") : item == 2 ? QStringLiteral(" and c.flag=1") : QString();
}

// Fills the grid with the lines of a stocktake from `table` (checkdetail or
// checkdetailhis) under the filter item; false, and the grid untouched, when
// there are none.
bool loadCheckRows(plat::StringGrid* sg, const QString& table, const QString& checkId, int filterItem)
{
    // The rows are gathered here first and the grid is touched only once there is something to
    // show, which is how an empty result or a failing query leaves the old rows standing.
    std::vector<QStringList> rows;
    // A table name cannot be a bound parameter, so it is joined into the text; the callers pass
    // one of two fixed names. The left join keeps a stocktake line even when its goods record is
    // not found.
    const plat::Sql sql(QStringLiteral("select p.usercode, p.fullname, p.standard, p.type, p.area, c.qty, c.realqty, "
                                       "c.diff, c.ptypeid, c.flag from ") +
                            table + QStringLiteral(" c left join b_ptype p on c.ptypeid=p.typeid where c.checkid=?") +
                            filterOf(filterItem) + QStringLiteral(" order by c.ptypeid"),
                        {checkId});
    AppDb().each(sql, [&](const plat::Cursor& c) {
        QStringList r;
        r.reserve(kColMark);
        // The number equals the grid row the line will get, since the titles take row 0.
        r << QString::number(rows.size() + 1);
        // Fields 0 to 9 land in columns 1 to 10, so the select list must stay in step with the
        // column constants: field 6, realqty, becomes column 7, kColCount. A field added in the
        // middle would shift the hidden id and flag.
        for (int i = 0; i < 10; ++i)
            r << c.text(i);
        rows.push_back(std::move(r));
    });
    if (rows.empty()) return false;
    // Taken before the rows are moved into the grid, after which the vector's size can no longer
    // be relied on.
    const int n = int(rows.size());
    sg->beginUpdate();
    sg->setRowCount(sg->fixedRows());
    sg->setRows(std::move(rows));
    for (int r = 1; r <= n; ++r) {
        sg->setRowColor(r, kCellBack);
        // The flag decides the colour, not the count: a line whose count is 0 still shows blue
        // once it is flagged as counted.
        if (sg->cell(kColFlag, r) == QLatin1String("1")) sg->setRowFontColor(r, Qt::blue);
    }
    sg->endUpdate();
    return true;
}

QStatusBar* newStatusBar(QWidget* owner)
{
    auto* bar = new QStatusBar(owner);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    return bar;
}

// Shared by the stocktake sheet and the history detail, which both fill the grid through
// loadCheckRows and so need the same columns. The three zero widths hide the goods id, the flag
// and the edit mark.
void setupSheetGrid(plat::StringGrid* sg)
{
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(kSheetCols);
    sg->setRowCount(2);
    const int widths[] = {50, 90, 150, 80, 80, 100, 75, 75, 75, 0, 0, 0};
    for (int c = 0; c < kSheetCols; ++c)
        sg->setColWidth(c, widths[c]);
    for (int c : {kColBook, kColCount, kColDiff})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    writeSheetTitles(sg);
}

} // namespace

// ---------------------------------------------------------------------------
// Start

TCheckBeginFrm::TCheckBeginFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckBeginFrm"));
    setWindowTitle(QStringLiteral("盘点准备"));
    auto* v = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("盘点选项"), this);
    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("盘点仓库："), box), 0, 0);
    EdtKtype = new QLineEdit(box);
    EdtKtype->setObjectName(QStringLiteral("EdtKtype"));
    g->addWidget(EdtKtype, 0, 1);
    SbBtype = new QToolButton(box);
    SbBtype->setObjectName(QStringLiteral("SbBtype"));
    SbBtype->setText(QStringLiteral("..."));
    SbBtype->setFocusPolicy(Qt::NoFocus); // Enter in the field picks
    g->addWidget(SbBtype, 0, 2);
    LabDate = new QLabel(QStringLiteral("盘点日期："), box);
    LabDate->setObjectName(QStringLiteral("LabDate"));
    g->addWidget(LabDate, 1, 0);
    CheckDate = NewQueryDateEdit("CheckDate");
    CheckDate->setDate(plat::env::today());
    g->addWidget(CheckDate, 1, 1);
    v->addWidget(box);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnReCheck = plat::addButton(this, bar, "BtnReCheck", "删除盘点");
    BtnOk = plat::addButton(this, bar, "BtnOk", "盘点");
    BBtnClose = plat::addButton(this, bar, "BBtnClose", "关闭");
    v->addLayout(bar);
    BtnReCheck->setEnabled(false);
    connect(SbBtype, &QToolButton::clicked, this, Guarded([this] { PickKtype(); }));
    connect(EdtKtype, &QLineEdit::returnPressed, this, Guarded([this] { PickKtype(); }));
    connect(BtnOk, &QPushButton::clicked, this, Guarded([this] { Start(); }));
    connect(BtnReCheck, &QPushButton::clicked, this, Guarded([this] { ReCheck(); }));
    connect(BBtnClose, &QPushButton::clicked, this, [this] { reject(); });
    EdtKtype->setFocus();
}

// With a stocktake open this gives the stored text, not the picker's date, because the picker
// falls back to today when that text cannot be parsed. Its answer therefore changes as soon as
// CheckId is set or cleared.
QString TCheckBeginFrm::dateText() const
{
    return CheckId.isEmpty() ? plat::dateText(CheckDate->date()) : storedDate_;
}

// Switches the dialog between its two states. With an open stocktake the date is fixed and
// deletion is offered; without one the date can be chosen and there is nothing to delete.
void TCheckBeginFrm::showOpen(bool open, const QString& date)
{
    BtnReCheck->setEnabled(open);
    LabDate->setEnabled(!open);
    CheckDate->setEnabled(!open);
    const QDate d = open ? plat::parseLooseDate(date) : QDate();
    // An unreadable stored date shows as today in the disabled picker, while storedDate_ keeps the
    // original text for dateText().
    CheckDate->setDate(d.isValid() ? d : plat::env::today());
    storedDate_ = open ? date : QString();
}

// The typed text serves as the filter of the selection. A pick also looks up the warehouse's open
// stocktake, and the CheckId it leaves decides whether Start() resumes that one or creates
// another.
void TCheckBeginFrm::PickKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择盘点仓库"), EdtKtype->text());
    if (!k) {
        EdtKtype->setText(ktypeName_); // the earlier pick, not the typed filter
        return;
    }
    EdtKtype->setText(k->name);
    ktypeName_ = EdtKtype->text();
    KtypeId = k->id;
    const OpenStocktake open = FindOpenStocktake(AppDb(), KtypeId);
    // Assigned even when empty, so the stocktake of a warehouse picked earlier is not carried over
    // to this one.
    CheckId = open.id;
    showOpen(!open.id.isEmpty(), open.date);
}

// Resumes the open stocktake without a question, or creates one after a confirmation, then runs
// the sheet. The dialog closes afterwards however the sheet ended.
void TCheckBeginFrm::Start()
{
    if (KtypeId.isEmpty()) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("必须选择一个仓库"),
                          plat::ui::Icon::Information);
        return;
    }
    if (CheckId.isEmpty()) {
        if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确认要做盘点吗？"))) return;
        // Read while CheckId is still empty, when dateText() takes the date from the picker.
        const QString date = dateText();
        // A failure throws: the error is shown and no sheet opens.
        CheckId = CreateStocktake(AppDb(), KtypeId, date);
        // From here on CheckId is set and dateText() returns storedDate_, so without this line the
        // sheet below would not get the date just used.
        storedDate_ = date;
    }
    {
        // The block destroys the sheet, a child of this dialog, before accept() closes the dialog
        // itself.
        TCheckListFrm sheet(this);
        sheet.CheckId = CheckId;
        sheet.LabKtype->setText(EdtKtype->text() + QStringLiteral("  "));
        sheet.CheckDateText = dateText();
        sheet.KtypeId = KtypeId;
        plat::ui::execModal(&sheet);
    }
    accept();
}

void TCheckBeginFrm::ReCheck()
{
    if (CheckId.isEmpty()) return;
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("删除盘点将清除本次盘点的所有记录，确认删除吗？")))
        return;
    // Kept before CheckId is cleared: afterwards dateText() would report the picker's date instead
    // of the deleted stocktake's.
    const QString date = dateText();
    DeleteStocktake(AppDb(), CheckId);
    // Reached only when the deletion did not throw. The warehouse stays picked, so Start() can
    // open a new stocktake for it at once.
    CheckId.clear();
    showOpen(false, QString());
    ShowMessage(QStringLiteral("成功删除仓库【") + EdtKtype->text() + QStringLiteral("】在") + date +
                QStringLiteral("的盘点记录！"));
}

// ---------------------------------------------------------------------------
// The sheet

TCheckListFrm::TCheckListFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Once);
    mapKey(Qt::Key_F1, [] { ShowHelpTopic(QStringLiteral("库存管理\\库存管理\\库存盘点")); });
    setObjectName(QStringLiteral("TCheckListFrm"));
    setWindowTitle(QStringLiteral("库存盘点表"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("盘点仓库："), this));
    LabKtype = new QLabel(this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabKtype->setStyleSheet(QStringLiteral("color: blue"));
    top->addWidget(LabKtype);
    top->addSpacing(30);
    top->addWidget(new QLabel(QStringLiteral("过滤方法："), this));
    cbbCbSortType = new QComboBox(this);
    cbbCbSortType->setObjectName(QStringLiteral("cbbCbSortType"));
    cbbCbSortType->addItems({QStringLiteral("全部显示"), QStringLiteral("未盘点"), QStringLiteral("已盘点")});
    top->addWidget(cbbCbSortType);
    top->addStretch();
    v->addLayout(top);

    sg = new plat::StringGrid(this);
    setupSheetGrid(sg);
    sg->setEditable(true);
    // Only the count column accepts typing; the difference, flag and mark follow from it in
    // markCounted().
    for (int c = 0; c < kSheetCols; ++c)
        sg->setColReadOnly(c, c != kColCount);
    // The view numbers its columns one lower than the grid's own coordinates, so the count, grid
    // column 7, is the view's column 6.
    sg->setItemDelegateForColumn(kColCount - 1, new CountCellDelegate(sg));
    sg->setToolTip(QStringLiteral("可以直接输入盘点数量"));
    sg->installEventFilter(this);
    v->addWidget(sg, 1);

    auto* bar = new QHBoxLayout;
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnBtnInput = plat::addButton(this, bar, "btnBtnInput", "表单录入&B");
    btnBtnChange = plat::addButton(this, bar, "btnBtnChange", "未盘转已盘");
    btnSave = plat::addButton(this, bar, "btnSave", "保存数据&S");
    btnManage = plat::addButton(this, bar, "btnManage", "盘点处理&A");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    StatusBar = newStatusBar(this);
    StatusBar->addWidget(new QLabel(StatusBar));
    v->addWidget(StatusBar);

    connect(sg, &plat::StringGrid::cellEdited, this,
            [this](int col, int row) { RunGuarded([this, col, row] { countEdited(col, row); }); });
    connect(cbbCbSortType, &QComboBox::currentIndexChanged, this, [this] {
        // A change of the box before the form is shown loads nothing; FormShow reads the current
        // filter itself.
        if (shown()) filterChanged();
    });
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { Print(); }));
    connect(btnBtnInput, &QPushButton::clicked, this, Guarded([this] { InputForm(); }));
    connect(btnBtnChange, &QPushButton::clicked, this, Guarded([this] { ChangeToCounted(); }));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { SaveData(); }));
    connect(btnManage, &QPushButton::clicked, this, Guarded([this] { Manage(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(900, 560);
}

// LoadLines() needs CheckId, so the opener has to set it before the form is shown. The flags are
// reset after the load, and filter_ records the filter the rows were loaded under.
void TCheckListFrm::FormShow()
{
    markShown();
    writeSheetTitles(sg);
    LoadLines();
    LoadColWidths(sg, QStringLiteral("checklist"));
    Modified = InputSaved = Processed = false;
    filter_ = cbbCbSortType->currentIndex();
    StatusBar->findChild<QLabel*>()->setText(kHint);
}

// Without lines under the filter only the message appears: the rows shown before stay, and so does
// Modified, as those rows may still hold edits.
void TCheckListFrm::LoadLines()
{
    if (!loadCheckRows(sg, QStringLiteral("checkdetail"), CheckId, cbbCbSortType->currentIndex())) {
        ShowMessage(kNoLines);
        return;
    }
    // The rows shown now hold no edits.
    Modified = false;
}

void TCheckListFrm::paintRow(int row)
{
    sg->setRowFontColor(row, sg->cell(kColFlag, row) == QLatin1String("1") ? QColor(Qt::blue) : QColor());
}

// Brings a row in line with its count, for a typed value as well as for the bulk conversion. A
// count of 7 against a book quantity of 10 sets the difference to -3 and the flag to 1.
void TCheckListFrm::markCounted(int row)
{
    const QString count = sg->cell(kColCount, row);
    if (IsNumber(count)) {
        sg->setCell(kColDiff, row, diffText(count, sg->cell(kColBook, row)));
        sg->setCell(kColFlag, row, QStringLiteral("1"));
    }
    // Set even when the count is not a number. The difference and flag then keep their old values,
    // but the row is still visited by SaveData, which refuses it and leads the user back to it.
    sg->setCell(kColMark, row, QStringLiteral("modified"));
    Modified = true;
    paintRow(row);
}

void TCheckListFrm::countEdited(int col, int row)
{
    // Only a typed count marks its row; moving through rows marks nothing.
    if (col == kColCount && !sg->cell(kColPtype, row).isEmpty()) markCounted(row);
}

// Takes the count each row shows as counted, without changing it. The rows are only marked here;
// nothing reaches the database until a save.
void TCheckListFrm::ChangeToCounted()
{
    if (cbbCbSortType->currentIndex() == 2) {
        ShowMessage(QStringLiteral("下列商品全部是已盘品种，不需要转换！"));
        return;
    }
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确认要将所有的未盘商品转换成已盘商品吗？"))) return;
    // Brings a count still open in the editor into its cell before the loop reads the cells.
    sg->commitEdit();
    sg->beginUpdate();
    // Rows without goods or with a count that is not a number are passed over and stay as they
    // are.
    for (int r = 1; r < sg->rowCount(); ++r)
        if (!sg->cell(kColPtype, r).isEmpty() && IsNumber(sg->cell(kColCount, r))) markCounted(r);
    sg->endUpdate();
}

// Collects all marked rows before anything is sent, so a single bad count stops the whole save.
// Returns true only when the counts were stored; askSave() relies on that to decide whether its
// caller may go on.
bool TCheckListFrm::SaveData()
{
    sg->commitEdit();
    std::vector<StocktakeCount> counts;
    for (int r = 1; r < sg->rowCount(); ++r) {
        // Rows without a mark were neither typed on nor converted, so they are not written.
        if (sg->cell(kColMark, r).isEmpty()) continue;
        const QString count = sg->cell(kColCount, r);
        if (const QString fault = countFault(count, sg->cell(kColBook, r), r); !fault.isEmpty()) {
            ShowMessage(fault);
            sg->setCurrentCell(kColCount, r);
            return false;
        }
        // The difference and flag come from the cells markCounted() filled. The row number travels
        // along so that a count without a stocktake line can be traced back to the grid.
        counts.push_back({sg->cell(kColPtype, r), numberOf(count), numberOf(sg->cell(kColDiff, r)),
                          int(numberOf(sg->cell(kColFlag, r))), r});
    }
    // Body rows start at 1, so 0 can stand for success; another value is the grid row of the count
    // that was not stored, and the cursor goes there.
    if (const int missed = SaveStocktakeCounts(AppDb(), CheckId, counts)) {
        ShowMessage(NoLineMessage(missed));
        sg->setCurrentCell(kColCount, missed);
        return false;
    }
    // The marks stay on the rows, so another save without a reload sends these counts again.
    Modified = false;
    ShowMessage(kSaved);
    return true;
}

// True means the caller may go on: there were no edits, the user declined to save, or the save
// went through. False means a save was wanted and refused, and the rows must not be replaced.
bool TCheckListFrm::askSave(const QString& question)
{
    // Comes before the test of Modified, because committing an open editor can itself report an
    // edit and raise that flag.
    sg->commitEdit();
    if (!Modified || !plat::ui::confirm(QStringLiteral("确认"), question)) return true;
    if (SaveData()) return true;
    sg->setFocus();
    return false;
}

// The box already shows the new filter when this runs, while the grid still holds the rows of
// filter_. Edits are settled first and the rows reloaded after.
void TCheckListFrm::filterChanged()
{
    // Stays false when the save is refused and also when an error ends the guarded body early; in
    // both cases the box goes back to the old filter.
    bool loaded = false;
    RunGuarded([this, &loaded] {
        if (!askSave(kUnsavedQuestion)) return;
        LoadLines();
        loaded = true;
    });
    if (loaded) {
        filter_ = cbbCbSortType->currentIndex();
        return;
    }
    // The counts not saved stay on the rows they were typed on, under their filter.
    const QSignalBlocker block(cbbCbSortType);
    // The signal is blocked for this call, since it would otherwise start filterChanged() again
    // and repeat the question.
    cbbCbSortType->setCurrentIndex(filter_);
}

void TCheckListFrm::InputForm()
{
    // A save in the entry form reloads the sheet and replaces its rows, so counts typed here have
    // to be settled beforehand.
    if (!askSave(kUnsavedQuestion)) return;
    TCheckInputFrm form(this);
    form.CheckId = CheckId;
    form.KtypeId = KtypeId;
    form.lblLabKtype->setText(LabKtype->text());
    plat::ui::execModal(&form);
    InputSaved = form.Saved;
    // Shows the counts stored by the entry form; when nothing was saved there, the sheet stays as
    // it is.
    if (InputSaved) LoadLines();
}

void TCheckListFrm::Manage()
{
    // The processing is given the ids, the date and the mode but no grid data, so counts that are
    // to take part must be saved first.
    if (!askSave(QStringLiteral("没有保存录入的盘点数据，是否要先保存？"))) return;
    TCheckManageFrm manage(this);
    manage.lblLabKtype->setText(LabKtype->text());
    manage.lblcheckdate->setText(CheckDateText);
    manage.CheckId = CheckId;
    manage.KtypeId = KtypeId;
    plat::ui::execModal(&manage);
    Processed = manage.Processed;
    // Processed has to be set before accept(): done() reads it and then closes without storing
    // widths or asking about unsaved counts.
    if (Processed) accept();
}

void TCheckListFrm::Print()
{
    PrintRequest req;
    req.key = QStringLiteral("checklist");
    req.pairs = {{QStringLiteral("当前仓库"), LabKtype->text().trimmed()}};
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}

// Handles keys that arrive at the grid itself. Returning true ends the event there, so the grid
// does not act on Enter and the F1 mapping of the form does not open the help a second time.
bool TCheckListFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (isEnter(k->key())) {
            // Enter takes what was typed and stays in the cell.
            RunGuarded([this] { sg->commitEdit(); });
            return true;
        }
        if (k->key() == Qt::Key_F1) {
            ShowHelpTopic(QStringLiteral("库存管理\\库存管理\\库存盘点"));
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// QDialog sends accept, reject and the window's close button through done(), which makes this the
// one place to ask about unsaved counts.
void TCheckListFrm::done(int r)
{
    // closing_ is up while the question or a save message is open, so a nested call does not ask
    // again. A processed stocktake has nothing left to save.
    if (!closing_ && !Processed && shown()) {
        closing_ = true;
        // Guarded apart from the question, so failing to store the widths does not keep the sheet
        // from closing.
        RunGuarded([this] { SaveColWidths(sg, QStringLiteral("checklist")); });
        // Starts as false, so an error during the save counts like a refusal and the form stays
        // open.
        bool close = false;
        RunGuarded([this, &close] { close = askSave(kUnsavedQuestion); });
        closing_ = false;
        // A refused save keeps the sheet open with every count typed.
        if (!close) return;
    }
    QDialog::done(r);
}

// ---------------------------------------------------------------------------
// Count entry

TCheckInputFrm::TCheckInputFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Once);
    setObjectName(QStringLiteral("TCheckInputFrm"));
    setWindowTitle(QStringLiteral("盘点录入表单"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("盘点仓库："), this));
    lblLabKtype = new QLabel(this);
    lblLabKtype->setObjectName(QStringLiteral("lblLabKtype"));
    lblLabKtype->setStyleSheet(QStringLiteral("color: blue"));
    top->addWidget(lblLabKtype);
    top->addStretch();
    v->addLayout(top);

    sg = new plat::StringGrid(this);
    setWidthKey(sg, QStringLiteral("checkinput"));
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(kInputCols);
    // One title row and eleven entry rows to begin with; keyDown() and DeleteRow() add more when
    // the last row is in use.
    sg->setRowCount(12);
    const int widths[] = {40, 90, 150, 80, 50, 100, 70, 70, 70, 0};
    for (int c = 0; c < kInputCols; ++c)
        sg->setColWidth(c, widths[c]);
    for (int c : {kInStock, kInCount, kInDiff})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    sg->setEditable(true);
    // The other cells stay open for typing. Text in the code cell is the filter for PickGoods(),
    // and only a completed pick fills the hidden goods id.
    sg->setColReadOnly(kInDiff, true);
    sg->setToolTip(QStringLiteral("双击可以修改盘点数量"));
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    sg->installEventFilter(this);
    auto* menu = new QMenu(this);
    N1 = menu->addAction(QStringLiteral("删除此行"));
    N1->setObjectName(QStringLiteral("N1"));
    v->addWidget(sg, 1);

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnSave = plat::addButton(this, bar, "btnSave", "保 存&S");
    btnClose = plat::addButton(this, bar, "btnClose", "关 闭&X");
    v->addLayout(bar);

    connect(sg, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(sg->viewport()->mapToGlobal(p)); });
    connect(N1, &QAction::triggered, this, Guarded([this] { DeleteRow(); }));
    connect(sg, &plat::StringGrid::cellEdited, this,
            [this](int col, int row) { RunGuarded([this, col, row] { cellEdited(col, row); }); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int col, int row) {
        RunGuarded([this, col, row] {
            // Goods can be picked only directly below a filled row, which keeps the entries free
            // of gaps.
            if ((col == kInCode || col == kInName) && (row == 1 || rowHasGoods(row - 1))) {
                sg->commitEdit();
                // PickGoods() works on the current row, so the clicked cell is made current first.
                sg->setCurrentCell(col, row);
                PickGoods();
            }
        });
    });
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(860, 480);
}

void TCheckInputFrm::FormShow()
{
    markShown();
    for (int r = 1; r < sg->rowCount(); ++r)
        sg->setCell(0, r, QString::number(r));
    const char* titles[] = {"序号", "商品编号", "商品名称", "规格", "单位", "产地", "库存数", "盘点数", "盈亏数", "ptypeid"};
    for (int c = 0; c < kInputCols; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    loadWidths();
    sg->setCurrentCell(kInCode, 1);
    sg->setFocus();
}

// The title row counts as filled, so the first entry row passes the test for goods in the row
// above without a special case.
bool TCheckInputFrm::rowHasGoods(int row) const
{
    return row == 0 || !sg->cell(kInPtype, row).isEmpty();
}

bool TCheckInputFrm::addRow()
{
    if (sg->rowCount() >= kRowLimit) {
        ShowMessage(QStringLiteral("每个单据只能录入500条记录，请保存后再开新单子！"));
        return false;
    }
    // The old row count is the index of the new row: with 12 rows, indices 0 to 11, the added row
    // is 12 and carries the number 12. The title row is included in the comparison with kRowLimit.
    const int row = sg->rowCount();
    sg->setRowCount(row + 1);
    sg->setCell(0, row, QString::number(row));
    return true;
}

// A count that is not a number leaves the difference cell untouched; Save() later refuses the row
// if it holds goods.
void TCheckInputFrm::setDiff(int row)
{
    const QString count = sg->cell(kInCount, row);
    if (IsNumber(count)) sg->setCell(kInDiff, row, diffText(count, sg->cell(kInStock, row)));
}

void TCheckInputFrm::cellEdited(int col, int row)
{
    if (col == kInCount) setDiff(row);
}

// Replaces the goods of the current row by a pick filtered with the text in its code cell. The row
// is written only after the pick is known to be new to the form, so a cancelled or repeated pick
// leaves its quantities alone.
void TCheckInputFrm::PickGoods()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    const auto res =
        SelectRecord(QStringLiteral("ptype"), QStringLiteral("选择-盘点商品"), sg->cell(kInCode, row), KtypeId);
    // A line that keeps its goods (a cancelled pick, goods already entered)
    // shows them again in place of the typed filter.
    auto showHeld = [&] {
        if (const auto held = CatalogueRecord(QStringLiteral("ptype"), sg->cell(kInPtype, row))) {
            sg->setCell(kInCode, row, held->code);
            sg->setCell(kInName, row, held->name);
        }
    };
    if (!res) {
        showHeld();
        return;
    }
    // This is the goods id, compared below with the hidden column, and not the code the user sees
    // in column 1.
    const QString code = res->id;
    for (int r = 1; r < sg->rowCount(); ++r) {
        // Goods may appear in one row only, so a save carries a single count for them. The current
        // row is searched too: picking its own goods again just leads to its count cell.
        if (sg->cell(kInPtype, r) == code) {
            ShowMessage(QStringLiteral("该商品已经录入过了！"));
            showHeld();
            sg->setCurrentCell(kInCount, r);
            return;
        }
    }
    sg->setCell(1, row, res->code);
    sg->setCell(2, row, res->name);
    sg->setCell(3, row, res->standard);
    sg->setCell(4, row, res->unit);
    sg->setCell(5, row, res->area);
    sg->setCell(kInPtype, row, code);
    // The book quantity and the count so far of the stocktake's line. Goods
    // entered after the start have no line yet: the save gives them one,
    // its book quantity their stock in the warehouse now, and no count.
    const plat::Rows line = AppDb().query(
        QStringLiteral("select qty, realqty from checkdetail where checkid=? and ptypeid=?"), {CheckId, code});
    if (!line.empty()) {
        sg->setCell(kInStock, row, line.first().str("qty"));
        sg->setCell(kInCount, row, line.first().str("realqty"));
    } else {
        const plat::Rows stock = AppDb().query(
            QStringLiteral("select qty from goodsstocks where ktypeid=? and ptypeid=?"), {KtypeId, code});
        // Goods without a stock record in this warehouse have a book quantity of 0.
        sg->setCell(kInStock, row, stock.empty() ? QStringLiteral("0") : stock.first().str("qty"));
        sg->setCell(kInCount, row, QString());
    }
    // Cleared first because setDiff() writes nothing when the count is empty; the difference of
    // the goods held before would otherwise remain.
    sg->setCell(kInDiff, row, QString());
    setDiff(row);
    sg->setCurrentCell(kInCount, row);
}

// Removes a row by moving the later rows up one place, so the filled rows stay together. The grid
// never shrinks.
void TCheckInputFrm::DeleteRow()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    // The limit is tested here as well, because addRow() would answer a deletion with its message
    // about too many rows.
    if (rowHasGoods(sg->rowCount() - 1) && sg->rowCount() < kRowLimit) addRow();
    // Read after the possible addRow(), so the shift includes the new row.
    const int end = sg->rowCount() - 1;
    sg->beginUpdate();
    // Goes upwards so that a row is read before it is overwritten. Deleting row 3 of rows 1 to 11
    // copies rows 4 to 11 into 3 to 10 and empties 11. Column 0 is left out, which keeps the
    // numbering in sequence.
    for (int r = row; r <= end; ++r)
        for (int c = 1; c < kInputCols; ++c)
            sg->setCell(c, r, r < end ? sg->cell(c, r + 1) : QString());
    sg->endUpdate();
}

// Works like the sheet's save, except that the rows with goods are sent instead of marked ones.
// Success also closes the form.
bool TCheckInputFrm::Save()
{
    sg->commitEdit();
    std::vector<StocktakeCount> counts;
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (sg->cell(kInPtype, r).isEmpty()) continue;
        const QString count = sg->cell(kInCount, r);
        if (const QString fault = countFault(count, sg->cell(kInStock, r), r); !fault.isEmpty()) {
            ShowMessage(fault);
            sg->setCurrentCell(kInCount, r);
            return false;
        }
        const double real = numberOf(count);
        // The difference is worked out anew rather than read from its cell, 7 against 10 giving
        // -3, and the flag is 1, since a row entered here counts as counted.
        counts.push_back({sg->cell(kInPtype, r), real, real - numberOf(sg->cell(kInStock, r)), 1, r});
    }
    if (const int missed = SaveStocktakeCounts(AppDb(), CheckId, counts)) {
        ShowMessage(NoLineMessage(missed));
        sg->setCurrentCell(kInCount, missed);
        return false;
    }
    // Set before the form closes: the sheet reads it to decide on a reload, and reject() uses it
    // to see that the form is already closed.
    Saved = true;
    ShowMessage(kSaved);
    accept();
    return true;
}

// Goods in a row are enough to count as an entry, even when the count was only taken over from the
// stocktake line and nothing was typed.
bool TCheckInputFrm::holdsEntries() const
{
    for (int r = 1; r < sg->rowCount(); ++r)
        if (!sg->cell(kInPtype, r).isEmpty()) return true;
    return false;
}

void TCheckInputFrm::reject()
{
    if (!Saved && shown()) {
        // Anything but a save that went through or a "No" keeps the counts.
        bool close = false;
        RunGuarded([this, &close] {
            sg->commitEdit();
            // Evaluated from left to right: an empty form closes without a question, a "No" closes
            // it without saving, and Save() runs only after a "Yes".
            close = !holdsEntries() || !plat::ui::confirm(QStringLiteral("确认"), kUnsavedQuestion) || Save();
        });
        if (!close || Saved) return; // a save closed the form itself
    }
    plat::Form::reject();
}

// Lets Enter lead through a row: from the code cell into the goods selection, from there to the
// count, and from the count to the next row's code. Returns true when the key was used.
bool TCheckInputFrm::keyDown(int key)
{
    if (!isEnter(key)) return false;
    sg->commitEdit();
    const int row = sg->currentRow(), col = sg->currentCol();
    if (row < 1) return true;
    if (col >= kInCount) {
        if (row == sg->rowCount() - 1) addRow();
        // Worked out after addRow(), which may have made room. With row 11 the last of 12 and
        // filled, a row 12 is added and becomes the next one; a row without goods, or one at the
        // row limit, keeps the cursor.
        const int next = rowHasGoods(row) && row < sg->rowCount() - 1 ? row + 1 : row;
        sg->setCurrentCell(kInCode, next);
        sg->setCell(0, next, QString::number(next));
    } else if (col == kInCode) {
        // Enter follows the same order rule as a double click: no goods below an empty row.
        if (rowHasGoods(row - 1))
            PickGoods();
        else
            ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
    } else if (col >= kInName && col <= kInStock) {
        // Moves one cell to the right, so from the book quantity in column 6 the cursor reaches
        // the count in column 7.
        sg->setCurrentCell(col + 1, row);
    }
    return true;
}

bool TCheckInputFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        // Stays false when keyDown() ends in an error, and the key then goes on to the grid.
        bool handled = false;
        RunGuarded([&] { handled = keyDown(static_cast<QKeyEvent*>(e)->key()); });
        if (handled) return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
// Processing

TCheckManageFrm::TCheckManageFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckManageFrm"));
    setWindowTitle(QStringLiteral("盘点处理"));
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("盘点仓库："), this), 0, 0);
    lblLabKtype = new QLabel(this);
    lblLabKtype->setObjectName(QStringLiteral("lblLabKtype"));
    g->addWidget(lblLabKtype, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("盘点日期："), this), 1, 0);
    lblcheckdate = new QLabel(this);
    lblcheckdate->setObjectName(QStringLiteral("lblcheckdate"));
    g->addWidget(lblcheckdate, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("盘点方式：     "), this), 2, 0);
    cbbCheck = new QComboBox(this);
    cbbCheck->setObjectName(QStringLiteral("cbbCheck"));
    // The order matters: Process() takes index 1 as the partial mode and any other index as the
    // full one.
    cbbCheck->addItems({QStringLiteral("全部盘点"), QStringLiteral("部分盘点")});
    g->addWidget(cbbCheck, 2, 1);
    v->addLayout(g);
    auto* box = new QGroupBox(QStringLiteral("说明"), this);
    auto* bv = new QVBoxLayout(box);
    bv->addWidget(new QLabel(QStringLiteral("1、全部盘点 ：针对当前仓库内所有商品进行盘点，不论是\n"
                                            "否输入盘点库存，都会自动报损报溢。"),
                             box));
    bv->addWidget(new QLabel(QStringLiteral("2、部分盘点 ：仅针对已经录入盘点数量的商品进行盘点，\n"
                                            "没有录入的将被忽略。"),
                             box));
    v->addWidget(box);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnOk = plat::addButton(this, bar, "BtnOk", "确定");
    XPButton2 = plat::addButton(this, bar, "XPButton2", "关闭");
    v->addLayout(bar);
    connect(BtnOk, &QPushButton::clicked, this, Guarded([this] { Process(); }));
    connect(XPButton2, &QPushButton::clicked, this, [this] { reject(); });
}

// Asks, processes, and closes only on success. Errors other than the two caught here go on to the
// guard around the button's handler.
void TCheckManageFrm::Process()
{
    if (!plat::ui::confirm(QStringLiteral("确认"),
                           QStringLiteral("确认要做盘点处理【") + cbbCheck->currentText() + QStringLiteral("】吗？")))
        return;
    const StocktakeMode mode = cbbCheck->currentIndex() == 1 ? StocktakeMode::Partial : StocktakeMode::Full;
    try {
        ProcessStocktake(AppDb(), CheckId, KtypeId, lblcheckdate->text(), mode);
    } catch (const StocktakeAmountTooLarge& e) {
        // Rolled back: the counts stay to be mended.
        ShowMessage(e.text());
        // Leaves the dialog open with Processed still false, so the sheet behind it remains usable
        // and the processing can be tried again.
        return;
    } catch (const plat::DbError& e) {
        // Rolled back: no draft, the stocktake stays open.
        plat::ui::message(this, QStringLiteral("失败"), FailureText(QStringLiteral("盘点处理失败"), e),
                          plat::ui::Icon::None);
        return;
    }
    // Tells the sheet, once this dialog has closed, that the stocktake is finished and that it
    // should close too.
    Processed = true;
    plat::ui::message(this, QStringLiteral("盘点完毕！"),
                      QStringLiteral("系统自动生成报损单报溢单草稿，请到业务草稿中查看并过账！"),
                      plat::ui::Icon::Information);
    accept();
}

// ---------------------------------------------------------------------------
// History

TCheckHisFrm::TCheckHisFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckHisFrm"));
    setWindowTitle(QStringLiteral("历史盘点查询"));
    auto* v = new QVBoxLayout(this);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(5);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The last column has no width and holds the stocktake id that CheckDetail() hands on.
    const int widths[] = {50, 100, 160, 90, 0};
    for (int c = 0; c < 5; ++c)
        sg->setColWidth(c, widths[c]);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnCheckDetail = plat::addButton(this, bar, "btnCheckDetail", "盘点明细");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    v->addLayout(bar);
    connect(btnCheckDetail, &QPushButton::clicked, this, Guarded([this] { CheckDetail(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { CheckDetail(); }); });
    resize(480, 360);
    // Guarded because it runs in the constructor: an error there would otherwise keep the dialog
    // from being built, whereas now it opens without the list.
    RunGuarded([this] { LoadList(); });
}

void TCheckHisFrm::LoadList()
{
    const char* titles[] = {"序号", "盘点日期", "盘点仓库", "盘点类型"};
    for (int c = 0; c < 4; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    const plat::Rows rows = AppDb().query(
        QStringLiteral("select c.id, c.checkdate, c.checkflag, k.fullname from checkindex c "
                       "left join b_ktype k on c.ktypeid=k.typeid where c.ifok=1 order by c.id"));
    // The grid keeps its blank body row, which CheckDetail() recognises by the empty type cell.
    if (rows.empty()) return;
    sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        sg->setCell(0, i + 1, QString::number(i + 1));
        sg->setCell(1, i + 1, r.str("checkdate"));
        sg->setCell(2, i + 1, r.str("fullname"));
        // Any flag other than "1" reads as a full stocktake, so a loaded row always has text here,
        // as the test in CheckDetail() needs.
        sg->setCell(3, i + 1,
                    r.str("checkflag") == QLatin1String("1") ? QStringLiteral("部分盘点") : QStringLiteral("全部盘点"));
        sg->setCell(4, i + 1, r.str("id"));
    }
}

void TCheckHisFrm::CheckDetail()
{
    const int row = CurrentBodyRow(sg);
    // An empty type means that the row holds no stocktake, so there is no id to open.
    if (sg->cell(3, row).isEmpty()) return;
    {
        TCheckQueryHisFrm detail(this);
        detail.CheckId = sg->cell(4, row);
        detail.lblKtype->setText(sg->cell(2, row) + Spaces(5));
        detail.lblcheckdate->setText(sg->cell(1, row));
        plat::ui::execModal(&detail);
    }
    // The list closes together with the detail; it does not come back for another choice.
    reject();
}

TCheckQueryHisFrm::TCheckQueryHisFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Once);
    setObjectName(QStringLiteral("TCheckQueryHisFrm"));
    setWindowTitle(QStringLiteral("历史盘点明细"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("过滤方法："), this));
    cbbCbSortType = new QComboBox(this);
    cbbCbSortType->setObjectName(QStringLiteral("cbbCbSortType"));
    cbbCbSortType->addItems({QStringLiteral("全部显示"), QStringLiteral("未盘点"), QStringLiteral("已盘点")});
    top->addWidget(cbbCbSortType);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("盘点仓库："), this));
    lblKtype = new QLabel(this);
    lblKtype->setObjectName(QStringLiteral("lblKtype"));
    top->addWidget(lblKtype);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("盘点日期："), this));
    lblcheckdate = new QLabel(this);
    lblcheckdate->setObjectName(QStringLiteral("lblcheckdate"));
    top->addWidget(lblcheckdate);
    top->addStretch();
    v->addLayout(top);
    sg = new plat::StringGrid(this);
    setupSheetGrid(sg);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    StatusBar = newStatusBar(this);
    StatusBar->addWidget(new QLabel(StatusBar));
    v->addWidget(StatusBar);
    connect(cbbCbSortType, &QComboBox::currentIndexChanged, this, [this] {
        // The rows can be reloaded without a question, since this form keeps no edits that could
        // be lost.
        if (shown()) RunGuarded([this] { LoadLines(); });
    });
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { Print(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(900, 520);
}

void TCheckQueryHisFrm::FormShow()
{
    LoadLines();
}

// Runs on showing and again for each change of the filter, so titles and widths are set anew each
// time. The widths are read under the key the stocktake sheet saves to, which gives both grids the
// same layout.
void TCheckQueryHisFrm::LoadLines()
{
    markShown();
    writeSheetTitles(sg);
    LoadColWidths(sg, QStringLiteral("checklist"));
    StatusBar->findChild<QLabel*>()->setText(kHint);
    // When nothing matches the filter, the rows of the previous one stay visible behind the
    // message.
    if (!loadCheckRows(sg, QStringLiteral("checkdetailhis"), CheckId, cbbCbSortType->currentIndex()))
        ShowMessage(kNoLines);
}

void TCheckQueryHisFrm::Print()
{
    PrintRequest req;
    req.key = QStringLiteral("checklist");
    // Trimmed because CheckDetail() pads the warehouse name with spaces for the label, which do
    // not belong in the printout.
    req.pairs = {{QStringLiteral("当前仓库"), lblKtype->text().trimmed()}};
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}
