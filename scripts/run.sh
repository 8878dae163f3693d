#!/usr/bin/env bash
# Fresh machine to a running Velmaro on the stand-in site (works offline).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/bin/velmaro-cli "$@"
