#include "posting/billcopy.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/syslog.h"
#include "posting/billwriter.h"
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
    const CopiedTotals totals = s->copy.totals;
    const QString in = totals == CopiedTotals::Both ? QStringLiteral("intotal") : QStringLiteral("0");
    const QString out = totals == CopiedTotals::None ? QStringLiteral("0") : QStringLiteral("outtotal");
    // Its own code (the writer's), so its first post is not refused as a duplicate.
    BillWriter w(d, type);
    w.writeHeader(BillWriter::columnsOf(
        d.query(QStringLiteral("select billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, bille, total, qty, "
                               "atypeid, comment, period, summary, cast(detailcount as integer) as detailcount, "
                               "%1 as intotal, %2 as outtotal from billindex where billid=?")
                    .arg(in, out),
                {id})));
    w.copyLines(QLatin1String(s->detailTable), QString::fromLatin1(s->copy.columns).split(QStringLiteral(", ")), id);
    const long long n = w.id();
    t.commit();
    if (newBillId) *newBillId = n;
    return true;
}

} // namespace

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
