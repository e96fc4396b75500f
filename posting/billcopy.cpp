#include "posting/billcopy.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/syslog.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

// The copy in one transaction with its log row; a bill that is not posted,
// or whose lines are not in the type's detail table, writes the log row alone.
// The copy keeps the source's type and takes what its type's copy rule says.
bool copy(const BillTypeInfo& asType, const QString& billId, const PostLog& log, long long* newBillId)
{
    plat::Database& d = AppDb();
    bool ok = false;
    const long long id = billId.trimmed().toLongLong(&ok);
    plat::Transaction t(d);
    writePostLog(id, log);
    const plat::Rows src = ok
        ? d.query(QStringLiteral("select billtype from billindex where billid=? and ifcheck=1"), {id})
        : plat::Rows{};
    const BillTypeInfo* s = src.empty() ? nullptr : FindBillType(src.first().str(0));
    if (!s || qstrcmp(s->detailTable, asType.detailTable) != 0) {
        t.commit();
        return false;
    }
    const QString type = s->codeText();
    const long long n = d.scalar(QStringLiteral("select coalesce(max(billid),0)+1 from billindex")).toLongLong();
    // Its own code, so its first post is not refused as a duplicate.
    const QString code = UnusedBillCode(type);
    const CopiedTotals totals = s->copy.totals;
    const QString in = totals == CopiedTotals::Both ? QStringLiteral("intotal") : QStringLiteral("0");
    const QString out = totals == CopiedTotals::None ? QStringLiteral("0") : QStringLiteral("outtotal");
    d.exec(QStringLiteral("insert into billindex(billid, billtype, ifcheck, billcode, billdate, btypeid, ktypeid, "
                          "ktypeid2, etypeid, etypeid2, bille, total, qty, atypeid, comment, period, summary, "
                          "detailcount, intotal, outtotal) "
                          "select ?, ?, 0, ?, billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, "
                          "bille, total, qty, atypeid, comment, period, summary, cast(detailcount as integer), "
                          "%1, %2 from billindex where billid=?")
               .arg(in, out),
           {n, type, code, id});
    const QString cols = QLatin1String(s->copy.columns);
    d.exec(QStringLiteral("insert into %1(billid, %2) select ?, %2 from %1 where billid=? order by orderid, rowid")
               .arg(QLatin1String(s->detailTable), cols),
           {n, id});
    t.commit();
    if (newBillId) *newBillId = n;
    return true;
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
    const QString head = code.left(code.size() - 4);
    const int serial = code.right(4).toInt();
    for (int i = 1; i < 10000; ++i) {
        const QString next = head + QStringLiteral("%1").arg((serial + i) % 10000, 4, 10, QLatin1Char('0'));
        if (!used(next)) return next;
    }
    for (int i = 10000;; ++i) {
        const QString next = head + QString::number(i);
        if (!used(next)) return next;
    }
}

bool CopyBill(const QString& billId, const QString& billType, long long* newBillId)
{
    const PostLog log{QStringLiteral("单据复制billid:") + billId + QStringLiteral(" billtype:") + billType,
                      std::nullopt};
    AppendSysLogLine(log.summary);
    const BillTypeInfo* info = FindBillType(billType);
    if (!info) {
        bool ok = false;
        commitPostLog(billId.trimmed().toLongLong(&ok), log);
        return false;
    }
    return copy(*info, billId, log, newBillId);
}

CopyOutcome CopyBillOutcome(const QString& billId, const QString& billType, QString* error, long long* newBillId)
{
    try {
        return CopyBill(billId, billType, newBillId) ? CopyOutcome::Copied : CopyOutcome::Refused;
    } catch (const std::exception& e) {
        if (error) *error = ErrorMessageText(e);
        return CopyOutcome::Error;
    }
}
