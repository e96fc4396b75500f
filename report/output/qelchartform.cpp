/*
 * Builds the modal dialog that edits a chart cell's type, options and data formulas, and opens it
 * for the grid. The constructor makes two tab pages of widgets without knowing a cell. Execute
 * then fills the widgets from a cell, runs the dialog and, on OK alone, copies them back and
 * rebuilds the chart. The cell's report is held in m_report while the dialog runs, because the
 * "..." buttons pass it to the expression and table pickers.
 */
#include "qelchartform.h"
#include "qelui.h"

#include "platform/ui.h"
#include "qelexprform.h"
#include "report/cells/qelchart.h"
#include "report/model/qelreport.h"
#include "platform/utf8.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A small chart of the type as the button's face.
QIcon typeIcon(int type)
{
    // Same 40 by 32 size as the icon size the constructor sets, so the picture is shown unscaled.
    QImage img(40, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    TQelChartSeries s;
    s.Labels = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    s.Values = {10, 30, 20};
    TQelChartOptions o;
    o.ChartType = quint8(type);
    o.View3D = 0;
    o.ShowLegend = 0;
    o.ShowMarks = 0;
    // From ctBar on, the three sample points get a colour each; the types below it are drawn with
    // one series colour.
    o.ColorEachPoint = type >= ctBar;
    QelPaintChart(p, img.rect(), {s}, o, QColor(Qt::white));
    // The painter has to let go of the image before it is converted.
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

} // namespace

TQELChartForm::TQELChartForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELChartForm"));
    setWindowTitle(u8("图表设置"));
    auto* tabs = new QTabWidget(this);

    auto* typePage = new QWidget;
    auto* typeBox = new QGroupBox(u8("类型"));
    auto* typeGrid = new QGridLayout(typeBox);
    // A button group is exclusive by default: checking one type unchecks the others, so the loop
    // in Execute finds one checked button at most.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        TypeButtons[i] = new QToolButton;
        TypeButtons[i]->setObjectName(QStringLiteral("TypeBtn%1").arg(i));
        TypeButtons[i]->setCheckable(true);
        TypeButtons[i]->setIcon(typeIcon(i));
        TypeButtons[i]->setIconSize(QSize(40, 32));
        group->addButton(TypeButtons[i], i);
        // Three to a row: type 4 goes to row 1, column 1. The index is also the ChartType value
        // that Execute stores.
        typeGrid->addWidget(TypeButtons[i], i / 3, i % 3);
    }
    auto* optionBox = new QGroupBox(u8("选项"));
    auto* optionLayout = new QGridLayout(optionBox);
    View3D = new QCheckBox(u8("3D效果"));
    SingleSeries = new QCheckBox(u8("单线"));
    ShowLegend = new QCheckBox(u8("显示图例"));
    ShowAxes = new QCheckBox(u8("显示轴"));
    ColorEachPoint = new QCheckBox(u8("多色显示"));
    ShowMarks = new QCheckBox(u8("显示标记"));
    QCheckBox* boxes[] = {View3D, SingleSeries, ShowLegend, ShowAxes, ColorEachPoint, ShowMarks};
    for (int i = 0; i < 6; ++i)
        optionLayout->addWidget(boxes[i], i / 2, i % 2);
    auto* markBox = new QGroupBox(u8("标注风格"));
    auto* markLayout = new QVBoxLayout(markBox);
    const char* marks[] = {"值", "百分率", "标号", "标号和百分率", "标号及值"};
    // Radio buttons under one parent exclude each other, so these need no group. Their index is
    // the MarkStyle value, so the order of the captions must not change.
    for (int i = 0; i < 5; ++i) {
        MarkStyles[i] = new QRadioButton(u8(marks[i]));
        markLayout->addWidget(MarkStyles[i]);
    }
    auto* typeLayout = new QHBoxLayout(typePage);
    auto* left = new QVBoxLayout;
    left->addWidget(typeBox);
    left->addWidget(optionBox);
    typeLayout->addLayout(left);
    typeLayout->addWidget(markBox);
    tabs->addTab(typePage, u8("类型"));

    auto* dataPage = new QWidget;
    auto* dataBox = new QGroupBox(u8("数据定义"));
    auto* dataGrid = new QGridLayout(dataBox);
    LabelExpr = new QLineEdit;
    LabelExpr->setToolTip(u8("在此输入X方向的取值公式"));
    ValueExpr = new QLineEdit;
    ValueExpr->setToolTip(u8("在此输入Y方向的取值公式"));
    DataSetName = new QLineEdit;
    QLineEdit* fields[] = {LabelExpr, ValueExpr, DataSetName};
    const char* captions[] = {"图例(&l)", "值(&v)", "表名(&d)"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(u8(captions[i]));
        // The & shortcut in a caption works only through the buddy, which gets the focus.
        label->setBuddy(fields[i]);
        auto* more = new QPushButton(QStringLiteral("..."));
        more->setObjectName(QStringLiteral("MoreBtn%1").arg(i));
        more->setFixedWidth(28);
        dataGrid->addWidget(label, i, 0);
        dataGrid->addWidget(fields[i], i, 1);
        dataGrid->addWidget(more, i, 2);
        // The lambda runs after the constructor has returned, when the local array is gone, so it
        // captures this pointer by value.
        QLineEdit* field = fields[i];
        connect(more, &QPushButton::clicked, this, [this, field, i] {
            QString result;
            // Rows 0 and 1 hold expressions and open the expression form with the current text;
            // row 2 holds a table name.
            if (i < 2) {
                TQELExprForm form(this);
                form.Execute(field->text(), m_report, result);
            } else {
                TQELGetTableForm form(this);
                form.Execute(m_report, result);
            }
            // An empty result leaves the field as it was, so a field can be emptied only by
            // typing.
            if (!result.isEmpty()) field->setText(result);
        });
    }
    auto* topBox = new QGroupBox(u8("只显示前N个较大值"));
    auto* topGrid = new QGridLayout(topBox);
    TopCount = new QSpinBox;
    TopCount->setRange(0, 99999);
    OtherLabel = new QLineEdit;
    auto* topLabel = new QLabel(u8("只显示前(&s)"));
    topLabel->setBuddy(TopCount);
    auto* otherLabel = new QLabel(u8("其它值标号(&b)"));
    otherLabel->setBuddy(OtherLabel);
    topGrid->addWidget(topLabel, 0, 0);
    topGrid->addWidget(TopCount, 0, 1);
    topGrid->addWidget(new QLabel(u8("个大值")), 0, 2);
    topGrid->addWidget(otherLabel, 1, 0);
    topGrid->addWidget(OtherLabel, 1, 1, 1, 2);
    auto* dataLayout = new QVBoxLayout(dataPage);
    dataLayout->addWidget(dataBox);
    dataLayout->addWidget(topBox);
    dataLayout->addStretch();
    tabs->addTab(dataPage, u8("数据"));

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(u8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    buttons->addButton(u8("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

bool TQELChartForm::Execute(TQelChart& cell)
{
    // Set before the dialog opens, since the pickers read it on a click. It is null when the
    // cell's report is not a TQelReport.
    m_report = dynamic_cast<TQelReport*>(cell.GetReport());
    const TQelChartOptions& o = cell.Options;
    // A type of 6 or more has no button. In a new form none is checked then, and unless the user
    // picks one the old value survives OK.
    if (o.ChartType < 6) TypeButtons[o.ChartType]->setChecked(true);
    View3D->setChecked(o.View3D);
    SingleSeries->setChecked(o.SingleSeries);
    ShowLegend->setChecked(o.ShowLegend);
    ShowAxes->setChecked(o.ShowAxes);
    ColorEachPoint->setChecked(o.ColorEachPoint);
    ShowMarks->setChecked(o.ShowMarks);
    if (o.MarkStyle < 5) MarkStyles[o.MarkStyle]->setChecked(true);
    LabelExpr->setText(cell.LabelExpr);
    ValueExpr->setText(cell.ValueExpr);
    DataSetName->setText(cell.DataSetName);
    // The count is forced into the spin box's range: -3 shows as 0 and 200000 as 99999, and OK
    // stores the number shown.
    TopCount->setValue(std::clamp(o.TopCount, 0, TopCount->maximum()));
    OtherLabel->setText(cell.OtherLabel);
    // Nothing has been written to the cell up to here, so leaving on Cancel needs no undo.
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;

    // Starting from a copy keeps the options that have no widget here.
    TQelChartOptions n = o;
    for (int i = 0; i < 6; ++i)
        if (TypeButtons[i]->isChecked()) n.ChartType = quint8(i);
    n.View3D = View3D->isChecked();
    n.SingleSeries = SingleSeries->isChecked();
    n.ShowLegend = ShowLegend->isChecked();
    n.ShowAxes = ShowAxes->isChecked();
    n.ColorEachPoint = ColorEachPoint->isChecked();
    n.ShowMarks = ShowMarks->isChecked();
    for (int i = 0; i < 5; ++i)
        if (MarkStyles[i]->isChecked()) n.MarkStyle = quint8(i);
    n.TopCount = TopCount->value();
    // Must be worked out before the assignments below, after which the texts would always be
    // equal. TopCount and OtherLabel are left out on purpose of this test: changing TopCount from
    // 0 to 5 alone goes to BuildChart when there are data lines.
    const bool dataChanged = cell.LabelExpr != LabelExpr->text() || cell.ValueExpr != ValueExpr->text() ||
                             cell.DataSetName != DataSetName->text();
    cell.Options = n;
    cell.LabelExpr = LabelExpr->text();
    cell.ValueExpr = ValueExpr->text();
    cell.DataSetName = DataSetName->text();
    cell.OtherLabel = OtherLabel->text();
    if (dataChanged || cell.DataLines.isEmpty())
        cell.Calculate();
    else
        cell.BuildChart();
    cell.InvalidateCell();
    return true;
}

void TQelWidgetsUi::EditChart(TQelChart& cell)
{
    // A new form for each call, so no button stays checked from another cell. The result can be
    // dropped because Execute has already updated the cell.
    TQELChartForm form;
    form.Execute(cell);
}
