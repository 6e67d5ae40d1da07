#!/usr/bin/env bash
# The desktop host never drops unsaved drawings silently, driven in a virtual X display: with an
# untouched drawing Ctrl+Q quits at once; after a line is typed into the page the window title
# shows the unsaved mark, Ctrl+Q asks and Escape keeps the program running, and closing the
# window asks again and quits on the dialog's Quit button. Usage: quit_with_changes.sh <host-binary>
set -uo pipefail

fail() { echo "host quit test: failed: $*"; exit 1; }

if [ "${1:-}" = "--inside" ]; then
  host=$2 result=$3 log=$4
  verdict() { echo "$1" >"$result"; exit 0; }
  . "$(dirname "$0")/xvfb_host_env.sh"
  display_ready || verdict "$XVFB_LOST"
  pid=
  stop() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; verdict "$1"; }
  find_window() {  # name pattern, seconds: prints the first visible window of the host
    local n=$(($2 * 10)) w
    while [ $n -gt 0 ]; do
      w=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1)
      [ -n "$w" ] && { echo "$w"; return 0; }
      kill -0 "$pid" 2>/dev/null || return 1
      sleep 0.1
      n=$((n - 1))
    done
    return 1
  }
  other_window() {  # the main window id, seconds: a second visible window of the host (a dialog)
    local n=$(($2 * 10)) w
    while [ $n -gt 0 ]; do
      for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$w" != "$1" ] && { echo "$w"; return 0; }
      done
      sleep 0.1
      n=$((n - 1))
    done
    return 1
  }
  ended() {  # seconds: true when the host has ended by then, with its code in $rc
    timeout "$1" tail --pid="$pid" -f /dev/null
    if kill -0 "$pid" 2>/dev/null; then return 1; fi
    wait "$pid"
    rc=$?
    return 0
  }
  focus() {
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
  }
  click_page() {  # a click in the middle of the window puts the keyboard focus into the page
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
    sleep 0.5
  }

  # 1. Nothing changed: Ctrl+Q quits at once.
  "$host" >"$log.clean" 2>&1 &
  pid=$!
  win=$(find_window '^Drawing1 - Morvanta$' 90) || stop "the page did not boot and show Drawing1 in the title"
  focus "$win"
  click_page "$win"
  xdotool key --clearmodifiers ctrl+q
  ended 20 || stop "Ctrl+Q with nothing changed did not quit"
  [ "$rc" -eq 0 ] || verdict "the host ended with code $rc after Ctrl+Q"
  grep -qF "Asking before quitting" "$log.clean" && verdict "the host asked although nothing had changed"

  # 2. A line typed into the page: the title marks it, Ctrl+Q asks, Escape stays.
  "$host" >"$log" 2>&1 &
  pid=$!
  win=$(find_window '^Drawing1 - Morvanta$' 90) || stop "the page did not boot a second time"
  focus "$win"
  click_page "$win"
  # Typed keys reach the page's command line wherever the focus is in the drawing area.
  draw_line() {
    for word in LINE 0,0 100,100; do
      xdotool type --clearmodifiers --delay 60 "$word"
      sleep 0.2
      xdotool key --clearmodifiers Return
      sleep 0.4
    done
    xdotool key --clearmodifiers Escape
  }
  draw_line
  if ! find_window '^Drawing1 [*] - Morvanta$' 10 >/dev/null; then
    click_page "$win"
    draw_line
    find_window '^Drawing1 [*] - Morvanta$' 20 >/dev/null || stop "the window title did not show the unsaved drawing"
  fi
  xdotool key --clearmodifiers ctrl+q
  dialog=$(other_window "$win" 20) || stop "Ctrl+Q with an unsaved drawing quit or asked nothing"
  grep -qF "Asking before quitting with unsaved drawings" "$log" || stop "no log line for the question"
  focus "$dialog"
  xdotool key --clearmodifiers Escape
  ended 3 && verdict "Escape in the question quit the program (code $rc)"

  # 3. Closing the window asks again; the dialog's Quit button quits.
  /usr/bin/python3 - "$win" <<'PY' || stop "cannot ask the window to close"
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33  # ClientMessage: what a window manager sends for the close button
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
  dialog=$(other_window "$win" 20) || stop "closing the window with an unsaved drawing asked nothing"
  kill -0 "$pid" 2>/dev/null || verdict "closing the window quit without asking"
  focus "$dialog"
  xdotool key --clearmodifiers alt+q
  ended 20 || stop "the question's Quit button did not quit"
  [ "$rc" -eq 0 ] || verdict "the host ended with code $rc after Quit"
  verdict ok
fi

. "$(dirname "$0")/xvfb_host_env.sh"
host_test_env quit_with_changes.sh "${1:-}"

run_in_xvfb 300 "$0" --inside "$host" "$result" "$log"
verdict=$(cat "$result" 2>/dev/null || echo "the driver did not finish")
if [ "$verdict" != ok ]; then
  for f in "$log.clean" "$log"; do [ -f "$f" ] && tail -n 30 "$f" >&2; done
  fail "$verdict"
fi
echo "host quit test: passed"
