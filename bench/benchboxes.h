#pragma once
// Message boxes in the report benchmarks are taken by the platform's hooks,
// so a benchmark never waits on one: what a preparation, a print or an
// export said ends the benchmark with the text.

#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>

inline plat::ui::TestHooks& benchBoxes()
{
    static plat::ui::TestHooks hooks;
    return hooks;
}

// Installs the hooks; call once, after the application object is made.
inline void takeBenchBoxes()
{
    plat::ui::setTestHooks(&benchBoxes());
}

// Ends the benchmark when anything was said since the last call.
inline void endIfBenchSaidAnything(const char* what)
{
    if (benchBoxes().messages.empty()) return;
    std::printf("FAILED (%s): %s\n", what, qPrintable(benchBoxes().messages.front().text));
    std::exit(1);
}
