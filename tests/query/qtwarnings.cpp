// The query windows print no Qt warning in any test.
#include "../support/fixture.h"

namespace {
const bool failOnQtWarnings = FailOnQtWarnings();
} // namespace
