/*
 * Numbers a new bill, stores its lines in a detail table and its header in billindex, and finds a
 * bill code that is still free. The constructor reads the id once; addLine and copyLines stamp it
 * on their rows and raise a shared line counter. writeHeader stores that counter as detailcount
 * unless the caller gives its own. Lines therefore go in before a header that leaves detailcount
 * out, while a header that brings one, as in a bill copy, may be written first.
 */
#include "posting/billwriter.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/dates.h"

#include <stdexcept>

namespace {

// Table and column names go into the statement text: plain identifiers only.
void billWriterCheckName(const QString& name)
{
    bool ok = !name.isEmpty();
    for (qsizetype i = 0; ok && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // A digit may not come first: "total1" passes, "1total" and "a b" throw.
        ok = c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && c >= u'0' && c <= u'9');
    }
    if (!ok) throw std::logic_error("bill writer: not a plain name: " + name.toStdString());
}

// Ignores case as SQL column names do, so a caller's "BillCode" also stops the default billcode
// from being added.
bool billWriterHas(const QList<plat::Field>& columns, QLatin1StringView name)
{
    for (const plat::Field& f : columns)
        if (f.column.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

QString UnusedBillCode(const QString& billType)
{
    const BillTypeInfo* info = FindBillType(billType);
    const QString prefix = info ? QString::fromLatin1(info->prefix) : QString();
    plat::Database& d = AppDb();
    auto used = [&d](const QString& code) {
        return d.exists(QStringLiteral("select 1 from billindex where billcode=?"), {code});
    };
    const QString code = dm->NextBillCode(prefix, billType);
    if (!used(code)) return code;
    // The last four characters are the serial and the rest stays fixed. From serial 9998 the loop
    // tries 9999, 0000, 0001 and so on, reaching each other four-digit value once.
    const QString head = code.left(code.size() - 4);
    const int serial = code.right(4).toInt();
    for (int i = 1; i < 10000; ++i) {
        const QString next = head + QStringLiteral("%1").arg((serial + i) % 10000, 4, 10, QLatin1Char('0'));
        if (!used(next)) return next;
    }
    // With all four-digit serials taken, the number grows to five digits, from 10000 up, until one
    // is free.
    for (int i = 10000;; ++i) {
        const QString next = head + QString::number(i);
        if (!used(next)) return next;
    }
}

BillWriter::BillWriter(plat::Database& db, QString billType) : db_(db), type_(std::move(billType))
{
    if (!db_.inTransaction()) throw std::logic_error("bill writer: no transaction is open");
    // An empty billindex gives id 1; a highest id of 41 gives 42.
    id_ = db_.scalar(QStringLiteral("select coalesce(max(billid),0)+1 from billindex")).toLongLong();
}

void BillWriter::addLine(const QString& table, QList<plat::Field> columns)
{
    // orderid is put in front first and billid before it, so the row starts billid, orderid. After
    // three lines the next gets 4.
    columns.prepend({"orderid", lines_ + 1});
    columns.prepend({"billid", id_});
    db_.insert(table, columns);
    ++lines_;
}

int BillWriter::copyLines(const QString& table, const QStringList& columns, long long fromBill)
{
    billWriterCheckName(table);
    for (const QString& c : columns)
        billWriterCheckName(c);
    const QString list = columns.join(QStringLiteral(", "));
    // The first placeholder is the new bill's id, the second the source's. orderid is carried over
    // only when columns names it; rowid settles the order of lines with equal orderid.
    const int n =
        db_.exec(QStringLiteral("insert into %1(billid, %2) select ?, %2 from %1 where billid=? order by orderid, rowid")
                     .arg(table, list),
                 {id_, fromBill});
    lines_ += n;
    return n;
}

void BillWriter::writeHeader(QList<plat::Field> columns)
{
    if (written_) throw std::logic_error("bill writer: the header is written once");
    if (billWriterHas(columns, QLatin1StringView("billid")) || billWriterHas(columns, QLatin1StringView("billtype")))
        throw std::logic_error("bill writer: billid and billtype are the writer's");
    // A date in any other form, or stored as anything but text, would fall
    // out of every date range.
    QString date;
    // Stays false when no billdate is given, so a missing date is refused like a malformed one.
    // Bytes are shown in hex, 0x32 0x30 as X'3230', to tell them from text in the message.
    bool text = false;
    for (const plat::Field& f : columns)
        if (f.column.compare(QLatin1StringView("billdate"), Qt::CaseInsensitive) == 0) {
            text = f.value.typeId() == QMetaType::QString;
            date = f.value.typeId() == QMetaType::QByteArray ? QStringLiteral("X'") +
                    QString::fromLatin1(f.value.toByteArray().toHex().toUpper()) + QLatin1Char('\'')
                                                             : f.value.toString();
        }
    if (!text || !plat::parseDate(date).isValid())
        throw std::invalid_argument((QStringLiteral("单据日期不合法！【") + date + QStringLiteral("】")).toStdString());
    QList<plat::Field> all{{"billid", id_}, {"billtype", type_}};
    if (!billWriterHas(columns, QLatin1StringView("billcode"))) all.append({"billcode", UnusedBillCode(type_)});
    if (!billWriterHas(columns, QLatin1StringView("period")))
        all.append({"period", MainFrm ? MainFrm->CurrentPeriod.toLongLong() : 0LL});
    // Counts the lines written up to now; later ones do not change the stored row.
    if (!billWriterHas(columns, QLatin1StringView("detailcount"))) all.append({"detailcount", lines_});
    if (!billWriterHas(columns, QLatin1StringView("bille")))
        all.append({"bille", MainFrm ? MainFrm->CurrentUserId : QString()});
    if (!billWriterHas(columns, QLatin1StringView("ifcheck"))) all.append({"ifcheck", 0});
    all += columns;
    db_.insert(QStringLiteral("billindex"), all);
    written_ = true;
}

// No row gives an empty list, which writeHeader then refuses for want of a billdate.
QList<plat::Field> BillWriter::columnsOf(const plat::Rows& rows)
{
    QList<plat::Field> out;
    if (rows.empty()) return out;
    const QVariantList& values = rows.data.front();
    for (qsizetype i = 0; i < rows.columns.size() && i < values.size(); ++i)
        out.append({rows.columns[i], values[i]});
    return out;
}
