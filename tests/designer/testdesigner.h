#pragma once
// The smallest designer the designer's parts can be tested with: it shows
// one document, counts repaints and keeps the modified mark.

#include "designer/qeldesignbase.h"

class TestDesigner : public TQelDesignerBase {
public:
    void SetReport(TQelReport* report) override
    {
        Page = report;
        PageList.clear();
        if (report) report->GetAllPages(PageList);
        PageIndex = 0;
    }
    void ShowModal() override { }
    bool GetModified() override { return modified; }
    void SetModified(bool value) override { modified = value; }
    void RepaintObjects() override { ++repaints; }
    bool modified = false;
    int repaints = 0;
};
