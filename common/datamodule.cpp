#include "common/datamodule.h"

#include "common/amounts.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/longwork.h"
#include "platform/numbers.h"
#include "platform/ui.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <memory>

Tdm* dm = nullptr;

Tdm::Tdm()
{
    adocon.onBegin = [](int level) {
        AppendLogFile(QStringLiteral("开启事务！TLevel:=") + QString::number(level));
        if (level > 1)
            AppendLogFile(QStringLiteral("已经在事务中，您再次开启了事务！TransactionLevel:=") +
                          QString::number(level));
    };
    adocon.onCommit = [](int) { AppendLogFile(QStringLiteral("提交事务！")); };
    adocon.onRollback = [](int) { AppendLogFile(QStringLiteral("事务回滚！")); };
    // Nothing is committed once another program holds the books: the
    // marker's check runs before every commit of every connection to them.
}

Tdm::~Tdm()
{
    Disconnect();
}

bool Tdm::TakeBooks(QString* refusal)
{
    const auto ask = [](const QString& question) {
        return plat::ui::message(nullptr, QStringLiteral("确认"), question, plat::ui::Icon::Question,
                                 plat::ui::Yes | plat::ui::No, plat::ui::No) == plat::ui::Yes;
    };
    // Another program holds the books now: nothing more is written.
    marker_.onLost([this](const QString& text) { BooksLost(text); });
    // The marker could not be renewed: nothing is written until it is.
    marker_.onRenewalFailed([this](const QString& text) { RenewalFailed(text); });
    // A marker that keeps the program waiting is said so.
    std::unique_ptr<QProgressDialog> waiting;
    const bool network = plat::fs::isNetworkFolder(QFileInfo(plat::env::databaseFile()).absolutePath());
    marker_.onWaiting([&waiting, network](bool on) {
        if (!on || !qobject_cast<QApplication*>(QCoreApplication::instance()) || plat::ui::testHooks()) {
            waiting.reset();
            return;
        }
        waiting = std::make_unique<QProgressDialog>(network ? QStringLiteral("正在等待网络文件夹上的账本……")
                                                            : QStringLiteral("正在等待账本的使用标记……"),
                                                    QString(), 0, 0);
        waiting->setWindowTitle(QString::fromUtf8(kAppTitle));
        waiting->setMinimumDuration(0);
        waiting->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    marker_.setWorkCaption(QString::fromUtf8(kAppTitle));
    const bool taken = marker_.take(plat::env::databaseFile(), ask, refusal) != plat::BooksMarker::Result::Refused;
    marker_.onWaiting(nullptr);
    return taken;
}

void Tdm::BooksLost(const QString& text)
{
    if (dm != this) return;
    // Not under a statement that is running (a progress window's events)
    // nor while long work uses the connection: a moment later.
    if (adocon.stepping() || plat::LongWorkRunning()) {
        QTimer::singleShot(100, [this, text] { BooksLost(text); });
        return;
    }
    adocon.close();
    plat::ui::message(nullptr, QStringLiteral("错误"), text, plat::ui::Icon::Critical, plat::ui::Ok);
    plat::ui::endProgram(0);
}

void Tdm::RenewalFailed(const QString& text)
{
    if (dm != this) return;
    // Never under a statement, long work or an open transaction.
    if (adocon.stepping() || plat::LongWorkRunning() || adocon.inTransaction()) {
        QTimer::singleShot(100, [this, text] { RenewalFailed(text); });
        return;
    }
    if (marker_.lost()) return; // said as lost
    plat::ui::message(nullptr, QStringLiteral("错误"), text + QStringLiteral("\n续期成功之前，本程序不写入账本。"),
                      plat::ui::Icon::Critical, plat::ui::Ok);
}

void Tdm::Disconnect()
{
    adocon.close();
    marker_.release();
}

bool Tdm::Connect()
{
    adocon.close();
    return adocon.open(plat::env::databaseFile());
}

QString Tdm::NextBillCode(const QString& prefix, const QString& billType)
{
    // The highest last four characters of the type's codes, through the index
    // on (billtype, substr(billcode,-4)); empty codes and those with anything
    // but digits among their last four characters do not count.
    const plat::Rows r = adocon.query(QStringLiteral("select substr(billcode,-4) from billindex where billtype=? "
                                                     "and substr(billcode,-4)>'' "
                                                     "and substr(billcode,-4) not glob '*[^0-9]*' "
                                                     "order by substr(billcode,-4) desc limit 1"),
                                      {billType});
    const QString head = prefix + QLatin1Char('-') + plat::env::todayText() + QLatin1Char('-');
    if (r.empty()) return head + QStringLiteral("0001");
    const int serial = plat::num::toIntStrict(r.first().str(0)) + 1;
    return head + (QStringLiteral("0000") + QString::number(serial)).right(4);
}

bool Tdm::IsTypeUnused(const QString& typeId, const QString& kind)
{
    struct Probe {
        const char* table;
        const char* column;
    };
    auto used = [&](std::initializer_list<Probe> probes) {
        for (const Probe& p : probes) {
            const QString sql = QStringLiteral("select 1 from %1 where %2=? limit 1")
                                    .arg(QLatin1String(p.table), QLatin1String(p.column));
            if (adocon.exists(sql, {typeId})) return true;
        }
        return false;
    };
    if (kind == QLatin1String("b")) {
        if (used({{"billindex", "btypeid"}, {"listtable", "btypeid"}})) return false;
        // Balances at their unit: older books' 5.55e-17 is none.
        return !adocon.exists(QStringLiteral("select 1 from b_btype where typeid=? and (%1<>0 or %2<>0) "
                                             "and (%3<>0 or %4<>0)")
                                  .arg(AmountSql(QStringLiteral("artotal")), AmountSql(QStringLiteral("aptotal")),
                                       AmountSql(QStringLiteral("artotalini")),
                                       AmountSql(QStringLiteral("aptotalini"))),
                              {typeId});
    }
    if (kind == QLatin1String("p"))
        return !used({{"goodsstocks", "ptypeid"}, {"inigoodsstocks", "ptypeid"}, {"inout", "ptypeid"}});
    if (kind == QLatin1String("e"))
        return !used({{"billindex", "etypeid"}, {"listtable", "etypeid"}, {"loginuser", "etypeid"}});
    if (kind == QLatin1String("k"))
        return !used({{"goodsstocks", "ktypeid"},
                      {"inigoodsstocks", "ktypeid"},
                      {"inout", "ktypeid"},
                      {"billindex", "ktypeid"}});
    if (kind == QLatin1String("a")) {
        if (used({{"listtable", "atypeid"}})) return false;
        return !adocon.exists(
            QStringLiteral("select 1 from b_atype where typeid=? and %1<>0").arg(AmountSql(QStringLiteral("total"))),
            {typeId});
    }
    return false;
}
