#pragma once
// The engine's own windows as the program's interface to the engine.

#include "report/model/qeluibase.h"

// The engine's own windows: the progress window and the chart, picture,
// sub-report and rich-text editors.
class TQelWidgetsUi : public TQelUi {
public:
    std::unique_ptr<QelProgress> NewProgress(TQelReport& report) override;
    void EditChart(TQelChart& cell) override;
    void EditPicture(TQELPicture& cell) override;
    void EditSubReport(TQELSubReport& cell) override;
    bool EditRichText(QTextDocument* doc, TQelPageBase* page) override;
};
