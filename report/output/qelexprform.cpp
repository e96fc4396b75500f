/*
 * Builds the modal dialogs with which a user composes a report expression. The expression form
 * holds the text and opens the pickers, each of which returns a piece of text that is inserted at
 * the caret. The function picker can go on to an argument dialog, and each argument edit there can
 * open a fresh expression form, so the dialogs nest. The Execute methods clear the result first,
 * run the dialog and return true only with a choice, so callers may test the result alone. The
 * name of the dataset clicked last is shared by all field pickers through one static string.
 */
#include "qelexprform.h"

#include "qellistedit.h"
#include "platform/ui.h"
#include "report/data/datalist.h"
#include "report/data/dataset.h"
#include "report/expr/reporthost.h"
#include "report/data/variables.h"
#include "report/expr/functions.h"
#include "platform/utf8.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// OK "确定&O" and Cancel "取消&C".
QHBoxLayout* okCancel(QDialog* d, QPushButton** ok = nullptr, QPushButton** cancel = nullptr)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* okBtn = new QPushButton(u8("确定&O"), d);
    auto* cancelBtn = new QPushButton(u8("取消&C"), d);
    okBtn->setObjectName(QStringLiteral("OkBtn"));
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    okBtn->setDefault(true);
    // accept is virtual, so a dialog that overrides it gets its own version called here and can
    // refuse to close or finish its result first.
    QObject::connect(okBtn, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancelBtn, &QPushButton::clicked, d, &QDialog::reject);
    row->addWidget(okBtn);
    row->addWidget(cancelBtn);
    if (ok) *ok = okBtn;
    if (cancel) *cancel = cancelBtn;
    return row;
}

// The glyphs of the lists: 18 x 16, drawn at 2 pixels from the left.
QIcon glyph(const QColor& colour, bool folder = false)
{
    // The pixmap must be cleared to transparent before drawing, because a new QPixmap has
    // undefined content.
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    if (folder) {
        p.drawRect(2, 4, 13, 9);
        p.drawRect(2, 2, 5, 2);
    } else {
        p.drawRect(4, 2, 10, 12);
        p.drawLine(6, 6, 12, 6);
        p.drawLine(6, 9, 12, 9);
    }
    return QIcon(pm);
}

QListWidget* pickerList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setIconSize(QSize(18, 16));
    return list;
}

} // namespace

QString& QelLastDataSetName()
{
    // One string for the whole process, empty until a dataset is clicked. It is handed out by
    // reference, so callers assign to the call itself.
    static QString name;
    return name;
}

// Items whose name is blank are left out, so a position in the returned list need not be the index
// in the data list. With three items of which the second is blank, entry 1 is item 2. Look a
// dataset up by name, as listFields does, not by row. A null report gives an empty list.
QStringList QelPickerDataSetNames(rpt::QelReportHost* report)
{
    QStringList names;
    if (!report) return names;
    rpt::TQelDataList& list = report->DataList();
    for (int i = 0; i < list.Count(); ++i) {
        rpt::TQelDataItem& item = list.GetItem(i);
        QString name = item.DispName();
        // An item without a display name goes by the name of its dataset, if it has one.
        // listFields repeats this rule and the two must stay alike, or a listed name would find no
        // fields.
        if (name.isEmpty() && item.DataSet()) name = item.DataSet()->name();
        if (!name.trimmed().isEmpty()) names << name;
    }
    return names;
}

// ---- expression builder

