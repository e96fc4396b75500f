#pragma once
// Which fields of a dataset a template names, adds up or shows as numbers.

#include "qelreportengine.h"

class TQelReport;

// The uses of the fields of `dataSet` in the report, its sub-pages, free
// objects and scripts.
QelFieldUses QelFindFieldUses(const TQelReport& report, const QString& dataSet);
