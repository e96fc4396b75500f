/*
 * Keeps one shared set of designer preferences for the run, stores and reads it through the
 * platform settings, and shows a dialog that edits it. The dialog fills its controls from the
 * shared set with ShowOptions and copies them back with ApplyOptions on OK. Colours picked
 * meanwhile wait in the swatches. The dialog itself never touches the stored settings: whoever
 * wants the values kept or restored calls SaveToRegistry or LoadFromRegistry on the shared set.
 */
#include "qeleditoptions.h"

#include "platform/numbers.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "report/common/qelsettings.h"
#include "report/model/qeldraw.h"
#include "report/output/qelflat.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The constructor relies on this to give every field its first value, so a new field needs a line
// here, as well as one in both registry methods.
void TQelEditorOptions::SetDefaults()
{
    ShowGrid = true;
    GridSizeX = 8;
    GridSizeY = 8;
    GridColor = 0x808080;
    ScriptFontName = u"Arial"_s;
    ScriptFontSize = 9;
    CellFontName = u"宋体"_s;
    CellFontSize = 10;
    UseObjectFont = false;
    WorkSpaceColor = clWindow;
    EditorColor = clWindow;
    EditAfterInsert = false;
    ShowPropAlias = true;
}

// Saving and loading both build the section name here, so they meet in the same place. A key of
// "A\B" gives "A\B\Options"; an empty key starts from the library's own.
static QString optionsGroup(const QString& key)
{
    return (key.isEmpty() ? QelRegistryKey() : key) + u"\\Options"_s;
}

// The names are repeated as text in LoadFromRegistry and must match there. A name changed on one
// side only would be read as missing, and the field would quietly keep its old value.
void TQelEditorOptions::SaveToRegistry(const QString& key) const
{
    const QString g = optionsGroup(key);
    auto put = [&](const char* name, const QVariant& v) { plat::settings::setValue(g, QString::fromLatin1(name), v); };
    put("ShowGrid", ShowGrid);
    put("GridSizeX", GridSizeX);
    put("GridSizeY", GridSizeY);
    put("GridColor", GridColor);
    put("ScriptFontName", ScriptFontName);
    put("ScriptFontSize", ScriptFontSize);
    put("CellFontName", CellFontName);
    put("CellFontSize", CellFontSize);
    put("UseObjectFont", UseObjectFont);
    put("WorkSpaceColor", WorkSpaceColor);
    put("EditorColor", EditorColor);
    put("EditAfterInsert", EditAfterInsert);
    put("ShowPropAlias", ShowPropAlias);
    plat::settings::sync();
}

// Lays the stored values over the present fields, so a first run with nothing stored leaves the
// defaults from the constructor in force.
void TQelEditorOptions::LoadFromRegistry(const QString& key)
{
    const QString g = optionsGroup(key);
    // The field comes in by reference and its type picks the conversion, so a call names only the
    // value and its field.
    auto get = [&](const char* name, auto& field) {
        const QVariant v = plat::settings::value(g, QString::fromLatin1(name));
        if (!v.isValid()) return;
        using T = std::decay_t<decltype(field)>;
        // The branch is chosen while compiling, because the others would not compile for the same
        // field: the result of toString cannot be assigned to an int. Numbers and colours share
        // the last branch, read as 64 bits and then cast to the field's type.
        if constexpr (std::is_same_v<T, bool>)
            field = v.toBool();
        else if constexpr (std::is_same_v<T, QString>)
            field = v.toString();
        else
            field = T(v.toLongLong());
    };
    get("ShowGrid", ShowGrid);
    get("GridSizeX", GridSizeX);
    get("GridSizeY", GridSizeY);
    get("GridColor", GridColor);
    get("ScriptFontName", ScriptFontName);
    get("ScriptFontSize", ScriptFontSize);
    get("CellFontName", CellFontName);
    get("CellFontSize", CellFontSize);
    get("UseObjectFont", UseObjectFont);
    get("WorkSpaceColor", WorkSpaceColor);
    get("EditorColor", EditorColor);
    get("EditAfterInsert", EditAfterInsert);
    get("ShowPropAlias", ShowPropAlias);
}

// Does not read the settings. Until LoadFromRegistry is called on the instance, callers see the
// defaults. The reference stays good for the rest of the run.
TQelEditorOptions& QelEditorOptions()
{
    static TQelEditorOptions options;
    return options;
}

TQelColorSwatch::TQelColorSwatch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(30, 16);
}

// Use this rather than setting Color directly, since a bare assignment would leave the old colour
// on screen until something else caused a repaint.
void TQelColorSwatch::SetColor(TQelColor c)
{
    Color = c;
    update();
}

void TQelColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(QelToQColor(Color));
    // A one pixel outline is drawn on the rectangle's far edges, one pixel beyond its width and
    // height. The 30 by 16 widget therefore draws a 29 by 15 rectangle, or the right and bottom
    // lines would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Shared by all instances of the dialog and empty at first, which means the real colour dialog is
// shown.
QelColorDialogHook TQelOptionsEditor::ColorDialogHook;

// The listed sizes are only suggestions: the box is editable, so 13 can be typed. The text is
// turned into a number in ApplyOptions.
static TQelComboBox* sizeBox(QWidget* parent)
{
    auto* box = new TQelComboBox(parent);
    box->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14}) box->addItem(QString::number(s));
    return box;
}

// Editable so that ShowOptions can put in a font name that is not in the list, such as one missing
// on this machine.
static TQelComboBox* fontBox(QWidget* parent)
{
    auto* box = new TQelComboBox(parent);
    box->setEditable(true);
    for (const auto& f : QelFontList()) box->addItem(f.first);
    return box;
}

// Builds all the controls, connects the buttons and only then calls ShowOptions, which needs every
// control to exist. A dialog kept for longer needs ShowOptions again to pick up later changes.
TQelOptionsEditor::TQelOptionsEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"设计器选项"_s);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    top->addLayout(row);

    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    row->addLayout(left);
    row->addLayout(right);

    auto* grid = new QGroupBox(u"对话框栅格"_s, this);
    auto* gl = new QGridLayout(grid);
    gl->addWidget(new QLabel(u"大小"_s, grid), 0, 0);
    Grid4 = new QRadioButton(u"4 X 4 像素"_s, grid);
    Grid8 = new QRadioButton(u"8 X 8 像素"_s, grid);
    Grid16 = new QRadioButton(u"16 X 16 像素"_s, grid);
    gl->addWidget(Grid4, 1, 0);
    gl->addWidget(Grid8, 2, 0);
    gl->addWidget(Grid16, 3, 0);
    ShowGridCB = new QCheckBox(u"显示栅格"_s, grid);
    gl->addWidget(ShowGridCB, 1, 1);
    GridColorBtn = new QPushButton(u"栅格颜色"_s, grid);
    GridSwatch = new TQelColorSwatch(grid);
    gl->addWidget(GridColorBtn, 2, 1);
    gl->addWidget(GridSwatch, 2, 2);
    left->addWidget(grid);

    auto* fonts = new QGroupBox(u"字体"_s, this);
    auto* fl = new QGridLayout(fonts);
    fl->addWidget(new QLabel(u"脚本字体"_s, fonts), 0, 0);
    fl->addWidget(new QLabel(u"大小"_s, fonts), 0, 1);
    ScriptFontCB = fontBox(fonts);
    ScriptSizeCB = sizeBox(fonts);
    fl->addWidget(ScriptFontCB, 1, 0);
    fl->addWidget(ScriptSizeCB, 1, 1);
    fl->addWidget(new QLabel(u"单元格默认字体"_s, fonts), 2, 0);
    fl->addWidget(new QLabel(u"大小"_s, fonts), 2, 1);
    CellFontCB = fontBox(fonts);
    CellSizeCB = sizeBox(fonts);
    fl->addWidget(CellFontCB, 3, 0);
    fl->addWidget(CellSizeCB, 3, 1);
    UseObjectFontCB = new QCheckBox(u"编辑文本时应用对象的字体"_s, fonts);
    fl->addWidget(UseObjectFontCB, 4, 0, 1, 2);
    left->addWidget(fonts);

    auto* colors = new QGroupBox(u"颜色"_s, this);
    auto* cl = new QGridLayout(colors);
    WorkSpaceBtn = new QPushButton(u"工作区颜色"_s, colors);
    WorkSpaceSwatch = new TQelColorSwatch(colors);
    EditorBtn = new QPushButton(u"编辑区颜色"_s, colors);
    EditorSwatch = new TQelColorSwatch(colors);
    cl->addWidget(WorkSpaceBtn, 0, 0);
    cl->addWidget(WorkSpaceSwatch, 0, 1);
    cl->addWidget(EditorBtn, 1, 0);
    cl->addWidget(EditorSwatch, 1, 1);
    right->addWidget(colors);

    auto* other = new QGroupBox(u"其它"_s, this);
    auto* ol = new QVBoxLayout(other);
    EditAfterInsertCB = new QCheckBox(u"插入对象后弹出编辑器"_s, other);
    ShowPropAliasCB = new QCheckBox(u"在对象查看器中显示属性的别名"_s, other);
    ol->addWidget(EditAfterInsertCB);
    ol->addWidget(ShowPropAliasCB);
    right->addWidget(other);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    DefaultsBtn = new QPushButton(u"恢复为默认值"_s, this);
    OkBtn = new QPushButton(u"确定"_s, this);
    CancelBtn = new QPushButton(u"取消"_s, this);
    OkBtn->setDefault(true);
    buttons->addWidget(DefaultsBtn);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    connect(GridColorBtn, &QPushButton::clicked, this, [this] { pickColor(GridSwatch); });
    connect(WorkSpaceBtn, &QPushButton::clicked, this, [this] { pickColor(WorkSpaceSwatch); });
    connect(EditorBtn, &QPushButton::clicked, this, [this] { pickColor(EditorSwatch); });
    // Resets the shared options at once, without waiting for OK, and then refills the controls
    // from them.
    connect(DefaultsBtn, &QPushButton::clicked, this, [this] {
        QelEditorOptions().SetDefaults();
        ShowOptions();
    });
    // A size that is not a number raises the conversion error. The message is shown and accept is
    // not reached, so the dialog stays open with the typed text.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        try {
            ApplyOptions();
        } catch (const plat::ConversionError& e) {
            plat::ui::fail(GetTitle(), e.text());
            return;
        }
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ShowOptions();
}

