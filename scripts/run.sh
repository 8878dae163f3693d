#!/usr/bin/env bash
# Fresh machine to a running Velmaro window on the stand-in site (works offline).
# Arguments go to velmaro: a keyword to search for at once, or its switches.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
# Only what running needs: the window program, the site, the command line, the conversion
# module and the installation data (no test suites).
cmake --build --preset default --target velmaro velmaro-site velmaro-cli velmaro-convert velmaro_data
# The shipped const.dat points at the stand-in site on port 8765: start it unless it runs.
if ! curl -s -o /dev/null --max-time 2 http://127.0.0.1:8765/home; then
  site_log="${TMPDIR:-/tmp}/velmaro-site.$$.log"
  build/bin/velmaro-site --port 8765 --exit-with-parent >"$site_log" 2>&1 &
  for _ in $(seq 1 600); do
    grep -q '^listening on' "$site_log" 2>/dev/null && break
    sleep 0.1
  done
fi
# Without a display (a remote shell), the window runs on a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a build/bin/velmaro "$@"
fi
exec build/bin/velmaro "$@"