TQELExprForm::TQELExprForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELExprForm"));
    setWindowTitle(u8("表达式生成器"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u8("表达式"), this));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Tab moves on to the next control instead of entering a tab character into the expression.
    Memo->setTabChangesFocus(true);
    layout->addWidget(Memo);
    auto* group = new QGroupBox(u8("插入"), this);
    auto* grid = new QGridLayout(group);
    const char* ops[] = {"+", "-", "*", "/", "=", "<>", ">", "<", ">=", "<=", "And", "Or", "Not"};
    int i = 0;
    for (const char* op : ops) {
        auto* b = new QPushButton(QString::fromLatin1(op), group);
        b->setAutoDefault(false);
        // Without focus of its own, a clicked button leaves the caret and the selection in the
        // memo, where the text is to go.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(36);
        // The insertion replaces a selection and adds a blank after the operator, none before it.
        connect(b, &QPushButton::clicked, this, [this, b] { Memo->textCursor().insertText(b->text() + u' '); });
        OperatorButtons << b;
        // Seven buttons to a row: the 13 operators fill row 0 and six places of row 1, ">=" with
        // index 8 landing in row 1, column 1. Row 2 stays free for the picker buttons, so more
        // than 14 operators would run into them.
        grid->addWidget(b, i / 7, i % 7);
        ++i;
    }
    FieldBtn = new QPushButton(u8("数据字段..."), group);
    VarBtn = new QPushButton(u8("变量..."), group);
    FuncBtn = new QPushButton(u8("函数..."), group);
    TableBtn = new QPushButton(u8("数据表..."), group);
    int col = 0;
    for (QPushButton* b : {FieldBtn, VarBtn, FuncBtn, TableBtn}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(b, 2, col, 1, col == 3 ? 1 : 2);
        col += 2;
    }
    layout->addWidget(group);
    layout->addLayout(okCancel(this, &OkBtn, &CancelBtn));
    connect(FieldBtn, &QPushButton::clicked, this, [this] {
        TQELDataFieldsForm f(this);
        QString r;
        // The returned flag is not needed: a cancelled picker leaves r empty, and InsertPicked
        // ignores empty text.
        f.Execute(m_report, r);
        InsertPicked(r);
    });
    connect(VarBtn, &QPushButton::clicked, this, [this] {
        TQELGetVarForm f(this);
        QString r;
        f.Execute(m_report, r);
        // A name made of blanks only is dropped here, since InsertPicked itself tests just for the
        // empty text.
        if (!r.trimmed().isEmpty()) InsertPicked(r);
    });
    connect(FuncBtn, &QPushButton::clicked, this, [this] {
        TQELGetFuncForm f(this);
        QString r;
        f.Execute(m_report, r);
        InsertPicked(r);
    });
    connect(TableBtn, &QPushButton::clicked, this, [this] {
        TQELGetTableForm f(this);
        QString r;
        f.Execute(m_report, r);
        InsertPicked(r);
    });
    resize(420, 300);
}

void TQELExprForm::InsertPicked(const QString& text)
{
    if (text.isEmpty()) return;
    QTextCursor c = Memo->textCursor();
    // The start of the selection decides, not the caret: with the whole text selected it is 0 and
    // no blank is added. With "a" in the memo and the caret behind it, picking "DS.x" gives "a
    // DS.x".
    c.insertText(c.selectionStart() == 0 ? text : u' ' + text);
    // textCursor() returned a copy, so it is set back to leave the caret behind the inserted text
    // for the next pick.
    Memo->setTextCursor(c);
}

bool TQELExprForm::Execute(const QString& expr, rpt::QelReportHost* report, QString& result)
{
    result.clear();
    m_report = report;
    Memo->setPlainText(expr);
    // The caret starts behind the existing expression, so that operators and picks extend it
    // rather than go in front.
    Memo->moveCursor(QTextCursor::End);
    if (plat::ui::execModal(this) == QDialog::Accepted && !Memo->toPlainText().isEmpty())
        result = Memo->toPlainText();
    // False means either Cancel or OK on an empty memo; the caller can't tell them apart. Text of
    // blanks only counts as a result.
    return !result.isEmpty();
}

// ---- function picker

TQELGetFuncForm::TQELGetFuncForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELGetFuncForm"));
    setWindowTitle(u8("函数"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    FuncList = pickerList(this, QStringLiteral("FuncList"));
    lists->addWidget(Tree, 1);
    lists->addWidget(FuncList, 2);
    layout->addLayout(lists);
    UpperLabel = new QLabel(this);
    LowerLabel = new QLabel(this);
    LowerLabel->setWordWrap(true);
    layout->addWidget(UpperLabel);
    layout->addWidget(LowerLabel);
    QPushButton* ok = nullptr;
    layout->addLayout(okCancel(this, &ok));

    auto* root = new QTreeWidgetItem(Tree, {u8("所有函数")});
    root->setIcon(0, glyph(QColor(230, 200, 90), true));
    QStringList categories;
    rpt::QelFunctionManager().GetCategories(&categories);
    for (const QString& c : std::as_const(categories)) {
        auto* item = new QTreeWidgetItem(root, {c});
        item->setIcon(0, glyph(QColor(120, 170, 230), true));
    }
    Tree->expandAll();
    // The handlers of the tree and the list must be connected before setCurrentItem below, because
    // that call is what first fills the function list and the labels. The root entry passes an
    // empty category, the others their own text.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this, root](QTreeWidgetItem* item) {
        if (item) listCategory(item == root ? QString() : item->text(0));
    });
    connect(FuncList, &QListWidget::currentRowChanged, this, [this](int row) { ShowFunction(row); });
    connect(FuncList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    Tree->setCurrentItem(root);
    resize(520, 360);
}

