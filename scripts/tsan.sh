#!/bin/sh
# Builds the report tests with ThreadSanitizer in its own folder (build-tsan)
# and runs the tests of printing, whose jobs draw runs of pages on threads
# of their own, and of the print jobs. Fails when a test fails or when the
# sanitizer reports. JOBS sets the build's parallelism.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_DEBUG_INFO=ON \
      -DCORVANE_BENCH=OFF
cmake --build build-tsan ${JOBS:+-j$JOBS} --target report_tests printreport
logs="$PWD/build-tsan/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
status=0
# The printing tests, the print jobs drawn in runs (kept pages, packed on
# threads of their own), the PDF join, the text widths shared with drawing
# threads, and the command-line printer's rare characters, whose jobs draw
# runs of pages on threads in the child process (its reports go to the same
# folder). Left out: the command-line printer's long lists, whose child takes
# some four minutes under the sanitizer, near the test's time limit for it.
# Qt's own thread pool is left unchecked by the test entry (see
# tests/support/testmain.cpp); scripts/tsan.supp says what else is
# suppressed and why.
TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:die_after_fork=0:log_path=$logs/tsan:suppressions=$PWD/scripts/tsan.supp" \
QT_QPA_PLATFORM=offscreen build-tsan/bin/report_tests \
  --gtest_filter='Printing.*:Printer.*:KeptPages.*:PdfJoin.*:PdfTextCompleter.*:TextWidthTable.*:CellLayout.*:PrintReportTool.RareCharacters*' \
  || status=$?
if [ -n "$(ls -A "$logs")" ]; then
  cat "$logs"/*
  echo "tsan.sh: the sanitizer reports above (in $logs)" >&2
  status=1
fi
exit $status
