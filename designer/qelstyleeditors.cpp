/*
 * Lets the user choose a report style and edit its settings, with one editor per style class, a
 * chooser dialog that hosts them and a picker for cells on a copy of the page.
 * QelRegisterStyleEditors hangs a factory on each style entry of the shared styler manager, and
 * ShowEditor uses it to build the editor and move its PanelSet into the chooser. Editors work on
 * working styles kept in that manager, filled by InitEditor and written back by ApplySettings.
 * Only ok copies a working style into the report. An editor holds a plain pointer to its working
 * style, so it is released before those styles are freed.
 */
#include "qelstyleeditors.h"

#include "platform/ui.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/model/qelstyle.h"
#include "report/output/qelexprform.h"
#include "report/output/qellistedit.h"
#include "report/output/qelreportctrl.h"
#include "report/styles/qelstyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The tag of a start-row field: 1 picks a row, 3 a range; 0 no picking.
int tagOf(const QWidget* w)
{
    // A widget without the property gives an invalid QVariant, which converts to 0.
    return w->property("Tag").toInt();
}

// Gives null for a null style as well as for one of another class; the editors then leave their
// own fields alone and return early.
template <class Style>
Style* styleAs(TQelStyle* style)
{
    return dynamic_cast<Style*>(style);
}

// Selects the item of exactly this text; none when absent.
void selectExact(QComboBox* combo, const QString& text)
{
    // findText gives -1 for a missing name, and index -1 leaves the combo blank instead of showing
    // some other entry.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Installs the grid layout that gridOf later fetches from the box.
QGroupBox* groupBox(const QString& caption, QWidget* parent)
{
    auto* g = new QGroupBox(caption, parent);
    new QGridLayout(g);
    return g;
}

// The cast is unchecked, so this is only for widgets whose layout is a QGridLayout, such as those
// from groupBox.
QGridLayout* gridOf(QWidget* w)
{
    return static_cast<QGridLayout*>(w->layout());
}

void setGreen(QCheckBox* box)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
    box->setPalette(pal);
}

} // namespace

// Has to run before a chooser shows an editor: ShowEditor gives up on an entry without a factory.
// The factories ignore their argument and return editors without a parent; ShowEditor sets the
// parent afterwards.
void QelRegisterStyleEditors()
{
    TQELStylerManager& m = QelStylerManager();
    const auto set = [&m](const TQelClass& cls, QelStyleEditorFactory make) {
        // Classes the manager does not know are skipped. EditOr is an empty factory until this
        // assignment or another one fills it.
        if (TQELStylerItem* item = m.FindByClass(cls)) item->EditOr = std::move(make);
    };
    set(TQELStylerList::StaticClass(), [](QObject*) { return new TDlgQELStyleListEd; });
    set(TQELStyleLabel::StaticClass(), [](QObject*) { return new TDlgQELStyleLabelEd; });
    set(TQELStyleGroup::StaticClass(), [](QObject*) { return new TDlgQELStyleGroupEd; });
    set(TQELStyleCross::StaticClass(), [](QObject*) { return new TDlgQELStyleCrossEd; });
    set(TQELStylerMD::StaticClass(), [](QObject*) { return new TDlgQELStyleMdEd; });
}

// ---- Up-down

TQelUpDown::TQelUpDown(TQELFloatEdit* associate, QWidget* parent) : QWidget(parent), m_edit(associate)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    UpBtn = new QToolButton(this);
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(this);
    DownBtn->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpBtn, DownBtn}) {
        b->setFixedSize(16, 11);
        // With auto-repeat a held button keeps emitting clicked, so the value runs on while the
        // mouse is down.
        b->setAutoRepeat(true);
        box->addWidget(b);
    }
    // The new value is worked out from the edit at each click, so a number typed in between
    // counts: after typing 12, one click up gives 13.
    connect(UpBtn, &QToolButton::clicked, this, [this] { SetPosition(Position() + 1); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { SetPosition(Position() - 1); });
}

// There is no counter here; the edit's text is the only state. A fraction is cut off before
// clamping, and Min must not exceed Max, since std::clamp is undefined otherwise.
int TQelUpDown::Position() const
{
    return std::clamp(int(m_edit->Value()), Min, Max);
}

void TQelUpDown::SetPosition(int value)
{
    // Stepping past a limit stays on it: with Max at 10000, a click up from 10000 writes 10000
    // again.
    m_edit->SetValue(std::clamp(value, Min, Max));
}

// ---- Editor base

TDlgQELStyleEditorBase::TDlgQELStyleEditorBase(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"报表样式设置"_s);
    auto* box = new QVBoxLayout(this);
    // The derived constructors put their layout and controls on this panel, not on the dialog,
    // because ShowEditor takes the panel out and shows it inside the chooser.
    PanelSet = new QWidget(this);
    PanelSet->setObjectName(u"PanelSet"_s);
    box->addWidget(PanelSet);
}

// Null until InitEditor has set Style, so the constructors cannot use it to fill lists.
TQelReport* TDlgQELStyleEditorBase::report() const
{
    return Style ? Style->Page() : nullptr;
}

