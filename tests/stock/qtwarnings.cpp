// The stock and stocktake windows print no Qt warning in any test, and
// open on a clerk's screen.
#include "../support/fixture.h"

namespace {
const bool failOnQtWarnings = FailOnQtWarnings();
const bool clerkScreen = UseClerkScreen();
} // namespace
