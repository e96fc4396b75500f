/*
 * Finds out which fields of one dataset a report uses, and how: named anywhere, summed or
 * averaged, or shown in a number cell. A walk over the page and its sub-pages hands scripts, memos
 * and cell formulas to text scanners, which look for the dataset's name followed by a dot rather
 * than parse the expressions. The findings gather in one result whose lists hold each name once,
 * regardless of case. For the body dataset, the totals of the list template are added after the
 * walk.
 */
#include "qelfielduses.h"

#include "report/cells/qelcellkinds.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/styles/qellisttemplate.h"

namespace {

// The dot counts as part of a name, so neither "MyDS.x" nor "Other.DS.x" is taken for a field of
// DS.
bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// Where an unbracketed field name ends.
bool endsName(QChar c)
{
    // The dot is no end, so "DS.a.b" gives the field "a.b"; "$" is one, so "DS.price$" gives
    // "price". Blanks and control characters end a name too.
    return c <= u' ' || QStringView(u"+-*/<>=(),;[]'\"&{}^|!?:$").contains(c);
}

void addOnce(QStringList& list, const QString& name)
{
    // "*" stands for no single field and is dropped. Of spellings that differ only in case, the
    // first one met is kept.
    if (!name.isEmpty() && name != u"*" && !list.contains(name, Qt::CaseInsensitive)) list << name;
}

// The fields of the dataset a text names: "DS.field", "DS.field$" and
// "[DS.field]".
QStringList fieldsIn(const QString& text, const QString& dataSet)
{
    QStringList fields;
    const QString mark = dataSet + u'.';
    for (qsizetype i = text.indexOf(mark, 0, Qt::CaseInsensitive); i >= 0;
         i = text.indexOf(mark, i + 1, Qt::CaseInsensitive)) {
        if (i > 0 && nameChar(text.at(i - 1))) continue;
        const qsizetype from = i + mark.size();
        qsizetype end = from;
        // In brackets the name runs to the "]" and may hold blanks or operators: "[DS.Unit price]"
        // gives "Unit price". If the bracket is never closed, the rest of the text is taken.
        if (i > 0 && text.at(i - 1) == u'[') {
            end = text.indexOf(u']', from);
            if (end < 0) end = text.size();
        } else {
            while (end < text.size() && !endsName(text.at(end)))
                ++end;
        }
        QString field = text.mid(from, end - from).trimmed();
        // Matters for the bracketed form, as in "[DS.price$]"; outside brackets the "$" has
        // already ended the name.
        if (field.endsWith(u'$')) field.chop(1);
        addOnce(fields, field);
    }
    return fields;
}

// The arguments of the call whose "(" is at `open`, parted at the commas
// outside parentheses, brackets and quotes.
QStringList callArguments(const QString& text, qsizetype open)
{
    QStringList args;
    int depth = 0;
    // A null character means outside quotes; inside, only the same quote character ends the
    // string.
    QChar quote;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if ((c == u')' || c == u']') && depth > 0) {
            --depth;
        } else if (c == u')' || (c == u',' && depth == 0)) {
            // Reached only outside nested parentheses and brackets. In "sum(DS, f(a,b))" the inner
            // comma is at depth 1, so the arguments are "DS" and " f(a,b)", blanks kept.
            args << text.mid(start, i - start);
            start = i + 1;
            if (c == u')') return args;
        }
    }
    // A call that is never closed gives the rest of the text as its last argument.
    args << text.mid(start);
    return args;
}

// The fields of the dataset a text adds up: the value arguments of sum,
// sumIf, avg and avgIf (the dataset comes first, the condition of the "If"
// forms second).
QStringList fieldsSummedIn(const QString& text, const QString& dataSet)
{
    QStringList fields;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isLetter() || (i > 0 && nameChar(text.at(i - 1)))) continue;
        qsizetype e = i;
        while (e < text.size() && nameChar(text.at(e)))
            ++e;
        const QString name = text.mid(i, e - i).toLower();
        // Goes on behind the word, not behind the call, so that calls nested in the arguments are
        // examined as well.
        i = e - 1;
        const bool plain = name == u"sum" || name == u"avg";
        if (!plain && name != u"sumif" && name != u"avgif") continue;
        while (e < text.size() && text.at(e) <= u' ')
            ++e;
        if (e >= text.size() || text.at(e) != u'(') continue;
        const QStringList args = callArguments(text, e);
        // "sum(DS, DS.a*DS.b)" starts at argument 1 and gives a and b; "sumIf(DS, DS.a>0, DS.b)"
        // starts at 2 and gives only b, since the condition is not summed.
        for (qsizetype a = plain ? 1 : 2; a < args.size(); ++a)
            for (const QString& f : fieldsIn(args.at(a), dataSet))
                addOnce(fields, f);
    }
    return fields;
}

// Walks a page tree for one dataset and collects into uses. Create one for each search, as the
// lists are never cleared.
class Finder {
public:
    explicit Finder(const QString& dataSet) : m_dataSet(dataSet) { }

    void page(const TQelPageBase& page)
    {
        for (const TQelReportLine* line : std::as_const(page.Rows))
            for (const TQelReportCell* cell : std::as_const(line->Cells))
                view(*cell);
        for (const TQelView* obj : std::as_const(page.Objects))
            view(*obj);
        // Only a page that is itself a report has a page script to scan.
        if (const auto* report = dynamic_cast<const TQelReport*>(&page)) text(QelLinesText(report->PageScript));
        for (const TQelPageBase* sub : std::as_const(page.SubPages))
            this->page(*sub);
    }

    QelFieldUses uses;

private:
    void view(const TQelView& obj)
    {
        // Fields named in a script count as named or summed, but never as shown by the cell, so
        // the returned list is ignored here.
        text(QelLinesText(obj.Script));
        const auto* cell = dynamic_cast<const TQelReportCell*>(&obj);
        if (!cell) {
            text(QelLinesText(obj.Memo));
            return;
        }
        // A cell calculates a formula ("=") or a field reference ("'").
        const QString t = cell->GetText();
        if (!t.startsWith(u'=') && !t.startsWith(u'\'')) return;
        const QStringList named = text(t);
        // Date and time cells are kept out even where they also pass as numeric cells.
        const bool number = (dynamic_cast<const TQELNumeric*>(cell) && !dynamic_cast<const TQELDateTime*>(cell)) ||
            dynamic_cast<const TQELMoney*>(cell);
        if (number)
            for (const QString& f : named)
                addOnce(uses.shownAsNumber, f);
    }

    // Records the named and the summed fields of a text and returns the named ones, so that view
    // can also mark them as shown in a number cell.
    QStringList text(const QString& t)
    {
        const QStringList named = fieldsIn(t, m_dataSet);
        for (const QString& f : named)
            addOnce(uses.named, f);
        for (const QString& f : fieldsSummedIn(t, m_dataSet))
            addOnce(uses.summed, f);
        return named;
    }

    QString m_dataSet;
};

} // namespace

QelFieldUses QelFindFieldUses(const TQelReport& report, const QString& dataSet)
{
    Finder finder(dataSet);
    finder.page(report);
    // These totals come from the list template instead of the scanned texts, so they are entered
    // as both named and summed.
    if (dataSet.compare(QString::fromUtf8(QelBodyDataSet), Qt::CaseInsensitive) == 0)
        for (const QString& f : QelListTemplateTotals(report)) {
            addOnce(finder.uses.named, f);
            addOnce(finder.uses.summed, f);
        }
    return finder.uses;
}