// Names and Help are filled by the same call and matched by row, so the list must keep the order
// of the names and must not be sorted.
void TQELGetFuncForm::listCategory(const QString& category)
{
    QStringList names;
    Help.clear();
    rpt::QelFunctionManager().GetFunctionList(category, &names, &Help);
    FuncList->clear();
    for (const QString& n : std::as_const(names))
        new QListWidgetItem(glyph(QColor(150, 200, 150)), n, FuncList);
    // Selecting the first row runs ShowFunction, which reads Help; the row may therefore be set
    // only after Help and the list are filled.
    if (!names.isEmpty()) FuncList->setCurrentRow(0);
}

// A help text has the form "arguments~description". For a function F with "x,y~Adds" the tilde is
// at 3, so the upper label becomes "F(x,y)" and the lower one "Adds". Without a tilde the upper
// label is "F()" and the whole text is the description. The description is cut at 1000 characters.
// An index outside the list, such as -1 for no current row, clears both labels.
void TQELGetFuncForm::ShowFunction(int index)
{
    if (index < 0 || index >= FuncList->count()) {
        UpperLabel->clear();
        LowerLabel->clear();
        return;
    }
    const QString name = FuncList->item(index)->text();
    // A function with no matching help entry is shown with an empty help text.
    const QString help = index < Help.size() ? Help.at(index) : QString();
    const qsizetype tilde = help.indexOf(u'~');
    if (tilde < 0) {
        UpperLabel->setText(name + QStringLiteral("()"));
        LowerLabel->setText(help.left(1000));
    } else {
        UpperLabel->setText(name + u'(' + help.left(tilde) + u')');
        LowerLabel->setText(help.mid(tilde + 1, 1000));
    }
}

bool TQELGetFuncForm::Execute(rpt::QelReportHost* report, QString& result)
{
    result.clear();
    m_report = report;
    if (plat::ui::execModal(this) != QDialog::Accepted || FuncList->currentRow() < 0) return false;
    const QString name = FuncList->currentItem()->text();
    const rpt::TQelFunctionItem& item = rpt::QelFunctionManager().ItemByName(name);
    // A function without arguments needs no second dialog; its call is complete as "name()".
    if (item.ArgCount() <= 0) {
        result = name + QStringLiteral("()");
        return true;
    }
    TQELFuncArgForm args(this);
    // The labels must be copied before SetupArguments runs, since it reads the argument names out
    // of the upper label.
    args.UpperLabel->setText(UpperLabel->text());
    args.LowerLabel->setText(LowerLabel->text());
    args.FuncName = name;
    args.Report = report;
    args.SetupArguments();
    // FuncName goes in as the bare name and comes back from the dialog's accept as the whole call.
    // Cancelling the arguments leaves the result empty, so the pick as a whole fails.
    if (plat::ui::execModal(&args) == QDialog::Accepted) result = args.FuncName;
    return !result.isEmpty();
}

// ---- argument dialog

TQELFuncArgForm::TQELFuncArgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELFuncArgForm"));
    setWindowTitle(u8("函数参数"));
    auto* layout = new QVBoxLayout(this);
    UpperLabel = new QLabel(this);
    layout->addWidget(UpperLabel);
    auto* grid = new QGridLayout;
    for (int k = 0; k < 3; ++k) {
        ArgLabels[k] = new QLabel(this);
        ArgEdits[k] = new TQELListEdit(this);
        ArgEdits[k]->setObjectName(QStringLiteral("Arg%1").arg(k + 1));
        ArgEdits[k]->setToolTip(u8("按Insert键可进行输入选择"));
        TQELListEdit* edit = ArgEdits[k];
        // Opens a new, empty expression form for this argument; its result replaces the whole
        // edit, and cancelling keeps the old text. Report is read at the click, so it may be set
        // after construction, as the function picker does.
        edit->OnBtnClick = [this, edit](TQELListEdit*) {
            TQELExprForm f(this);
            QString r;
            f.Execute(QString(), Report, r);
            if (!r.isEmpty()) edit->setText(r);
        };
        grid->addWidget(ArgLabels[k], k, 0);
        grid->addWidget(ArgEdits[k], k, 1);
        // Only the first argument is visible at the start; SetupArguments shows the others as far
        // as the function has them.
        if (k > 0) {
            ArgLabels[k]->hide();
            ArgEdits[k]->hide();
        }
    }
    layout->addLayout(grid);
    LowerLabel = new QLabel(this);
    LowerLabel->setWordWrap(true);
    layout->addWidget(LowerLabel);
    layout->addLayout(okCancel(this));
    resize(420, 220);
}

