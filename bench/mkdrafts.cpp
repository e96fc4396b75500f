// Opens the books of a delivered working database for 2024 and writes
// random drafts of all bill types into it, with the postdrafts answers file
// for them (scripts/sshfs-check.sh).
//
//   mkdrafts DB N ANSWERS.json
#include "draftgen.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: mkdrafts DB N ANSWERS.json\n", stderr);
        return 2;
    }
    bool ok = false;
    const int n = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || n < 1) {
        std::fputs("mkdrafts: N is not a positive whole number\n", stderr);
        return 2;
    }
    plat::Database db;
    QString why;
    if (!db.open(QFile::decodeName(argv[1]), &why)) {
        std::fprintf(stderr, "mkdrafts: %s\n", why.toUtf8().constData());
        return 1;
    }
    try {
        db.exec(QStringLiteral("update sysdata set subvalue='1' where subname in ('ifbegin','period')"));
        db.exec(QStringLiteral("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1"));
        const draftgen::Drafts d = draftgen::generate(db, n, 20240305);
        QFile f(QFile::decodeName(argv[3]));
        if (!f.open(QIODevice::WriteOnly) || f.write(d.answers) != d.answers.size() || !f.flush()) {
            std::fprintf(stderr, "mkdrafts: cannot write %s\n", argv[3]);
            return 1;
        }
        std::printf("%d drafts, %lld to be refused\n", n, qlonglong(d.refused.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdrafts: %s\n", e.what());
        return 1;
    }
    return 0;
}
