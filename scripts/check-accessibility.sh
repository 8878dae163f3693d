#!/usr/bin/env bash
# Shows what a screen reader sees of the window: runs velmaro on a virtual display with the
# accessibility bus, searching the stand-in site for a keyword, and prints the AT-SPI tree of
# named controls and page links (python3-pyatspi). Uses only temporary folders.
set -euo pipefail
cd "$(dirname "$0")/.."
keyword="${1:-Mira Lane}"
bin="$PWD/build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/inner.sh" <<INNER
#!/usr/bin/env bash
set -e
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp"
export VELMARO_USER_DATA_DIR="$work/user" VELMARO_COMMON_DATA_DIR="$work/common" VELMARO_PROGRAM_DIR="$work/program"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "\$HOME" "\$TMPDIR" "$work/program"
cp -r "$bin/const.dat" "$bin/res" "$bin/lang" "$work/program/"
/usr/libexec/at-spi-bus-launcher --launch-immediately &
"$bin/velmaro-site" --port 0 --exit-with-parent >"$work/site.log" 2>&1 &
for _ in \$(seq 1 600); do grep -q '^listening on' "$work/site.log" && break; sleep 0.1; done
base=\$(sed -n 's#^listening on \(http://127.0.0.1:[0-9]*\)/.*#\1#p' "$work/site.log" | head -1)
{ echo '[setting]'; grep -v '^;' "$bin/const.dat" | sed -n "s#http://127.0.0.1:8765#\$base#p"; echo 'App.Splash=0'; echo 'Update.BeginAuto=0'; } >"$work/program/oem.const.dat"
"$bin/velmaro" "$keyword" >"$work/velmaro.log" 2>&1 &
app=\$!
rc=0
/usr/bin/python3 tests/gui/main/atspi_tree.py || rc=\$?
kill \$app
exit \$rc
INNER
chmod +x "$work/inner.sh"
xvfb-run -a dbus-run-session -- "$work/inner.sh"
