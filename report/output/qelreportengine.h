#pragma once
// The report engine as the program uses it: a template loaded from its
// stored record, datasets and variables handed over, then prepared,
// previewed, printed, exported or designed. Errors of an operation that
// does not raise are kept as the last error.
//
// The datasets are the engine's value tables (QelMemDataSet); a list
// template ("*" field lists) is fitted to the datasets "表头字段" and
// "表体字段" before every output.

#include "report/data/dataset.h"
#include "report/styles/qellisttemplate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQelReport;
class TQelUi;

namespace plat {
class StringGrid;
}

// What an export did: the file saved, why not, what the user is told.
struct QelExportOutcome {
    bool saved = false;
    QString failure;
    QString notice;
};

// How a template uses the fields of one dataset, as its cells, free objects
// and scripts name them ("表体字段.金额", "[表体字段.金额]"): each field
// named; those it adds up (sum, sumIf, avg, avgIf, a list template's
// totals); those it shows in a number or money cell. Names as the template
// writes them, each once; a list template's "*" (every field) is not one.
struct QelFieldUses {
    QStringList named;
    QStringList summed;
    QStringList shownAsNumber;
};

class TQelReportEngine {
public:
    explicit TQelReportEngine(const QString& name = QString());
    ~TQelReportEngine();
    TQelReportEngine(const TQelReportEngine&) = delete;
    TQelReportEngine& operator=(const TQelReportEngine&) = delete;

    // The expression engine, the report styles and the cell kinds
    // registered, then `ui` (kept, not owned) installed as the engine's
    // windows and editors. Once, at start-up.
    static void Initialize(TQelUi& ui);
    // The same without an interface (tools that show nothing).
    static void Initialize();
    // Keeps at most `bytes` of prepared pages as page objects and as many
    // packed, the rest packed in a page file (never more than the store's
    // own budget): for a process that prepares and prints one report of
    // many records.
    static void KeepPageObjectsWithin(qint64 bytes);
    // Removes the folder of the process's page files, for a process that
    // ends without its destructors.
    static void RemoveTemporaryFiles();
    // Whether a designer is installed.
    static bool CanDesign();

    // ---- The template
    // A blank template on the default paper, white.
    void NewTemplate();
    // The stored record; false (with the warnings said) when it cannot be read.
    bool Load(const QByteArray& record);
    QByteArray Save();
    // The list template built in code in place of the pages.
    void BuildList(const QelListTemplate& t);
    // The name the preview and the designer show.
    void SetTemplateName(const QString& name);
    // Where the designer's saves go: written at once into the record, posted
    // to the store when the design ends. Empty: saves go to a file.
    void SetStore(std::function<void(const QByteArray& record)> post);

    // ---- Data
    // The dataset under its name in expressions (kept, not owned).
    void AddDataSet(const QString& name, rpt::QelDataSet* data);
    void ClearDataSets();
    void SetVariable(const QString& name, const QString& value);
    // The fields of the dataset the template uses; before a list template
    // is fitted, its totals count as named.
    QelFieldUses FieldUses(const QString& dataSet) const;
    // A list template is fitted to the datasets before each output, the
    // body columns relative `widths` wide, the `right` ones right-aligned;
    // `totals`, one per body field, are the window's own totals, printed on
    // the total row (empty: the template's sums).
    void FitListBeforeOutput(const QList<int>& widths, const QStringList& right, const QStringList& totals = {});
    // Fits a list template now; true when it was rebuilt.
    bool FitList(const QList<int>& widths = {}, const QStringList& right = {});

    // ---- Output
    // The progress window while preparing (on by default).
    void SetShowProgress(bool show);
    // Prepares the pages; their count.
    int Prepare();
    int PageCount() const;
    // The prepared pages to a PDF file through the virtual printer; false
    // when printing failed.
    bool PrintPreparedToPdf(const QString& fileName);
    // The prepared pages as one sheet of a .xls, .html or .htm file.
    QelExportOutcome ExportPrepared(const QString& fileName);
    // Fits, prepares and prints every page on the report's printer (to the
    // PDF file named when there is none); the pages are dropped afterwards.
    void Print(const QString& pdfFileName = QString());
    // The modal preview.
    void Preview();
    // The designer on the template; false with LastError when it could not
    // open. Saves are posted to the store when it closes. A list template
    // fitted before each output is fitted first: the designer shows it as it
    // prints, and what it saves prints as laid out, never fitted again.
    bool Design();
    QString LastError() const { return m_lastError; }

    // ---- Grids of the program as spreadsheet files
    // The most columns a .xls sheet takes; a wider grid goes to HTML.
    static constexpr int XlsMaxColumns = 256;
    // Whether ExportGrid writes HTML to the name (".html" or ".htm").
    static bool ExportsAsHtml(const QString& fileName);
    // Writes the grid to the name with exactly one ".xls", or as HTML to a
    // name ending in ".html" or ".htm", and, when asked, opens it; texts cut
    // to the format's limit are told once. Returns the file written.
    static QString ExportGrid(const plat::StringGrid& grid, const QString& fileName, bool open);
    // The same for a grid read through callbacks.
    static QString ExportGrid(int cols, int rows, const std::function<int(int col)>& width,
                              const std::function<QString(int col, int row)>& cell, const QString& fileName, bool open);

private:
    class Store;
    // `kept`: the layout is saved and printed again with other records, so
    // the window's totals are summed by the template, not written in.
    bool fit(TQelReport& page, bool kept = false);

    std::unique_ptr<TQelReport> m_report;
    std::unique_ptr<Store> m_store;
    QList<int> m_widths;
    QStringList m_right;
    QStringList m_totals;
    QString m_lastError;
};