QLabel* TDlgQELStyleEditorBase::label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// Adds one row, a check box and a start-row field, for each table entry that has a Band. Entries
// without one are skipped and take no place in Bands, so an index into Bands counts banded entries
// and not table rows. InitEditor and ApplySettings hand that same index to the style.
void TDlgQELStyleEditorBase::addBands(QGridLayout* grid, const std::vector<TQelStyleField>& fields)
{
    QWidget* parent = grid->parentWidget();
    for (const TQelStyleField& f : fields) {
        if (!f.Band) continue;
        // The band's own name stands in when the entry has no caption.
        const QString caption = QString::fromUtf8(f.Caption ? f.Caption : f.Band);
        Band b{new QCheckBox(caption, parent), new TQELListEdit(parent)};
        b.Check->setObjectName(QString::fromLatin1(f.CheckName));
        b.Edit->setObjectName(QString::fromLatin1(f.EditName));
        // PickCell passes this tooltip to the picker as the name of what is being chosen, so it is
        // more than a help text.
        b.Edit->setToolTip(QString(caption).remove(u' ') + u"开始行"_s);
        // Bands is still empty for the first row only, which makes the first band's field
        // read-only: bandStart always places that band at row 0.
        b.Edit->setReadOnly(Bands.empty());
        // Tag 1 makes ShowEditor attach the picker to the field and makes PickCell keep just the
        // row number.
        b.Edit->setProperty("Tag", 1);
        b.Edit->setFixedWidth(90);
        const int row = grid->rowCount();
        grid->addWidget(b.Check, row, 0);
        grid->addWidget(b.Edit, row, 1);
        // A start row above 0 ticks the band.
        connect(b.Edit, &QLineEdit::textChanged, this, [check = b.Check](const QString& text) {
            // Text that is not a number converts to 0 and changes nothing, and going back to 0
            // does not remove the tick.
            if (text.trimmed().toInt() > 0) check->setChecked(true);
        });
        Bands.push_back(b);
    }
}

// Styles count rows from 0 and use a negative start for an absent band, while the field counts
// from 1. A start of 4 shows as 5, and -1 shows as 0 without a tick. The 0 does not set off the
// automatic tick, so the box stays clear.
void TDlgQELStyleEditorBase::showBand(const Band& band, qint32 start)
{
    band.Check->setChecked(start >= 0);
    band.Edit->setText(QString::number(start >= 0 ? start + 1 : 0));
}

// The reverse of showBand: a ticked band with 5 gives 4. A ticked band with 0, blank or
// non-numeric text gives -1, the same as an unticked one. For the first band the text is not read
// at all.
qint32 TDlgQELStyleEditorBase::bandStart(const Band& band, bool first)
{
    if (!band.Check->isChecked()) return -1;
    return first ? 0 : band.Edit->text().trimmed().toInt() - 1;
}

// Gives an empty list when there is no report yet or no data set is chosen, so callers can fill a
// combo from it without checking first.
QStringList TDlgQELStyleEditorBase::fieldNames(const QString& dataSet) const
{
    TQelReport* page = report();
    if (!page || dataSet.isEmpty()) return {};
    return page->DataList().GetFieldNames(dataSet);
}

// Derived editors call this first and then select their saved values, because the data set combos
// are emptied and refilled here. With a null style there is no report, so the combos end up empty.
void TDlgQELStyleEditorBase::InitEditor(const TQelClass& styleClass, TQelStyle* style)
{
    // Only the address is kept, so the class object must outlive the editor; ok later compares it
    // with the class of the report's style.
    StyleClass = &styleClass;
    Style = style;
    QStringList names;
    if (TQelReport* page = report()) {
        rpt::TQelDataList& list = page->DataList();
        // Entries without a display name are left out, as they could not be told apart in the
        // combo.
        for (int i = 0; i < list.Count(); ++i)
            if (const QString n = list.GetItem(i).DispName(); !n.isEmpty()) names << n;
    }
    // Combos are found by their object name, so one that should list data sets has to be named
    // with the prefix DataList. Others, such as the key field combos, are left to the derived
    // editor.
    for (QComboBox* combo : PanelSet->findChildren<QComboBox*>())
        if (combo->objectName().startsWith(u"DataList"_s)) {
            combo->clear();
            combo->addItems(names);
            // Adding items to an empty combo selects the first one; this takes the selection back
            // so that nothing looks chosen.
            combo->setCurrentIndex(-1);
        }
    // Styles that are not banded keep their band rows untouched.
    if (auto* s = dynamic_cast<TQelBandedStyle*>(style))
        for (size_t i = 0; i < Bands.size(); ++i)
            showBand(Bands.at(i), s->BandStart(int(i)));
}

// Writes the band rows to the style by the same index they were read with. The derived versions
// call it once their cast has succeeded and then store their own fields, so a value they write
// later to the same index wins.
bool TDlgQELStyleEditorBase::ApplySettings()
{
    if (auto* s = dynamic_cast<TQelBandedStyle*>(Style))
        for (size_t i = 0; i < Bands.size(); ++i)
            s->SetBandStart(int(i), bandStart(Bands.at(i), i == 0));
    return true;
}

// Used by ok. InitBands has to come after ApplySettings, otherwise it would run on the previous
// settings. Switching styles in the chooser calls ApplySettings alone and so does not reach
// InitBands.
bool TDlgQELStyleEditorBase::ApplyAndRebuild()
{
    if (!ApplySettings()) return false;
    if (Style) Style->InitBands();
    return true;
}

// ---- List

