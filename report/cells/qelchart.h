#pragma once
// The chart cell: label and value expressions walked over a report dataset,
// drawn as a line, area, point, bar, horizontal-bar or pie chart. The last
// chart is kept as a picture (a placeable metafile holding one bitmap) and
// stored with the cell.

#include "report/model/qelcell.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <functional>

enum QelChartType : quint8 { ctLine = 0, ctArea, ctPoint, ctBar, ctHorizBar, ctPie };
enum QelChartMarkStyle : quint8 { cmValue = 0, cmPercent, cmLabel, cmLabelPercent, cmLabelValue };

struct TQelChartOptions {
    quint8 ChartType = ctLine;
    quint8 View3D = 1;
    quint8 SingleSeries = 1;
    quint8 ShowLegend = 1;
    quint8 ShowAxes = 0;
    quint8 ShowMarks = 1;
    quint8 ColorEachPoint = 1;
    quint8 MarkStyle = cmValue;
    qint32 TopCount = 0;
    bool operator==(const TQelChartOptions&) const = default;
};

struct TQelChartSeries {
    QString Title;
    QStringList Labels;
    QList<double> Values;
};

// A value text as a number: blanks, then everything before the first digit
// and after the last one, then thousands separators are dropped; 0 when the
// rest is no number. Signs and leading points go with the rest: "-5" is 5.
double QelChartValue(const QString& text);

// Keeps the topCount largest pairs, largest first (pairs ordered by value,
// then label; identical pairs once), and adds otherLabel with the sum of the
// rest when otherLabel is set. Nothing changes unless 0 < topCount < count.
void QelChartTop(QStringList& labels, QStringList& values, int topCount, const QString& otherLabel);

// Draws the series into r on a background of fill (invalid: none).
void QelPaintChart(QPainter& p, const QRect& r, const QList<TQelChartSeries>& series, const TQelChartOptions& o,
                   const QColor& fill);

// The picture format: a placeable metafile with one stretched 24-bit bitmap.
QByteArray QelChartMetafile(const QImage& image);
// Reads exactly the shape QelChartMetafile writes; false for anything else.
bool QelDecodeChartMetafile(const QByteArray& bytes, QImage& image);

class TQelChart : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    TQelChart();

    TQelChartOptions Options;
    QString DataSetName;
    QString LabelExpr;
    QString ValueExpr;
    QString OtherLabel;
    // Line 0 the labels, then the values, each item followed by ";".
    QStringList DataLines;
    // The series the chart was last built with.
    QList<TQelChartSeries> Series;
    // The cached picture as stored; empty when there is none.
    QByteArray Picture;

    void Calculate() override;
    // Builds the series from the data lines and renders the picture.
    void BuildChart();
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void Paint(QPainter& p) override;
    void Edit() override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;

private:
    QImage m_image;     // the picture decoded
    bool m_decoded = false;
    void setPicture(const QByteArray& bytes);
};

// Registers the kind with the template reader.
void QelRegisterChart();
