#!/usr/bin/env bash
# Smoke test of the desktop host in a virtual X display: the page boots its kernel inside the
# web view, page calls and the content policy are checked from inside the page, the menu switches
# to English, a menu accelerator typed with xdotool reaches the page, the page's confirm() shows a
# native dialog answered with Return, a second launch hands over and exits 0, and Ctrl+Q quits
# with exit code 0. The page's file calls run against a fake dwg2dxf put first on PATH; the host's
# own open dialog is answered by typing a drawing's path, and its save dialog by typing a new path
# that the page then writes and ezdxf reads. Usage: smoke.sh <host-binary>
set -uo pipefail

fail() { echo "host smoke: failed: $*"; exit 1; }

if [ "${1:-}" = "--inside" ]; then
  # Runs inside xvfb-run: drives the host and writes the verdict to $3.
  host=$2 result=$3 log=$4
  verdict() { echo "$1" >"$result"; exit 0; }
  . "$(dirname "$0")/xvfb_host_env.sh"
  display_ready || verdict "$XVFB_LOST"
  VEXLORA_SMOKE=keys "$host" >"$log" 2>&1 &
  pid=$!
  wait_for() {  # text, seconds
    local n=$(($2 * 10))
    while [ $n -gt 0 ]; do
      grep -qF -- "$1" "$log" && return 0
      kill -0 "$pid" 2>/dev/null || return 1
      sleep 0.1
      n=$((n - 1))
    done
    return 1
  }
  stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; verdict "$1"; }
  if ! wait_for "host smoke: ready for keys" 90; then
    why=$(grep -o 'host smoke: failed: .*' "$log" | head -n 1 | sed 's/^host smoke: failed: //')
    stop "${why:-the page did not boot its kernel or the self-test did not finish}"
  fi
  win=$(xdotool search --onlyvisible --name ' - Morvanta$' 2>/dev/null | head -n 1)
  [ -n "$win" ] || stop "no visible window titled '<drawing> - Morvanta'"
  timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.5
  # A key the page has no use of its own for, so it reaches the menu.
  xdotool key --clearmodifiers ctrl+shift+n
  wait_for "host smoke: menu accelerator reached the page" 20 ||
    stop "Ctrl+Shift+N did not reach the page as menu-new-window"
  grep -qF "Menu event: new_window" "$log" || stop "no log line for the menu event"
  wait_for "host smoke: confirm dialog open" 10 || stop "the page's confirm() was not asked"
  dialog=
  for n in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --name '^Morvanta$' 2>/dev/null); do
      [ "$w" != "$win" ] && dialog=$w
    done
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || stop "no confirmation dialog appeared"
  timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  sleep 0.3
  xdotool key --clearmodifiers Return
  wait_for "host smoke: confirm answered true" 10 || stop "the confirmation dialog did not answer Ok"
  # A file dialog of the host: the window of the host's process that is not the main one.
  answer_file_dialog() {  # path to type
    local dialog= n w
    for n in $(seq 1 50); do
      for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$w" != "$win" ] && dialog=$w
      done
      [ -n "$dialog" ] && break
      sleep 0.1
    done
    [ -n "$dialog" ] || return 1
    timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
    sleep 0.5
    xdotool key --clearmodifiers ctrl+l
    sleep 0.3
    xdotool type --clearmodifiers --delay 5 "$1"
    sleep 0.3
    xdotool key --clearmodifiers Return
  }
  wait_for "host smoke: open dialog asked" 10 || stop "the page did not call native_open_dxf"
  answer_file_dialog "$SMOKE_DRAWING" || stop "the host showed no open dialog"
  wait_for "host smoke: opened " 20 || stop "the open road did not reach the page"
  opened="{\"n\":\"$SMOKE_DRAWING\",\"e\":null,\"bytes\":$(stat -c %s "$SMOKE_DRAWING")}"
  grep -qF "host smoke: opened $opened" "$log" ||
    stop "the open road handed over $(grep -o 'host smoke: opened .*' "$log") instead of $opened"
  wait_for "host smoke: save dialog asked" 10 || stop "the page did not call save_file_dialog"
  answer_file_dialog "$SMOKE_SAVED" || stop "the host showed no save dialog"
  wait_for "host smoke: saved $SMOKE_SAVED" 20 ||
    stop "the save road did not write the chosen path: $(grep -o 'host smoke: \(saved\|cancelled\|rejected\).*' "$log")"
  timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  timeout 30 "$host" >"${log}.second" 2>&1
  rc2=$?
  [ $rc2 -eq 0 ] || stop "a second launch ended with code $rc2 instead of handing over"
  wait_for "host smoke: a second launch was handed over" 10 || stop "the first instance did not take the second launch"
  xdotool key --clearmodifiers ctrl+q
  timeout 20 tail --pid="$pid" -f /dev/null
  wait "$pid"
  rc=$?
  [ $rc -eq 0 ] || verdict "the host ended with code $rc after Ctrl+Q"
  grep -qF "Menu event: quit" "$log" || verdict "the host did not quit through its menu"
  verdict ok
