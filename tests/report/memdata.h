#pragma once
// A value table a test empties and fills again.
#include "report/data/dataset.h"

class TestDataSet : public rpt::QelMemDataSet {
public:
    using QelMemDataSet::QelMemDataSet;
    void clearRecords()
    {
        m_rows.clear();
        m_pos = 0;
        changed();
    }
};
