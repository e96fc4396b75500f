#pragma once
// A plain list template built in code: the title, the header fields as
// label/value pairs, the partner card, the body as a ruled table with its
// total row (where it sums a column or shows the data's own totals), and
// "第n页/共m页" under every page. A template built with the
// field lists "*" is fitted to the fields of its datasets before it is
// printed.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TQelReport;
namespace rpt {
class QelDataSet;
}

struct QelListTemplate {
    QString title;
    QStringList headerFields; // fields of "表头字段"; {"*"}: every field, fitted when printed
    QStringList columns;      // fields of "表体字段"; {"*"}: every field, fitted when printed
    QList<int> columnWidths;  // relative widths of the columns; empty: equal
    QList<int> minWidths;     // pixels each column needs at the table's font (13 px)
    QList<bool> wholeColumns; // columns whose values never wrap (numbers, codes, dates); text columns give way
    QStringList widestTexts;  // each column's widest value, measured again for a smaller font
    QList<bool> rightAligned; // columns whose values stand at the right (numbers)
    QStringList totals;       // columns summed in the total row
    QStringList totalFormats; // number format of each column's total ("0.00"); empty: the plain sum
    QStringList totalTexts;   // each column's total as its window shows it; set: printed in place of a sum
    QStringList right;        // columns of numbers, right-aligned like the summed ones
    QString partner;          // "Ar", "Ap" or "": the partner card from "单位信息"
    // The texts of the header's and the partner card's values by their field
    // ("表头字段.单据编号"), when known: the pairs are laid out to hold them.
    QHash<QString, QString> pairValues;
    bool landscape = false;
};

inline constexpr const char* QelHeaderDataSet = "表头字段";
inline constexpr const char* QelBodyDataSet = "表体字段";
inline constexpr const char* QelPartnerDataSet = "单位信息";

// Replaces the report's pages with the list template.
void QelBuildListTemplate(TQelReport& report, const QelListTemplate& t);

// What each column of `body` needs: the width of its bold title, of its
// widest value or of its bold total when it is one of `totals`, with the
// cell's margins; whether every value in it is a number; and for a column
// of numbers the format its values are written in (the most decimals any
// has, thousands separated when one is), with which its total is written.
// A column is whole when its values are numbers, codes or dates: none holds
// East Asian characters, words parted by blanks or more than 40
// characters. The values of the other (text) columns are counted up to 20
// characters: they wrap.
struct QelColumnNeeds {
    QList<int> widths;
    QList<bool> numeric;
    QStringList formats;
    QList<bool> whole;
    QStringList widest; // the widest value or total of each column
};
QelColumnNeeds QelMeasureColumns(rpt::QelDataSet& body, const QStringList& columns, const QStringList& totals = {});
// The template's columns sized by the needs measured: whole columns keep
// their width, text columns give way and wrap; when the whole columns alone
// pass the paper the table's font steps down. A table that cannot be laid
// even at the smallest font is refused when prepared, with a message naming
// its column count.
void QelUseColumnNeeds(QelListTemplate& t, const QelColumnNeeds& needs);

// The totals a list template built with "*" lists asks for (the fields of
// "表体字段" its total row sums once fitted); none for another template.
QStringList QelListTemplateTotals(const TQelReport& report);

// A template built with "*" lists is rebuilt for these fields (the widths
// relative, one per column; the `right` columns right-aligned); any other
// template is left alone. With the body's records given, a column is at
// least as wide as they need and numbers stand at the right. `totalTexts`,
// one per column, are the totals the data's window shows: a column with one
// prints it on the total row, in place of the template's sum, at the
// table's font and as wide as it needs; a template summing nothing and
// given no totals has no total row. Column titles print on one line or in
// their two halves. True when it was rebuilt. The label/value pairs are
// laid out to hold the values of the report's header and partner datasets,
// when it has them. Only its rows and bands are rebuilt: the paper,
// margins, header and footer, background, free objects and sub-pages stay.
// With `sumShown` the layout is kept for other records: a column of numbers
// with a total text is summed by the template instead, laid out as wide.
bool QelFitListTemplate(TQelReport& report, const QStringList& headerFields, const QStringList& columns,
                        const QList<int>& widths, const QStringList& right = {}, rpt::QelDataSet* body = nullptr,
                        const QStringList& totalTexts = {}, bool sumShown = false);
