#pragma once
// What the data layer asks to evaluate an expression (the expression parser).

#include "report/common/variant.h"

#include <QString>

namespace rpt {

class QelExprCalc {
public:
    virtual Variant Calc(const QString& expr) = 0;

protected:
    ~QelExprCalc() = default;
};

} // namespace rpt
