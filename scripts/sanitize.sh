#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own folder (build-sanitize) and runs every test there. Fails when a
# test fails or when a sanitizer reports, also from a program a test starts.
# Leaks are not looked for. JOBS sets the build's and the tests' parallelism.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_DEBUG_INFO=ON
cmake --build build-sanitize ${JOBS:+-j$JOBS}
logs="$PWD/build-sanitize/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
cd build-sanitize
status=0
ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$logs/asan" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan" \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${JOBS:-2}" || status=$?
if [ -n "$(ls -A "$logs")" ]; then
  cat "$logs"/*
  echo "sanitize.sh: the sanitizer reports above (in $logs)" >&2
  status=1
fi
exit $status