TDlgQELStyleListEd::TDlgQELStyleListEd(QWidget* parent) : TDlgQELStyleEditorBase(parent)
{
    setWindowTitle(u"清单式报表"_s);
    auto* box = new QVBoxLayout(PanelSet);
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(label(u"明细数据："_s, PanelSet));
    DataListDt = new QComboBox(PanelSet);
    DataListDt->setObjectName(u"DataListDt"_s);
    // Editable, so a name that is not in the list can be typed in and a saved one can still be
    // shown.
    DataListDt->setEditable(true);
    DataListDt->setMinimumWidth(160);
    dataRow->addWidget(DataListDt, 1);
    box->addLayout(dataRow);

    QGroupBox* bands = groupBox(u"表体带区设置"_s, PanelSet);
    QGridLayout* g = gridOf(bands);
    addBands(g, TQELStylerList::FieldTable());
    box->addWidget(bands);

    AutoFillEmptyCbx = new QCheckBox(u"末页不足一页时自动补充空行"_s, PanelSet);
    AutoFillEmptyCbx->setObjectName(u"AutoFillEmptyCbx"_s);
    DisableFootAtLastCBX = new QCheckBox(u"最后一页不打印页尾"_s, PanelSet);
    DisableFootAtLastCBX->setObjectName(u"DisableFootAtLastCBX"_s);
    box->addWidget(AutoFillEmptyCbx);
    box->addWidget(DisableFootAtLastCBX);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(label(u"每页最大明细行数(0表示自动)"_s, PanelSet));
    DtCountEd = new TQELFloatEdit(PanelSet);
    DtCountEd->setObjectName(u"DtCountEd"_s);
    DtCountEd->SetDigits(0);
    DtCountEd->SetMax(10000);
    DtCountEd->setFixedWidth(60);
    DtCountUD = new TQelUpDown(DtCountEd, PanelSet);
    DtCountUD->setObjectName(u"DtCountUD"_s);
    // Same limit as the edit above; if the two differed, the arrows and typing would allow
    // different ranges.
    DtCountUD->Max = 10000;
    countRow->addWidget(DtCountEd);
    countRow->addWidget(DtCountUD);
    countRow->addStretch();
    box->addLayout(countRow);
    box->addStretch();
}

// The base call comes first because it clears DataListDt, which would wipe the name set here.
void TDlgQELStyleListEd::InitEditor(const TQelClass& styleClass, TQelStyle* style)
{
    TDlgQELStyleEditorBase::InitEditor(styleClass, style);
    auto* s = styleAs<TQELStylerList>(style);
    if (!s) return;
    // On an editable combo this sets the text even when the list has no such entry, where
    // selectExact would leave it blank.
    DataListDt->setCurrentText(s->DetailDataSet);
    AutoFillEmptyCbx->setChecked(s->AutoFillEmpty);
    DisableFootAtLastCBX->setChecked(s->DisableFootAtLast == 1);
    DtCountUD->SetPosition(s->DtCount);
}

bool TDlgQELStyleListEd::ApplySettings()
{
    auto* s = styleAs<TQELStylerList>(Style);
    if (!s) return true;
    TDlgQELStyleEditorBase::ApplySettings();
    // A blank field means no change: the style keeps the data set it had.
    if (!DataListDt->currentText().isEmpty()) s->SetDetailDataSet(DataListDt->currentText());
    s->AutoFillEmpty = AutoFillEmptyCbx->isChecked();
    s->DisableFootAtLast = DisableFootAtLastCBX->isChecked() ? 1 : 0;
    // The row count is stored through SetBandStart under index 5, and read back from DtCount in
    // InitEditor. It is written after the base call, so nothing there can overwrite it. 0 stands
    // for automatic, as the label tells the user.
    s->SetBandStart(5, DtCountUD->Position());
    return true;
}

// ---- Master-detail

TDlgQELStyleMdEd::TDlgQELStyleMdEd(QWidget* parent) : TDlgQELStyleEditorBase(parent)
{
    setWindowTitle(u"主细表报表样式设置"_s);
    auto* box = new QVBoxLayout(PanelSet);
    Pages = new QTabWidget(PanelSet);
    Pages->setObjectName(u"Pages"_s);
    Pages->setDocumentMode(true);
    box->addWidget(Pages);

    // Created without a parent; addTab makes the tab widget the owner.
    auto* bandPage = new QWidget;
    auto* g = new QGridLayout(bandPage);
    addBands(g, TQELStylerMD::FieldTable());
    g->setRowStretch(g->rowCount(), 1);
    g->setColumnStretch(2, 1);
    Pages->addTab(bandPage, u"Band设置"_s);

    auto* dataPage = new QWidget;
    auto* d = new QGridLayout(dataPage);
    // The object name decides how a combo is filled: the two DataList ones get the data sets from
    // the base InitEditor, the key ones get field names through refill.
    const auto combo = [dataPage](const char* name) {
        auto* c = new QComboBox(dataPage);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(150);
        return c;
    };
    DataListMaster = combo("DataListMaster");
    DataListDt = combo("DataListDt");
    MasterKeyComb = combo("MasterKeyComb");
    DetailKeyComb = combo("DetailKeyComb");
    d->addWidget(label(u"主项数据"_s, dataPage), 0, 0);
    d->addWidget(DataListMaster, 0, 1);
    d->addWidget(label(u"明细数据"_s, dataPage), 1, 0);
    d->addWidget(DataListDt, 1, 1);
    d->addWidget(label(u"主表关联列"_s, dataPage), 2, 0);
    d->addWidget(MasterKeyComb, 2, 1);
    d->addWidget(label(u"细表关联列"_s, dataPage), 3, 0);
    d->addWidget(DetailKeyComb, 3, 1);
    d->addWidget(label(u"如果主细表已经设定主从关系，则无需设定\n关联列。"_s, dataPage), 4, 0, 1, 2);
    d->setRowStretch(5, 1);
    Pages->addTab(dataPage, u"数据设置"_s);

    // Ties a key combo to its data set combo. The old field names belong to the previous data set,
    // so they are cleared before the new ones go in; the first field is then selected.
    const auto refill = [this](QComboBox* data, QComboBox* keys) {
        connect(data, &QComboBox::currentTextChanged, this, [this, keys](const QString& name) {
            keys->clear();
            keys->addItems(fieldNames(name));
        });
    };
    refill(DataListMaster, MasterKeyComb);
    refill(DataListDt, DetailKeyComb);
}

