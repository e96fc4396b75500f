// Build tool: writes the delivered template of every key of the template
// store from its description.
//
//   mktemplates <rpt.mdb> <descriptions>
//
// A description is one line "Key: item; item; ..." with the items
//   title=text            (default: the row's RptName)
//   header=f1,f2,...      fields of "表头字段" as label/value pairs (default: every field)
//   columns=c1,c2,...     fields of "表体字段" as table columns (default: every field)
//   widths=w1,w2,...      relative column widths
//   totals=c1,c2,...      columns summed in the total row
//   partner=Ar|Ap         the partner card
//   landscape
// Lines starting with '#' and blank lines are skipped. Every key of the
// store must have a description.

#include "platform/db.h"
#include "platform/filewriter.h"
#include "report/output/qelreportengine.h"

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QTextStream>
#include <cstdio>

namespace {

struct Desc {
    QelListTemplate t;
    bool titleSet = false;
};

QStringList list(const QString& s)
{
    QStringList out;
    for (const QString& item : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << item.trimmed();
    return out;
}

bool readDescriptions(const QString& path, QMap<QString, Desc>& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "%s:%d: no key\n", qPrintable(path), lineNo);
            return false;
        }
        Desc d;
        d.t.headerFields = d.t.columns = QStringList{QStringLiteral("*")};
        for (const QString& raw : line.mid(colon + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString item = raw.trimmed();
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            const QString name = (eq < 0 ? item : item.left(eq)).trimmed();
            const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
            if (name == QStringLiteral("title")) {
                d.t.title = value;
                d.titleSet = true;
            } else if (name == QStringLiteral("header")) {
                d.t.headerFields = list(value);
            } else if (name == QStringLiteral("columns")) {
                d.t.columns = list(value);
            } else if (name == QStringLiteral("widths")) {
                for (const QString& w : list(value))
                    d.t.columnWidths << w.toInt();
            } else if (name == QStringLiteral("totals")) {
                d.t.totals = list(value);
            } else if (name == QStringLiteral("partner")) {
                d.t.partner = value;
            } else if (name == QStringLiteral("landscape")) {
                d.t.landscape = true;
            } else if (!name.isEmpty()) {
                std::fprintf(stderr, "%s:%d: unknown item %s\n", qPrintable(path), lineNo, qPrintable(name));
                return false;
            }
        }
        out.insert(line.left(colon).trimmed().toLower(), d);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mktemplates <rpt.mdb> <descriptions>\n");
        return 2;
    }
    plat::IgnoreFileSizeSignal(); // a size limit is a write error, not the end
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TQelReportEngine::Initialize();

    QMap<QString, Desc> descs;
    if (!readDescriptions(QString::fromLocal8Bit(argv[2]), descs)) {
        std::fprintf(stderr, "mktemplates: cannot read %s\n", argv[2]);
        return 1;
    }
    plat::Database db;
    QString error;
    if (!db.open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "mktemplates: %s\n", qPrintable(error));
        return 1;
    }
    try {
        const plat::Rows rows = db.query(QStringLiteral("select id, RptName, FormClass from printdbf order by id"));
        int missing = 0;
        db.begin();
        for (const plat::Row row : rows) {
            const QString key = row.str("FormClass");
            const auto it = descs.constFind(key.toLower());
            if (it == descs.constEnd()) {
                std::fprintf(stderr, "mktemplates: no description for %s\n", qPrintable(key));
                ++missing;
                continue;
            }
            QelListTemplate t = it->t;
            if (!it->titleSet) t.title = row.str("RptName");
            TQelReportEngine report;
            report.NewTemplate();
            report.BuildList(t);
            db.exec(QStringLiteral("update printdbf set RptDoc = ? where id = ?"), {report.Save(), row.integer("id")});
        }
        if (missing > 0) {
            db.rollback();
            return 1;
        }
        db.commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mktemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