// Only GridSizeX selects the radio button. 4 and 16 have their own; anything else, say 10, shows
// as 8, and OK then stores 8.
void TQelOptionsEditor::ShowOptions()
{
    const TQelEditorOptions& o = QelEditorOptions();
    // Offers the button face colour in the first custom slot of the colour dialog. Qt keeps these
    // slots for the whole application, not per dialog.
    QColorDialog::setCustomColor(0, palette().color(QPalette::Button));
    (o.GridSizeX == 4 ? Grid4 : o.GridSizeX == 16 ? Grid16 : Grid8)->setChecked(true);
    ShowGridCB->setChecked(o.ShowGrid);
    ScriptFontCB->setEditText(o.ScriptFontName);
    ScriptSizeCB->setEditText(QString::number(o.ScriptFontSize));
    CellFontCB->setEditText(o.CellFontName);
    CellSizeCB->setEditText(QString::number(o.CellFontSize));
    UseObjectFontCB->setChecked(o.UseObjectFont);
    EditAfterInsertCB->setChecked(o.EditAfterInsert);
    ShowPropAliasCB->setChecked(o.ShowPropAlias);
    WorkSpaceSwatch->SetColor(o.WorkSpaceColor);
    EditorSwatch->SetColor(o.EditorColor);
    GridSwatch->SetColor(o.GridColor);
}

void TQelOptionsEditor::ApplyOptions()
{
    TQelEditorOptions& o = QelEditorOptions();
    // Falls back to 8 just as ShowOptions does. One choice sets both directions, so the dialog
    // always leaves a square grid.
    const int step = Grid4->isChecked() ? 4 : Grid16->isChecked() ? 16 : 8;
    o.GridSizeX = step;
    o.GridSizeY = step;
    o.ShowGrid = ShowGridCB->isChecked();
    o.UseObjectFont = UseObjectFontCB->isChecked();
    o.EditAfterInsert = EditAfterInsertCB->isChecked();
    o.ShowPropAlias = ShowPropAliasCB->isChecked();
    o.ScriptFontName = ScriptFontCB->currentText();
    o.CellFontName = CellFontCB->currentText();
    o.WorkSpaceColor = WorkSpaceSwatch->Color;
    o.EditorColor = EditorSwatch->Color;
    o.GridColor = GridSwatch->Color;
    o.ScriptFontSize = plat::num::toIntStrict(ScriptSizeCB->currentText());
    o.CellFontSize = plat::num::toIntStrict(CellSizeCB->currentText());
}

// The hook's answer is passed on unchanged, including nothing for Cancel. The colour dialog
// reports Cancel as an invalid colour, which is turned into nothing here so that callers have a
// single test.
std::optional<QColor> QelChooseColor(const QColor& initial, QWidget* parent, const QelColorDialogHook& hook)
{
    if (hook) return hook(initial);
    const QColor c = QColorDialog::getColor(initial, parent);
    if (c.isValid()) return c;
    return std::nullopt;
}

// Changes only the swatch, starting from the colour it shows now; Cancel leaves it alone. The
// options receive the colour in ApplyOptions.
void TQelOptionsEditor::pickColor(TQelColorSwatch* swatch)
{
    const std::optional<QColor> chosen = QelChooseColor(QelToQColor(swatch->Color), this, ColorDialogHook);
    if (chosen) swatch->SetColor(QelFromQColor(*chosen));
}