void TDlgQELStyleMdEd::InitEditor(const TQelClass& styleClass, TQelStyle* style)
{
    TDlgQELStyleEditorBase::InitEditor(styleClass, style);
    auto* s = styleAs<TQELStylerMD>(style);
    if (!s) return;
    selectExact(DataListMaster, s->MasterDataSet);
    selectExact(DataListDt, s->DetailDataSet);
    // The fields are also filled by hand because currentTextChanged is not sent when the text
    // stays the same, for instance blank before and after.
    MasterKeyComb->clear();
    MasterKeyComb->addItems(fieldNames(DataListMaster->currentText()));
    DetailKeyComb->clear();
    DetailKeyComb->addItems(fieldNames(DataListDt->currentText()));
    // The keys are selected last, since each refill of the combos would discard the selection.
    selectExact(MasterKeyComb, s->MasterKeyField);
    selectExact(DetailKeyComb, s->DetailKeyField);
}

bool TDlgQELStyleMdEd::ApplySettings()
{
    auto* s = styleAs<TQELStylerMD>(Style);
    if (!s) return true;
    TDlgQELStyleEditorBase::ApplySettings();
    // The index tells the style which name it gets: 0 master data, 1 detail data, 2 master key, 3
    // detail key.
    s->SetDataSetName(0, DataListMaster->currentText());
    s->SetDataSetName(1, DataListDt->currentText());
    s->SetDataSetName(2, MasterKeyComb->currentText());
    s->SetDataSetName(3, DetailKeyComb->currentText());
    return true;
}

// ---- Cross-tab

TDlgQELStyleCrossEd::TDlgQELStyleCrossEd(QWidget* parent) : TDlgQELStyleEditorBase(parent)
{
    setWindowTitle(u"交叉表报表"_s);
    auto* box = new QHBoxLayout(PanelSet);
    QGroupBox* bands = groupBox(u"表体带区设置"_s, PanelSet);
    QGridLayout* g = gridOf(bands);
    addBands(g, TQELStyleCross::FieldTable());
    g->setRowStretch(g->rowCount(), 1);
    box->addWidget(bands);

    auto* right = new QVBoxLayout;
    QGroupBox* data = groupBox(u"数据表"_s, PanelSet);
    QGridLayout* d = gridOf(data);
    DataListCol = new QComboBox(data);
    DataListCol->setObjectName(u"DataListCol"_s);
    DataListRow = new QComboBox(data);
    DataListRow->setObjectName(u"DataListRow"_s);
    for (QComboBox* c : {DataListCol, DataListRow})
        c->setMinimumWidth(140);
    d->addWidget(label(u"列数据表："_s, data), 0, 0);
    d->addWidget(DataListCol, 0, 1);
    d->addWidget(label(u"行数据表："_s, data), 1, 0);
    d->addWidget(DataListRow, 1, 1);
    right->addWidget(data);

    QGroupBox* area = groupBox(u"交叉表体设置"_s, PanelSet);
    QGridLayout* a = gridOf(area);
    CrossAreaEd = new TQELListEdit(area);
    CrossAreaEd->setObjectName(u"CrossAreaEd"_s);
    // Tag 3 becomes picker mode 2, which returns a whole range, and PickCell then keeps the text
    // uncut.
    CrossAreaEd->setProperty("Tag", 3);
    CrossAreaEd->setToolTip(u"单击按扭选取交叉表体区域"_s);
    // Shows the expected form, row:column of the first and last cell: rows 3 to 5, columns 5 to 8.
    // InitEditor replaces it with the style's own area.
    CrossAreaEd->setText(u"3:5,5:8"_s);
    a->addWidget(label(u"交叉表体区域"_s, area), 0, 0);
    a->addWidget(CrossAreaEd, 0, 1);
    right->addWidget(area);
    right->addStretch();
    box->addLayout(right);
}

// For a style of another class only the base part takes effect, and the sample area stays in the
// field.
void TDlgQELStyleCrossEd::InitEditor(const TQelClass& styleClass, TQelStyle* style)
{
    TDlgQELStyleEditorBase::InitEditor(styleClass, style);
    auto* s = styleAs<TQELStyleCross>(style);
    if (!s) return;
    selectExact(DataListCol, s->ColDataSet);
    selectExact(DataListRow, s->RowDataSet);
    CrossAreaEd->setText(s->CrossArea);
}

bool TDlgQELStyleCrossEd::ApplySettings()
{
    auto* s = styleAs<TQELStyleCross>(Style);
    if (!s) return true;
    TDlgQELStyleEditorBase::ApplySettings();
    // Index 0 is the column data, 1 the row data and 2 the area, which is passed on as typed.
    s->SetDataSetName(0, DataListCol->currentText());
    s->SetDataSetName(1, DataListRow->currentText());
    s->SetDataSetName(2, CrossAreaEd->text());
    return true;
}

