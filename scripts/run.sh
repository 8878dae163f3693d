#!/usr/bin/env bash
# Fresh machine to a running Velmaro on the stand-in site (works offline).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# The shipped const.dat points at the stand-in site on port 8765: start it unless it runs.
if ! curl -s -o /dev/null --max-time 2 http://127.0.0.1:8765/home; then
  site_log="${TMPDIR:-/tmp}/velmaro-site.$$.log"
  build/bin/velmaro-site --port 8765 --exit-with-parent >"$site_log" 2>&1 &
  for _ in $(seq 1 600); do
    grep -q '^listening on' "$site_log" 2>/dev/null && break
    sleep 0.1
  done
fi
# Without arguments, a first search on the stand-in site shows that everything works.
[ $# -gt 0 ] || set -- search "Mira Lane"
exec build/bin/velmaro-cli "$@"
