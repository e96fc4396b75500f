#pragma once
// "图表设置": the chart cell's type, options and data definition.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TQelChart;
class TQelReport;

class TQELChartForm : public QDialog {
public:
    explicit TQELChartForm(QWidget* parent = nullptr);
    // Shows the cell's settings; OK takes them back and rebuilds the chart
    // (walking the dataset only when the data definition changed or there
    // are no data lines). True on OK.
    bool Execute(TQelChart& cell);

    QToolButton* TypeButtons[6];
    QCheckBox *View3D, *SingleSeries, *ShowLegend, *ShowAxes, *ColorEachPoint, *ShowMarks;
    QRadioButton* MarkStyles[5];
    QLineEdit *LabelExpr, *ValueExpr, *DataSetName, *OtherLabel;
    QSpinBox* TopCount;

private:
    TQelReport* m_report = nullptr;
};
