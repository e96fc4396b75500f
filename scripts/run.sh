#!/bin/sh
# Builds the program and starts it on its embedded database.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake --build build --target corvane
exec build/bin/corvane