// ---- Group

TDlgQELStyleGroupEd::TDlgQELStyleGroupEd(QWidget* parent) : TDlgQELStyleEditorBase(parent)
{
    setWindowTitle(u"分组报表"_s);
    auto* box = new QHBoxLayout(PanelSet);
    QGroupBox* bands = groupBox(u"带区设置"_s, PanelSet);
    QGridLayout* g = gridOf(bands);
    // The loop below reaches into Bands at 2, 3 and 4, so the field table has to yield at least
    // five bands.
    addBands(g, TQELStyleGroup::FieldTable());
    // The group head, the detail and the group foot: the repeated block.
    for (size_t i : {2, 3, 4})
        setGreen(Bands.at(i).Check);
    g->setRowStretch(g->rowCount(), 1);
    box->addWidget(bands);

    auto* right = new QVBoxLayout;
    QGroupBox* data = groupBox(u"数据表"_s, PanelSet);
    DataListDt = new QComboBox(data);
    DataListDt->setObjectName(u"DataListDt"_s);
    DataListDt->setMinimumWidth(150);
    gridOf(data)->addWidget(label(u"明细数据："_s, data), 0, 0);
    gridOf(data)->addWidget(DataListDt, 0, 1);
    right->addWidget(data);

    QGroupBox* cond = groupBox(u"分组条件"_s, PanelSet);
    QGridLayout* c = gridOf(cond);
    RB1 = new QRadioButton(u"使用字段分组"_s, cond);
    RB1->setObjectName(u"RB1"_s);
    RB2 = new QRadioButton(u"使用条件表达式"_s, cond);
    RB2->setObjectName(u"RB2"_s);
    GroupFieldComb = new QComboBox(cond);
    GroupFieldComb->setObjectName(u"GroupFieldComb"_s);
    GroupExprMemo = new QPlainTextEdit(cond);
    GroupExprMemo->setObjectName(u"GroupExprMemo"_s);
    GroupExprMemo->setFixedHeight(48);
    BGetExpr = new QPushButton(u"..."_s, cond);
    BGetExpr->setObjectName(u"BGetExpr"_s);
    BGetExpr->setFixedWidth(28);
    c->addWidget(RB1, 0, 0, 1, 2);
    c->addWidget(GroupFieldComb, 1, 0, 1, 2);
    c->addWidget(RB2, 2, 0, 1, 2);
    c->addWidget(GroupExprMemo, 3, 0);
    c->addWidget(BGetExpr, 3, 1, Qt::AlignTop);
    right->addWidget(cond);

    GroupHeadOnNewPageCbx = new QCheckBox(u"分页时新页加组头"_s, PanelSet);
    GroupHeadOnNewPageCbx->setObjectName(u"GroupHeadOnNewPageCbx"_s);
    GroupStartNewPageCBX = new QCheckBox(u"每一组都从新页开始"_s, PanelSet);
    GroupStartNewPageCBX->setObjectName(u"GroupStartNewPageCBX"_s);
    right->addWidget(GroupHeadOnNewPageCbx);
    right->addWidget(GroupStartNewPageCBX);
    right->addStretch();
    box->addLayout(right);

    // Sets the starting mode before the signals are connected, which is why modeChanged is called
    // by hand on the next line.
    RB1->setChecked(true);
    modeChanged();
    // One connection is enough: radio buttons with the same parent exclude each other, so RB1
    // toggles whichever of the two is clicked.
    connect(RB1, &QRadioButton::toggled, this, &TDlgQELStyleGroupEd::modeChanged);
    connect(BGetExpr, &QPushButton::clicked, this, &TDlgQELStyleGroupEd::getExpr);
    connect(DataListDt, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        GroupFieldComb->clear();
        GroupFieldComb->addItems(fieldNames(name));
    });
}

// Only enables and disables. The text of the mode not in use stays, so switching back and forth
// loses nothing.
void TDlgQELStyleGroupEd::modeChanged()
{
    const bool byField = RB1->isChecked();
    GroupFieldComb->setEnabled(byField);
    GroupExprMemo->setEnabled(!byField);
    BGetExpr->setEnabled(!byField);
}

void TDlgQELStyleGroupEd::getExpr()
{
    TQELExprForm form(window());
    QString result;
    form.Execute(GroupExprMemo->toPlainText().trimmed(), report(), result);
    // An empty result leaves the expression as it was.
    if (!result.isEmpty()) GroupExprMemo->setPlainText(result);
}

void TDlgQELStyleGroupEd::InitEditor(const TQelClass& styleClass, TQelStyle* style)
{
    TDlgQELStyleEditorBase::InitEditor(styleClass, style);
    auto* s = styleAs<TQELStyleGroup>(style);
    if (!s) return;
    selectExact(DataListDt, s->DetailDataSet);
    // Same order as in the master-detail editor: data set, its fields, then the saved field,
    // because filling the list resets the choice.
    GroupFieldComb->clear();
    GroupFieldComb->addItems(fieldNames(DataListDt->currentText()));
    (s->GroupByExpr != 0 ? RB2 : RB1)->setChecked(true);
    GroupHeadOnNewPageCbx->setChecked(s->GroupHeadOnNewPage == 1);
    GroupStartNewPageCBX->setChecked(s->GroupStartNewPage == 1);
    selectExact(GroupFieldComb, s->GroupField);
    GroupExprMemo->setPlainText(s->GroupExpr);
}

