#!/usr/bin/env bash
# Smoke test of the desktop host: runs it in a virtual X display in smoke mode, where it waits for
# the page to boot its kernel, checks page calls and the content policy from inside the page and
# quits. Usage: smoke.sh <host-binary>
set -uo pipefail

host=${1:-}
fail() { echo "host smoke: failed: $*"; exit 1; }
[ -n "$host" ] && [ -x "$host" ] || fail "no host binary given (usage: smoke.sh <host-binary>)"
command -v xvfb-run >/dev/null 2>&1 || fail "xvfb-run is missing (Debian package xvfb)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/host.log"

# A fresh per-user configuration and data area, so no stored locale or page storage leaks in.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

NO_COLOR=1 VEXLORA_SMOKE=1 timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$host" >"$log" 2>&1
rc=$?

expect() { grep -qF -- "$1" "$log" || { tail -n 40 "$log" >&2; fail "$2"; }; }
if [ $rc -ne 0 ]; then
  tail -n 40 "$log" >&2
  why=$(grep -o 'host smoke: failed: .*' "$log" | head -n 1 | sed 's/^host smoke: failed: //')
  [ $rc -eq 124 ] && why="the host did not exit within 120 s"
  fail "${why:-the host exited with code $rc}"
fi
expect " INFO vexlora_desktop: Vexlora Desktop starting..." "no start line in the log"
expect " INFO vexlora_desktop: Vexlora Desktop initialized" "no initialized line in the log"
expect " INFO vexlora_desktop: [web] smoke self-test" "debug_log did not reach the log"
expect "host smoke: passed" "the host did not report its checks as passed"
if grep -q $'\e\[' "$log"; then fail "colour codes in the log although NO_COLOR is set"; fi
echo "host smoke: passed"
