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

// A master dataset with, under each master record, its detail records;
// every master starts a page.
class TQELStylerMD : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    qint32 RptHeadStart = -1;
    qint32 PageHeadStart = -1;
    qint32 RptMasterStart = -1;
    qint32 RptDetailStart = -1;
    qint32 DetailFootStart = -1;
    qint32 PageFootStart = -1;
    qint32 RptFootStart = -1;
    QString MasterDataSet;
    QString DetailDataSet;
    QString MasterKeyField; // display labels
    QString DetailKeyField;

    void SetBandStart(int index, qint32 value);
    // 0 MasterDataSet, 1 DetailDataSet, 2 MasterKeyField, 3 DetailKeyField.
    void SetDataSetName(int index, const QString& value);
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;
    void Assign(TQelStyle& source) override;
    bool InitBands() override;
    // With both key fields the detail dataset is filtered for each master
    // record by an in-memory predicate (values compared as group values).
    void Execute() override;
};

// One detail dataset in groups of equal group values, sorted ascending.
class TQELStyleGroup : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    qint32 RptHeadStart = -1;
    qint32 PageHeadStart = -1;
    qint32 GroupHeadStart = -1;
    qint32 RptDtStart = -1;
    qint32 GroupFootStart = -1;
    qint32 PageFootStart = -1;
    qint32 RptFootStart = -1;
    QString DetailDataSet;
    QString GroupExpr;
    QString GroupField;
    quint8 GroupByExpr = 0;
    quint8 GroupHeadOnNewPage = 0;
    quint8 GroupStartNewPage = 0;

    void SetBandStart(int index, qint32 value);
    // 0 DetailDataSet, 1 GroupField, 2 GroupExpr.
    void SetDataSetName(int index, const QString& value);
    QString GetGroupText() const;
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;
    void Assign(TQelStyle& source) override;
    bool InitBands() override;
    void Execute() override;
};

// A list of the row dataset whose cross area is repeated sideways once per
// record of the column dataset.
class TQELStyleCross : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    qint32 RptHeadStart = -1;
    qint32 PageHeadStart = -1;
    qint32 RptDtStart = -1;
    qint32 PageFootStart = -1;
    qint32 RptFootStart = -1;
    QString ColDataSet;
    QString RowDataSet;
    QString CrossArea; // "row:cell,row:cell", from 1
    TQelRect CrossRect{-1, -1, -1, -1};
    TQelRect OldCrossRect{-1, -1, -1, -1};

    void SetBandStart(int index, qint32 value);
    // 0 ColDataSet, 1 RowDataSet (not emptied), 2 CrossArea.
    void SetDataSetName(int index, const QString& value);
    // The parsed area (grid indexes); all -1 when the text does not parse.
    TQelRect GetCrossRect();
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;
    void Assign(TQelStyle& source) override;
    bool InitBands() override;
    void Execute() override;
};
