#pragma once
// Under callgrind (valgrind --tool=callgrind --instr-atstart=no) a task
// between COUNT_TASK_START and COUNT_TASK_END(name) is counted alone and
// dumped by its name: instruction counts,
// which a loaded machine does not change.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_TASK_START                                                                                              \
    do {                                                                                                             \
        CALLGRIND_START_INSTRUMENTATION;                                                                             \
        CALLGRIND_ZERO_STATS;                                                                                        \
    } while (0)
#define COUNT_TASK_END(what)                                                                                          \
    do {                                                                                                             \
        CALLGRIND_DUMP_STATS_AT(what);                                                                               \
        CALLGRIND_STOP_INSTRUMENTATION;                                                                              \
    } while (0)
#else
#define COUNT_TASK_START
#define COUNT_TASK_END(what)
#endif
