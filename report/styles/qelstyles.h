#pragma once
// The report styles that generate prepared pages from a template and its
// datasets.

#include "report/model/qelstyle.h"

#include <QList>
#include <QString>
#include <initializer_list>
#include <vector>

class TQelReportLine;
struct QelBandRange;

// Registers the style classes in the chooser's order.
void QelRegisterStyles();

// One setting of a style, in the order of the style's record. A band is a
// start row with a name; the settings dialog shows it under its caption
// with a check box and a start-row field of the names given.
struct TQelStyleField {
    enum Kind : quint8 { Int32, Text, Byte, Flag };
    Kind Type = Int32;
    qint32 TQelStyle::*Int = nullptr;
    QString TQelStyle::*Str = nullptr;
    quint8 TQelStyle::*Small = nullptr;
    bool TQelStyle::*Bool = nullptr;
    const char* Band = nullptr;    // the band's name (start rows only)
    const char* Caption = nullptr; // in the settings dialog; the name when none
    const char* CheckName = nullptr;
    const char* EditName = nullptr;
    int Since = 0;         // in records of this page version on; older ones read the default
    bool Assigned = true;  // copied by Assign

    template <class S>
    static TQelStyleField band(qint32 S::*f, const char* name, const char* checkName, const char* editName,
                               const char* caption = nullptr)
    {
        TQelStyleField x = number(f);
        x.Band = name;
        x.Caption = caption;
        x.CheckName = checkName;
        x.EditName = editName;
        return x;
    }
    template <class S>
    static TQelStyleField number(qint32 S::*f, int since = 0)
    {
        TQelStyleField x;
        x.Int = static_cast<qint32 TQelStyle::*>(f);
        x.Since = since;
        return x;
    }
    template <class S>
    static TQelStyleField text(QString S::*f, bool assigned = true)
    {
        TQelStyleField x;
        x.Type = Text;
        x.Str = static_cast<QString TQelStyle::*>(f);
        x.Assigned = assigned;
        return x;
    }
    template <class S>
    static TQelStyleField byte(quint8 S::*f, int since = 0)
    {
        TQelStyleField x;
        x.Type = Byte;
        x.Small = static_cast<quint8 TQelStyle::*>(f);
        x.Since = since;
        return x;
    }
    template <class S>
    static TQelStyleField flag(bool S::*f)
    {
        TQelStyleField x;
        x.Type = Flag;
        x.Bool = static_cast<bool TQelStyle::*>(f);
        return x;
    }
};

// A style whose settings are stated once, in its field table: the record,
// the copy, the bands and the settings dialog all follow the table.
class TQelBandedStyle : public TQelStyle {
public:
    // The settings in record order, the bands first.
    virtual const std::vector<TQelStyleField>& Fields() const = 0;
    // The bands of the table, in order.
    std::vector<const TQelStyleField*> BandFields() const;

    // The index-th number of the table: the start rows in band order, then
    // the other numbers.
    void SetBandStart(int index, qint32 value);
    qint32 BandStart(int index) const;
    // The index-th text of the table, when it differs.
    void SetDataSetName(int index, const QString& value);
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;
    // Copies the table's fields from a style of the same class, then the bands.
    void Assign(TQelStyle& source) override;
    bool InitBands() override;
    // The rows of the working page's bands, in band order.
    static void LookUpBands(TQelReport& work, std::initializer_list<QelBandRange*> ranges);

private:
    int version() const;
};

// One detail dataset as a list: report header once, page header and footer
// on every page, one detail block per record, report footer at the end.
class TQELStylerList : public TQelBandedStyle {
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
    // Why the list built in code cannot be printed; raised when prepared.
    // Set by its fitting, neither stored nor copied.
    QString Refusal;

    // SetBandStart: 0..4 the start rows in band order, 5 DtCount.
    void SetDetailDataSet(const QString& name) { SetDataSetName(0, name); }
    static const std::vector<TQelStyleField>& FieldTable();
    const std::vector<TQelStyleField>& Fields() const override { return FieldTable(); }
    void Execute() override;
};

// A master dataset with, under each master record, its detail records;
// every master starts a page.
class TQELStylerMD : public TQelBandedStyle {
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

    // SetDataSetName: 0 MasterDataSet, 1 DetailDataSet, 2 MasterKeyField,
    // 3 DetailKeyField.
    static const std::vector<TQelStyleField>& FieldTable();
    const std::vector<TQelStyleField>& Fields() const override { return FieldTable(); }
    // With both key fields the detail dataset shows, for each master record,
    // the details of its key (values compared as group values), found through
    // an index of the detail keys made once per print.
    void Execute() override;
};

// One detail dataset in groups of equal group values, sorted ascending.
class TQELStyleGroup : public TQelBandedStyle {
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

    // SetDataSetName: 0 DetailDataSet, 1 GroupField, 2 GroupExpr.
    QString GetGroupText() const;
    static const std::vector<TQelStyleField>& FieldTable();
    const std::vector<TQelStyleField>& Fields() const override { return FieldTable(); }
    void Execute() override;
};

// A list of the row dataset whose cross area is repeated sideways once per
// record of the column dataset.
class TQELStyleCross : public TQelBandedStyle {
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

    // 0 ColDataSet, 1 RowDataSet (not emptied), 2 CrossArea.
    void SetDataSetName(int index, const QString& value);
    // The parsed area (grid indexes); all -1 when the text does not parse.
    TQelRect GetCrossRect();
    static const std::vector<TQelStyleField>& FieldTable();
    const std::vector<TQelStyleField>& Fields() const override { return FieldTable(); }
    void LoadFromStream(QIODevice& s) override;
    // The area goes through SetDataSetName.
    void Assign(TQelStyle& source) override;
    void Execute() override;
};
