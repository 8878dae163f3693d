#!/usr/bin/env bash
# Fresh machine to green tests: install packages, build everything, run every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j2 --timeout 600