void TQELFuncArgForm::SetupArguments()
{
    // From "F(x,y)" the opening parenthesis is at 1, the rest "x,y)" loses its last character, and
    // splitting "x,y" labels and shows two edits. Without both parentheses nothing changes and the
    // first edit alone stays visible. Names past the third get no edit.
    const QString upper = UpperLabel->text();
    const qsizetype open = upper.indexOf(u'('), close = upper.indexOf(u')');
    if (open < 0 || close < 0) return;
    QString args = upper.mid(open + 1, 255);
    args.chop(1);
    const QStringList pieces = args.split(u',');
    for (int k = 0; k < 3 && k < pieces.size(); ++k) {
        ArgLabels[k]->setText(pieces.at(k));
        ArgLabels[k]->setVisible(true);
        ArgEdits[k]->setVisible(true);
    }
}

void TQELFuncArgForm::accept()
{
    // The first argument is written even when empty, the other two only when filled: F with "1"
    // and two empty edits becomes "F(1)". Hidden edits that were left empty thus add nothing.
    QString call = FuncName + u'(' + ArgEdits[0]->text();
    for (int k = 1; k < 3; ++k)
        if (!ArgEdits[k]->text().isEmpty()) call += QStringLiteral(", ") + ArgEdits[k]->text();
    // FuncName must hold the finished call before the base accept closes the dialog, because the
    // caller reads it right afterwards.
    FuncName = call + u')';
    QDialog::accept();
}

// ---- field picker

TQELDataFieldsForm::TQELDataFieldsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELDataFieldsForm"));
    setWindowTitle(u8("选取数据字段"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u8("字段类型："), this), 0, 0);
    grid->addWidget(new QLabel(u8("字段明细："), this), 0, 1);
    DataSets = pickerList(this, QStringLiteral("DataSets"));
    Fields = pickerList(this, QStringLiteral("Fields"));
    grid->addWidget(DataSets, 1, 0);
    grid->addWidget(Fields, 1, 1);
    layout->addLayout(grid);
    layout->addLayout(okCancel(this));
    connect(DataSets, &QListWidget::itemClicked, this, [this] {
        listFields();
        // Only a click is remembered, not the row that Execute preselects.
        if (DataSets->currentItem()) QelLastDataSetName() = DataSets->currentItem()->text();
    });
    connect(Fields, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(400, 320);
}

void TQELDataFieldsForm::listFields()
{
    Fields->clear();
    // Without a report or a chosen dataset the field list simply stays empty.
    if (!m_report || !DataSets->currentItem()) return;
    const QString name = DataSets->currentItem()->text();
    rpt::TQelDataList& list = m_report->DataList();
    for (int i = 0; i < list.Count(); ++i) {
        rpt::TQelDataItem& item = list.GetItem(i);
        const QString itemName = item.DispName().isEmpty() && item.DataSet() ? item.DataSet()->name() : item.DispName();
        if (itemName != name) continue;
        if (rpt::QelDataSet* ds = item.DataSet())
            for (int f = 0; f < ds->fieldCount(); ++f)
                new QListWidgetItem(glyph(QColor(150, 200, 150)), ds->field(f).label(), Fields);
        // The first item of that name wins; of two datasets with the same name, the fields of the
        // second can't be reached here.
        return;
    }
}

