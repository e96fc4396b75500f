// The windows show on a clerk's screen.
#include "../support/fixture.h"

namespace {
const bool clerkScreen = UseClerkScreen();
} // namespace