fi

. "$(dirname "$0")/xvfb_host_env.sh"
host_test_env smoke.sh "${1:-}"

# A stand-in DWG converter: checks that it was given "-o", an output file and an absolute input,
# and writes a small DXF there.
mkdir -p "$work/bin"
cat >"$work/bin/dwg2dxf" <<'EOF'
#!/bin/sh
[ "$1" = "-o" ] && [ $# -eq 3 ] || exit 9
case "$3" in /*.DWG) ;; *) exit 9 ;; esac
printf '  0\nSECTION\n  0\nENDSEC\n  0\nEOF\n' >"$2"
EOF
chmod 755 "$work/bin/dwg2dxf"
export PATH="$work/bin:$PATH"

# The drawing the open dialog is given (a real one, from the repository's test drawings) and
# where the save dialog is told to write.
mkdir -p "$work/drawings"
export SMOKE_DRAWING="$work/drawings/plan.dxf" SMOKE_SAVED="$work/drawings/plan-copy.dxf"
fixture="$(cd "$(dirname "$0")/../../../.." && pwd)/tests/fixtures/dxf/r2010_floor_plan.dxf"
[ -f "$fixture" ] || fail "no test drawing at $fixture"
cp "$fixture" "$SMOKE_DRAWING"

run_in_xvfb 240 "$0" --inside "$host" "$result" "$log"
verdict=$(cat "$result" 2>/dev/null || echo "the driver did not finish")
if [ "$verdict" != ok ]; then
  tail -n 40 "$log" >&2 2>/dev/null
  fail "$verdict"
fi
expect() { grep -qF -- "$1" "$log" || { tail -n 40 "$log" >&2; fail "$2"; }; }
expect " INFO vexlora_desktop: Vexlora Desktop starting..." "no start line in the log"
expect " INFO vexlora_desktop: Vexlora Desktop initialized" "no initialized line in the log"
expect " INFO vexlora_desktop: [web] smoke self-test" "debug_log did not reach the log"
expect "host smoke: menu rebuilt in English" "the menu did not switch to English"
expect " INFO vexlora_desktop: DWG converted, 31 bytes" "the DWG road did not log its conversion"
cmp -s "$SMOKE_DRAWING" "$SMOKE_SAVED" || fail "the saved drawing differs from the opened one"
/usr/bin/python3 -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); a = d.audit(); sys.exit(1 if a.has_errors else 0)' \
  "$SMOKE_SAVED" || fail "ezdxf cannot read the saved drawing"
if ls "$XDG_RUNTIME_DIR" | grep -q '^vexlora-\(upload\|open\|dwg\)-'; then
  fail "temporary files were left behind: $(ls "$XDG_RUNTIME_DIR")"
fi
if grep -q $'\e\[' "$log"; then fail "colour codes in the log although NO_COLOR is set"; fi
echo "host smoke: passed"
