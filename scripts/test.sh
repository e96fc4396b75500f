#!/bin/sh
# Builds everything and runs every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake --build build
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
