#!/usr/bin/env bash
# The page's print in the desktop window, driven in a virtual X display: a line is typed into the
# page, PLOT shows the preview with the print button focused, and Return prints. The host (started
# for automation with VEXLORA_PRINT_TO_PDF) answers the page's print with WebKit's print operation
# and writes the PDF, which poppler reads as one page holding the plotted sheet alone, with ink.
# Usage: print_plot.sh <host-binary>
set -uo pipefail

fail() { echo "host print test: failed: $*"; exit 1; }

if [ "${1:-}" = "--inside" ]; then
  host=$2 result=$3 log=$4 pdf=$5
  verdict() { echo "$1" >"$result"; exit 0; }
  . "$(dirname "$0")/xvfb_host_env.sh"
  display_ready || verdict "$XVFB_LOST"
  pid=
  stop() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; verdict "$1"; }
  find_window() {  # name pattern, seconds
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
  type_line() {
    xdotool type --clearmodifiers --delay 60 "$1"
    sleep 0.2
    xdotool key --clearmodifiers Return
    sleep 0.5
  }
  VEXLORA_AUTOMATION=1 VEXLORA_PRINT_TO_PDF="$pdf" "$host" >"$log" 2>&1 &
  pid=$!
  win=$(find_window '^Drawing1 - Morvanta$' 90) || stop "the page did not boot and show Drawing1 in the title"
  timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  sleep 0.5
  for word in LINE 0,0 100,50; do type_line "$word"; done
  xdotool key --clearmodifiers Escape
  sleep 0.3
  for word in "PAGESETUP PAPER A3" "PAGESETUP ORIENTATION portrait" PLOT; do type_line "$word"; done
  # The preview's print button has the focus: Return prints.
  xdotool key --clearmodifiers Return
  n=200
  while [ $n -gt 0 ] && ! grep -qF "print finished" "$log"; do
    grep -qF "print failed" "$log" && stop "$(grep -F 'print failed' "$log" | head -n 1)"
    sleep 0.1
    n=$((n - 1))
  done
  grep -qF "print to $pdf" "$log" || stop "the page's print did not reach the host"
  [ -s "$pdf" ] || stop "no PDF was written"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  verdict ok
fi

. "$(dirname "$0")/xvfb_host_env.sh"
host_test_env print_plot.sh "${1:-}"
command -v pdfinfo >/dev/null 2>&1 || fail "pdfinfo is missing (Debian package poppler-utils)"
pdf="$work/plot.pdf"

run_in_xvfb 300 "$0" --inside "$host" "$result" "$log" "$pdf"
verdict=$(cat "$result" 2>/dev/null || echo "the driver did not finish")
if [ "$verdict" != ok ]; then
  [ -f "$log" ] && tail -n 30 "$log" >&2
  fail "$verdict"
fi
# One page: the sheet alone, scaled onto the printer's paper (the print dialog's choice, A4 when
# printing straight to a file), upright as the A3 portrait sheet is, with the line's ink on it and
# none of the interface's texts.
info=$(pdfinfo "$pdf") || fail "poppler cannot read the PDF"
pages=$(echo "$info" | awk '/^Pages:/ {print $2}')
[ "$pages" = 1 ] || fail "the PDF has $pages pages, not 1"
upright=$(echo "$info" | awk '/^Page size:/ {print ($3 < $5) ? "yes" : "no"}')
[ "$upright" = yes ] || fail "the page is not upright: $(echo "$info" | grep '^Page size:')"
pdftotext "$pdf" - | grep -qE '命令|PLOT|文件' && fail "the printed page shows the interface, not the sheet alone"
ink=$(pdftoppm -r 20 -gray "$pdf" | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:  # P5, width, height, maxval, each ended by white space
    while data[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pixels = data[pos + 1:]
# White paper with dark ink: mostly light pixels, and some dark ones where the line runs.
print(sum(1 for b in pixels if b < 128) if sum(1 for b in pixels if b > 200) > len(pixels) // 2 else 0)') || fail "cannot render the PDF"
[ "$ink" -gt 0 ] || fail "the printed page is not the sheet: blank, or not white paper with ink"
echo "host print test: passed"
