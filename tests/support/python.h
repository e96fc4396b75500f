#pragma once
// Outside readers written in Python (xlrd): a script run on files.
#include <QProcess>
#include <QString>
#include <QStringList>

struct PythonRun {
    bool ok = false; // ended in time with exit code 0
    QByteArray out;  // its standard output
    QString err;     // its standard error, or why it did not run
};

// python3 -c script args.
inline PythonRun runPython(const QString& script, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    PythonRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(-1);
        r.err = QStringLiteral("python3 did not finish: ") + p.errorString();
        return r;
    }
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
