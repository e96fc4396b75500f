#!/bin/sh
# Runs a test program on a fresh X display with a window manager: Xvfb on a
# display number it finds free itself, openbox on it, then the program on
# the xcb platform. Both end with the run, also when it fails or is killed.
# Usage: underwm.sh PROGRAM [ARGS...]
set -u

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "underwm: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/underwm.XXXXXX") || exit 1
xvfb=""
wm=""
guard=""
stop() {
  for p in $guard $wm $xvfb; do kill "$p" 2>/dev/null; done
  for p in $wm $xvfb; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap 'stop' EXIT
trap 'exit 130' INT TERM HUP

# The server writes its display number to fd 3 once it listens.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
# A run killed outright (a ctest timeout) takes the server and the window
# manager with it.
me=$$
( while kill -0 "$me" 2>/dev/null; do sleep 1; done; kill $xvfb 2>/dev/null; pkill -P $xvfb 2>/dev/null; \
  [ -f "$work/wm.pid" ] && kill "$(cat "$work/wm.pid")" 2>/dev/null ) >/dev/null 2>&1 &
guard=$!

n=0
while [ ! -s "$work/display" ]; do
  n=$((n + 1))
  if [ $n -gt 200 ] || ! kill -0 $xvfb 2>/dev/null; then
    echo "underwm: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
echo $wm >"$work/wm.pid"
# Ready once it has announced itself on the root window.
n=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  n=$((n + 1))
  if [ $n -gt 200 ] || ! kill -0 $wm 2>/dev/null; then
    echo "underwm: openbox did not start" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
  sleep 0.05
done

QT_QPA_PLATFORM=xcb "$@"
rc=$?
stop
trap - EXIT
exit $rc