bool TDlgQELStyleGroupEd::ApplySettings()
{
    auto* s = styleAs<TQELStyleGroup>(Style);
    if (!s) return true;
    TDlgQELStyleEditorBase::ApplySettings();
    // As in the list editor, a blank data set leaves the style's own name in place.
    if (!DataListDt->currentText().isEmpty()) s->SetDataSetName(0, DataListDt->currentText());
    // 0 groups by field, 1 by expression.
    s->GroupByExpr = RB1->isChecked() ? 0 : 1;
    s->GroupHeadOnNewPage = GroupHeadOnNewPageCbx->isChecked() ? 1 : 0;
    s->GroupStartNewPage = GroupStartNewPageCBX->isChecked() ? 1 : 0;
    // Both the field and the expression are stored whatever the mode, so the unused one is still
    // there when the style is edited again.
    s->SetDataSetName(1, GroupFieldComb->currentText());
    s->SetDataSetName(2, GroupExprMemo->toPlainText());
    return true;
}

// ---- Label

TDlgQELStyleLabelEd::TDlgQELStyleLabelEd(QWidget* parent) : TDlgQELStyleEditorBase(parent)
{
    // This style has nothing to set, so the panel holds just a note. Bands stays empty, and the
    // base loops over it do nothing.
    auto* box = new QVBoxLayout(PanelSet);
    box->addWidget(label(u"本样式可以打印一个固定格式\n的表格。"_s, PanelSet), 0, Qt::AlignCenter);
}

// ---- Chooser

namespace {

// The list icon: a small sheet with ruled lines.
QPixmap styleIcon()
{
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 13, 13);
    // Rules at 4, 7, 10 and 13, inside the sheet that spans 1 to 14.
    for (int y = 4; y < 14; y += 3)
        p.drawLine(4, y, 13, y);
    return pm;
}

// Items drawn as the chooser draws them: icon at 2, name at 20.
class StyleItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item itself, background included, so the style's own icon, focus frame and
    // hover effects do not appear.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, opt.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->drawPixmap(opt.rect.left() + 2, opt.rect.top() + 2, m_icon);
        p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(opt.rect.adjusted(20, 1, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    }
    // Adds the 20 pixels that paint leaves for the icon. The height of 20 is the 16 pixel icon
    // with 2 pixels above and below.
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(opt, index).width() + 20, 20};
    }

private:
    // Made with each delegate and not as a static, because a QPixmap needs the application object
    // to exist first.
    QPixmap m_icon = styleIcon();
};

} // namespace

