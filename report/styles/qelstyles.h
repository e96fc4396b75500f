#pragma once
// The report styles that generate prepared pages from a template and its
// datasets.

#include "report/model/qelstyle.h"

#include <QList>
#include <QString>

class TQelReportLine;

// Registers the style classes in the chooser's order.
void QelRegisterStyles();

// One detail dataset as a list: report header once, page header and footer
// on every page, one detail block per record, report footer at the end.
class TQELStylerList : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    qint32 RptHeadStart = -1;
    qint32 PageHeadStart = -1;
    qint32 RptDtStart = -1;
    qint32 PageFootStart = -1;
    qint32 RptFootStart = -1;
    QString DetailDataSet;
    bool AutoFillEmpty = false;
    quint8 DisableFootAtLast = 0;
    qint32 DtCount = 0; // most records per page; 0 by height only

    // 0..4 the start rows in band order, 5 DtCount.
    void SetBandStart(int index, qint32 value);
    void SetDetailDataSet(const QString& name)
    {
        if (name != DetailDataSet) DetailDataSet = name;
    }
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;
    void Assign(TQelStyle& source) override;
    bool InitBands() override;
    void Execute() override;
};