bool TQELDataFieldsForm::Execute(rpt::QelReportHost* report, QString& result)
{
    result.clear();
    m_report = report;
    // Dialog pages carry no datasets of their own: nothing to register.
    DataSets->clear();
    const QStringList names = QelPickerDataSetNames(report);
    for (const QString& n : names)
        new QListWidgetItem(glyph(QColor(230, 200, 90), true), n, DataSets);
    if (!names.isEmpty()) {
        // The remembered name may come from another report or still be empty; indexOf then gives
        // -1 and the first dataset is taken.
        const int at = int(names.indexOf(QelLastDataSetName()));
        DataSets->setCurrentRow(at < 0 ? 0 : at);
        // Setting the row in code does not emit itemClicked, so the fields have to be listed
        // explicitly.
        listFields();
    }
    if (plat::ui::execModal(this) != QDialog::Accepted || !DataSets->currentItem() || !Fields->currentItem())
        return false;
    // The result has the form "dataset.field", with the field's label as listed.
    result = DataSets->currentItem()->text() + u'.' + Fields->currentItem()->text();
    return true;
}

void TQELDataFieldsForm::accept()
{
    // A list item can be current without being selected, so both are checked. OK and a double
    // click come through here, and without a selected field the dialog stays open.
    if (!DataSets->currentItem() || !Fields->currentItem() || !Fields->currentItem()->isSelected()) return;
    QDialog::accept();
}

// ---- variable picker

TQELGetVarForm::TQELGetVarForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELGetVarForm"));
    setWindowTitle(u8("选取变量"));
    auto* layout = new QVBoxLayout(this);
    auto* radios = new QHBoxLayout;
    OwnVars = new QRadioButton(u8("本报表变量"), this);
    GlobalVars = new QRadioButton(u8("通用变量"), this);
    radios->addWidget(OwnVars);
    radios->addWidget(GlobalVars);
    layout->addLayout(radios);
    VarList = pickerList(this, QStringLiteral("VarList"));
    layout->addWidget(VarList);
    layout->addLayout(okCancel(this));
    // Checked before the connection is made, so that fill does not run while no report is set;
    // Execute does the first fill.
    OwnVars->setChecked(true);
    // One connection is enough: the two radio buttons exclude each other, so a switch in either
    // direction toggles this one.
    connect(OwnVars, &QRadioButton::toggled, this, [this] { fill(); });
    connect(VarList, &QListWidget::itemDoubleClicked, this, [this] {
        if (VarList->count() > 0) accept();
    });
    resize(300, 320);
}

void TQELGetVarForm::fill()
{
    VarList->clear();
    QStringList names;
    // The global variables need no report; the report's own are listed only when there is one.
    if (GlobalVars->isChecked())
        names = rpt::GlobalVariants().Names();
    else if (m_report)
        names = m_report->Variables().Names();
    for (const QString& n : std::as_const(names))
        new QListWidgetItem(glyph(QColor(200, 150, 200)), n, VarList);
}

bool TQELGetVarForm::Execute(rpt::QelReportHost* report, QString& result)
{
    result.clear();
    m_report = report;
    fill();
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    // This dialog does not hold back OK when nothing is selected. It closes, the result stays
    // empty and the caller gets false.
    if (VarList->currentItem() && VarList->currentItem()->isSelected()) result = VarList->currentItem()->text();
    return !result.isEmpty();
}

// ---- table picker

TQELGetTableForm::TQELGetTableForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELGetTableForm"));
    setWindowTitle(u8("选取数据表"));
    auto* layout = new QVBoxLayout(this);
    Tables = pickerList(this, QStringLiteral("Tables"));
    layout->addWidget(Tables);
    layout->addLayout(okCancel(this));
    connect(Tables, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(300, 320);
}

bool TQELGetTableForm::Execute(rpt::QelReportHost* report, QString& result)
{
    result.clear();
    Tables->clear();
    // The report is needed only for this fill, so unlike the other pickers this one does not keep
    // it.
    for (const QString& n : QelPickerDataSetNames(report))
        new QListWidgetItem(glyph(QColor(230, 200, 90), true), n, Tables);
    if (plat::ui::execModal(this) != QDialog::Accepted || !Tables->currentItem()) return false;
    result = Tables->currentItem()->text();
    return true;
}

void TQELGetTableForm::accept()
{
    // Keeps the dialog open until a table is selected, whether OK or a double click asked to close
    // it.
    if (!Tables->currentItem() || !Tables->currentItem()->isSelected()) return;
    QDialog::accept();
}
