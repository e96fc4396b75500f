/*
 * Records user operations twice, as a row of the table syslog and as a scrambled line of a trace
 * file. WriteSysLog runs the row half and then the file half; each half tests the same switch on
 * the main form, so a caller that splits them keeps the same condition. The file half builds one
 * line, passes it through EncodeLogLine and appends it to a file held open between calls, while
 * ReadLogFile goes the other way through DecodeLogLine. Both directions restart the key at each
 * line, so a line decodes without its neighbours.
 */
#include "common/syslog.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/env.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <mutex>

namespace {
// Shared by the encoder and the decoder, which both index it modulo 8. Changing a byte or the
// length makes lines already in the file decode to other text.
const unsigned char kKey[8] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xB4, 0x63, 0xD1};
}

QString GetPcName()
{
    return plat::env::computerName().trimmed();
}

void InsertSysLogRow(const QString& summary)
{
    if (!MainFrm || !MainFrm->SysSysLog) return;
    dm->adocon.exec(QStringLiteral("insert into syslog(username, logdate, pcname, summary) values(?,?,?,?)"),
                    {MainFrm->CurrentUserName, plat::env::nowText(), GetPcName(), summary});
}

void AppendSysLogLine(const QString& summary)
{
    if (!MainFrm || !MainFrm->SysSysLog) return;
    AppendLogFile(summary);
}

void WriteSysLog(const QString& summary)
{
    // The row goes first: when the database throws here, no trace line is written.
    InsertSysLogRow(summary);
    AppendSysLogLine(summary);
}

QString EncodeLogLine(const QString& text)
{
    const QByteArray b = plat::codec::toGbk(text);
    QString out;
    out.reserve(b.size() * 2);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < b.size(); ++i) {
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F. A result of 0x1B is
        // written as 1 and then B.
        const unsigned char c = static_cast<unsigned char>(b[i]) ^ kKey[i % 8];
        out += QLatin1Char(hex[c >> 4]);
        out += QLatin1Char(hex[c & 15]);
    }
    return out;
}

bool DecodeLogLine(const QString& line, QString* text)
{
    QByteArray b;
    const qsizetype pairs = line.size() / 2;
    b.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        bool ok = false;
        const uint v = line.mid(i * 2, 2).toUInt(&ok, 16);
        // Leaves before *text is assigned, so the caller's string is unchanged on failure.
        if (!ok) return false;
        b.append(static_cast<char>(static_cast<unsigned char>(v) ^ kKey[i % 8]));
    }
    *text = plat::codec::fromGbk(b);
    return true;
}

QString LogFilePath()
{
    return plat::env::backupDir() + QStringLiteral("Log.DB");
}

bool AppendLogFile(const QString& text)
{
    const QString user = MainFrm ? MainFrm->CurrentUserName : QString();
    const QString line = plat::env::nowText() + QStringLiteral("  ~计算机：") + GetPcName() +
        QStringLiteral("  ~操作员：") + user + QStringLiteral("  ~操作：") + text;
    // Opened once and kept: every transaction writes trace lines. A new
    // program folder (tests) opens its own file.
    static std::mutex lock;
    static QFile file;
    // Held over the path check, the reopening and the write, as all three use the one static file.
    const std::lock_guard<std::mutex> hold(lock);
    const QString path = LogFilePath();
    if (!file.isOpen() || file.fileName() != path) {
        file.close();
        if (!QDir().mkpath(plat::env::backupDir())) return false;
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    }
    // Line breaks inside the text have become digits too, so one record is one line of the file.
    const QByteArray out = EncodeLogLine(line).toLatin1() + "\r\n";
    if (file.write(out) == out.size()) return true;
    // Closed, so that the next call opens the file again instead of reusing the failed handle.
    file.close();
    return false;
}

QStringList ReadLogFile()
{
    QStringList lines;
    QFile f(LogFilePath());
    if (!f.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (QByteArray l : raw) {
        // Splitting at the line feed leaves the carriage return on each piece.
        l = l.trimmed();
        if (l.isEmpty()) continue;
        QString t;
        lines << (DecodeLogLine(QString::fromLatin1(l), &t) ? t : QString::fromLatin1(l));
    }
    return lines;
}