TDglStylerManager::TDglStylerManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TDglStylerManager"_s);
    setWindowTitle(u"报表样式设置"_s);
    QFont f(u"宋体"_s);
    f.setPointSize(font().pointSize());
    setFont(f);
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ClassListBox = new QListWidget(this);
    ClassListBox->setObjectName(u"ClassListBox"_s);
    // A view does not take ownership of its delegate, so the list is also given as its parent.
    ClassListBox->setItemDelegate(new StyleItemDelegate(ClassListBox));
    ClassListBox->setFixedWidth(120);
    PanelStyle = new QWidget(this);
    PanelStyle->setObjectName(u"PanelStyle"_s);
    // ShowEditor adds the current editor's panel to this layout.
    auto* host = new QVBoxLayout(PanelStyle);
    host->setContentsMargins(0, 0, 0, 0);
    PanelStyle->setMinimumSize(420, 300);
    top->addWidget(ClassListBox);
    top->addWidget(PanelStyle, 1);
    box->addLayout(top, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkCmd = new QPushButton(u"确定"_s, this);
    OkCmd->setObjectName(u"OkCmd"_s);
    CancelCmd = new QPushButton(u"取消"_s, this);
    CancelCmd->setObjectName(u"CancelCmd"_s);
    OkCmd->setDefault(true);
    buttons->addWidget(OkCmd);
    buttons->addWidget(CancelCmd);
    box->addLayout(buttons);

    // Row i of the list is entry i of the manager. ShowEditor and classClicked use the two numbers
    // as one, so the list must not be sorted or filtered.
    TQELStylerManager& m = QelStylerManager();
    for (int i = 0; i < m.Count(); ++i)
        ClassListBox->addItem(m.Items(i).StylerName);
    connect(ClassListBox, &QListWidget::currentRowChanged, this, &TDglStylerManager::classClicked);
    connect(OkCmd, &QPushButton::clicked, this, &TDglStylerManager::ok);
    connect(CancelCmd, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers a dialog destroyed without going through done; after done both calls find nothing left to
// do.
TDglStylerManager::~TDglStylerManager()
{
    releaseEditor();
    freeWorkingStyles();
}

// The working styles belong to the shared manager and not to this dialog. An editor still open on
// one would be left with a dangling pointer, so releaseEditor goes first.
void TDglStylerManager::freeWorkingStyles()
{
    TQELStylerManager& m = QelStylerManager();
    for (int i = 0; i < m.Count(); ++i)
        m.Items(i).Styler.reset();
}

// Gives every style class a fresh working style for this report, so edits made under one class
// survive a look at another. Opens on the report's present style, or on the label style when it
// has none. A null report is only stored, and no editor is shown.
void TDglStylerManager::LoadReport(TQelReport* report)
{
    Report = report;
    if (!report) return;
    TQELStylerManager& m = QelStylerManager();
    for (int i = 0; i < m.Count(); ++i) {
        TQELStylerItem& item = m.Items(i);
        item.Styler.reset(CreateStyleOfClass(*item.StyleClass));
        item.Styler->Report = report;
    }
    TQelStyle* own = report->Style.get();
    ShowEditor(report, own ? own->ClassType() : TQELStyleLabel::StaticClass(), own);
}

// Can be called at any time, also twice in a row, as ok and done do.
void TDglStylerManager::releaseEditor()
{
    if (!Editor) return;
    Editor->PanelSet->hide();
    // The panel was moved into PanelStyle and no longer belongs to the editor. Giving it back lets
    // the delete below take it along; otherwise it would remain in the chooser.
    Editor->PanelSet->setParent(Editor);
    delete Editor;
    Editor = nullptr;
}

// Replaces the current editor with the one for styleClass. An unknown class returns before
// anything changes. A non-null source is first copied into the working style, so the editor never
// touches the source itself.
void TDglStylerManager::ShowEditor(TQelReport* report, const TQelClass& styleClass, TQelStyle* source)
{
    TQELStylerManager& m = QelStylerManager();
    int n = -1;
    // Classes are compared by address: each has a single class object.
    for (int i = 0; i < m.Count() && n < 0; ++i)
        if (m.Items(i).StyleClass == &styleClass) n = i;
    if (n < 0) return;
    Report = report;
    TQELStylerItem& item = m.Items(n);
    if (!item.Styler) {
        item.Styler.reset(CreateStyleOfClass(*item.StyleClass));
        item.Styler->Report = report;
    }
    // classClicked passes the working style itself, which must not be assigned to itself.
    if (source && source != item.Styler.get()) item.Styler->Assign(*source);
    releaseEditor();
    QObject* made = item.EditOr ? item.EditOr(this) : nullptr;
    Editor = qobject_cast<TDlgQELStyleEditorBase*>(made);
    if (!Editor) {
        // The factory may have made an object that is not a style editor; it is dropped here.
        // Deleting null, when there is no factory, does nothing.
        delete made;
        return;
    }
    // The flags are passed along because setParent with a parent alone would turn the dialog into
    // a child widget drawn inside the chooser. Only its panel is meant to appear there.
    Editor->setParent(this, Editor->windowFlags());
    // Runs before the panel is shown, so the user does not see empty fields.
    Editor->InitEditor(styleClass, item.Styler.get());
    PanelStyle->layout()->addWidget(Editor->PanelSet);
    Editor->PanelSet->show();
    CurIndex = n;
    // Selecting the row from code must not run classClicked, which would apply and rebuild the
    // editor again.
    const QSignalBlocker block(ClassListBox);
    ClassListBox->setCurrentRow(n);
    for (TQELListEdit* edit : Editor->PanelSet->findChildren<TQELListEdit*>())
        if (tagOf(edit) != 0) edit->OnBtnClick = [this](TQELListEdit* e) { PickCell(e); };
}

void TDglStylerManager::classClicked(int row)
{
    // The row is -1 when the list has no current item, and the row already shown needs no new
    // editor.
    if (row < 0 || row == CurIndex || row >= QelStylerManager().Count()) return;
    // Saves the fields into the working style before ShowEditor deletes the editor; coming back to
    // this class shows them again.
    if (Editor) Editor->ApplySettings();
    TQELStylerItem& item = QelStylerManager().Items(row);
    ShowEditor(Report, *item.StyleClass, item.Styler.get());
}

void TDglStylerManager::PickCell(TQELListEdit* edit)
{
    if (!Report) return;
    const int tag = tagOf(edit);
    TQELEdSelectForm picker(this);
    QString result;
    // The picker's mode is the tag less one: 0 for a single cell, 2 for a range.
    picker.Execute(*Report, tag - 1, result, edit->toolTip());
    // A cancelled picker leaves result empty, and the field keeps its text.
    if (result.isEmpty()) return;
    QString value = result;
    // A band needs only the row, so 5:2 becomes 5. A range such as 3:5,5:8 is kept whole.
    if (const qsizetype colon = result.indexOf(u':'); colon >= 0 && tag == 1) value = result.left(colon);
    // For a band field this also ticks its box through the textChanged handler.
    edit->setText(value);
}

// Stores the shown editor's style in the report; edits made under other classes are discarded with
// their working styles. The steps depend on each other: settings into the working style, working
// style into the report, then the editor goes.
void TDglStylerManager::ok()
{
    // Nothing can be stored without an editor and a report, so the dialog just closes.
    if (!Editor || !Report) {
        accept();
        return;
    }
    if (!Editor->ApplyAndRebuild()) return;
    const TQelClass& cls = *Editor->StyleClass;
    // A style of the right class is kept and overwritten; one of another class, or none, is
    // replaced by a new one first.
    if (!Report->Style || &Report->Style->ClassType() != &cls) Report->SetStyle(CreateStyleOfClass(cls));
    // Copies the values, so the report's style does not depend on the working one, which done is
    // about to free.
    if (TQelStyle* working = Editor->Style) Report->Style->Assign(*working);
    Report->Style->Invalidate();
    releaseEditor();
    // Without an open designer there is nothing to mark as changed.
    if (TQelDesigner* designer = QelOpenDesigner()) designer->SetModified(true);
    accept();
}

// accept and reject both end here, so the clean-up runs for OK, Cancel and Esc alike. The editor
// goes before the styles it points to.
void TDglStylerManager::done(int result)
{
    releaseEditor();
    freeWorkingStyles();
    QDialog::done(result);
}

// ---- Range picker

namespace {

// The grid control of the picker: selecting works, nothing changes the page
// (no border drags, no cell editing).
class SelectOnlyCtrl : public TQelReportCtrl {
public:
    explicit SelectOnlyCtrl(QWidget* parent) : TQelReportCtrl(parent) { GridReset = false; }

protected:
    // Left empty so the base class never sees a double click.
    void mouseDoubleClickEvent(QMouseEvent*) override { }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The key is swallowed here and, being accepted, does not travel on to the dialog's
        // default button either.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
        TQelReportCtrl::keyPressEvent(e);
    }
};

} // namespace

TQELEdSelectForm::TQELEdSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TQELEdSelectForm"_s);
    setWindowTitle(u"选择单元格"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(u"ScrollBox"_s);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    FReportCtrl = new SelectOnlyCtrl(ScrollBox);
    FReportCtrl->setObjectName(u"FReportCtrl"_s);
    ScrollBox->setWidget(FReportCtrl);
    box->addWidget(ScrollBox, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 4);
    LabHint = new QLabel(u"选择区域:"_s, this);
    LabHint->setObjectName(u"LabHint"_s);
    Ed1 = new QLineEdit(this);
    Ed1->setObjectName(u"Ed1"_s);
    Ed1->setFixedWidth(140);
    auto* note = new QLabel(u"注:本界面仅用于选择，在这里所作的修改将不会保存。"_s, this);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(pal);
    OkBtn = new QPushButton(u"确定"_s, this);
    OkBtn->setObjectName(u"OkBtn"_s);
    CancelBtn = new QPushButton(u"取消"_s, this);
    CancelBtn->setObjectName(u"CancelBtn"_s);
    bottom->addWidget(LabHint);
    bottom->addWidget(Ed1);
    bottom->addSpacing(12);
    bottom->addWidget(note);
    bottom->addStretch();
    bottom->addWidget(OkBtn);
    bottom->addWidget(CancelBtn);
    box->addLayout(bottom);

    stBar = new QStatusBar(this);
    stBar->setObjectName(u"stBar"_s);
    stBar->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        Panels[i] = new QLabel(stBar);
        Panels[i]->setMinimumWidth(200);
        // The last panel, which shows the selection, takes the remaining width.
        stBar->addWidget(Panels[i], i == 2 ? 1 : 0);
    }
    box->addWidget(stBar);

    FReportCtrl->OnSelectChange = [this](TQelReportCtrl*, const QList<TQelReportCell*>&) { selectionChanged(); };
    connect(OkBtn, &QPushButton::clicked, this, &TQELEdSelectForm::okClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// A deleted widget removes itself from its parent, so the scroll area does not delete the control
// a second time. m_page is a member and is destroyed after this body.
TQELEdSelectForm::~TQELEdSelectForm()
{
    // The control lets go of the copy before the copy goes.
    delete FReportCtrl;
}

// Shows the picker and waits for it. Clearing result first means that a cancelled picker leaves it
// empty, which is what PickCell tests. The hint names the thing being chosen and appears in the
// title, the label and the status bar.
bool TQELEdSelectForm::Execute(TQelReport& report, int mode, QString& result, const QString& hint)
{
    result.clear();
    Mode = mode;
    m_page = std::make_unique<TQelReport>();
    // The control gets a copy, so whatever happens to the page in the picker does not reach the
    // report.
    m_page->CopyFrom(report, false);
    FReportCtrl->SetReport(m_page.get());
    FReportCtrl->UpdateSize();
    Panels[0]->setText(u"报表名称:"_s + report.PageName);
    Panels[1]->setText(u"选择对象:"_s + hint);
    LabHint->setText(u"选择"_s + hint + u":"_s);
    if (!hint.isEmpty()) setWindowTitle(u"请选择:"_s + hint);
    setWindowState(windowState() | Qt::WindowMaximized);
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    result = Ed1->text();
    return !result.isEmpty();
}

// Turns the selection into one-based text in Ed1, which Execute later returns. An empty selection
// keeps the last text.
void TQELEdSelectForm::selectionChanged()
{
    const QList<TQelReportCell*>& sel = FReportCtrl->Selection;
    if (sel.isEmpty()) return;
    if (Mode > 1) {
        // Rows come from top and bottom, columns from left and right, all counted from 0: top 2,
        // left 4, bottom 4, right 7 gives 3:5,5:8.
        const QRect r = FReportCtrl->GetSelectionRange();
        Ed1->setText(u"%1:%2,%3:%4"_s.arg(r.top() + 1).arg(r.left() + 1).arg(r.bottom() + 1).arg(r.right() + 1));
    } else {
        // Of several selected cells only the first one counts here; row 4 and cell 1 give 5:2.
        const TQelReportCell* cell = sel.first();
        Ed1->setText(u"%1:%2"_s.arg(cell->RowIndex() + 1).arg(cell->CellIndex + 1));
    }
    Panels[2]->setText(u"选择区域:"_s + Ed1->text());
}

// Keeps the dialog open until something is selected, so an accepted picker does not return an
// empty text.
void TQELEdSelectForm::okClicked()
{
    if (Ed1->text().isEmpty()) {
        MsgInfo(u"请在单元格上单击或拖动进行选取!"_s);
        return;
    }
    accept();
}
