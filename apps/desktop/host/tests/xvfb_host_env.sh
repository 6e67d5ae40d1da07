# Shared set-up of the host tests under Xvfb, sourced by them: checks the host binary and the
# tools, and gives the run a fresh per-user area ($work, removed on exit) with $log and $result.
# Usage: host_test_env <script-name> <host-binary>
host_test_env() {
  host=${2:-}
  [ -n "$host" ] && [ -x "$host" ] || fail "no host binary given (usage: $1 <host-binary>)"
  for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null 2>&1 || fail "$tool is missing (Debian packages xvfb and xdotool)"
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  log="$work/host.log"
  result="$work/result"
  # A fresh per-user configuration and data area, so no stored locale or page storage leaks in.
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export XDG_RUNTIME_DIR="$work/runtime" NO_COLOR=1
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# A server started by `xvfb-run -a` can lose the race for its display number with another one
# starting or ending at that moment, and the host then cannot open the display. Such a run says
# nothing about the host, so the driver waits for the display to answer first, and a run whose
# display failed is made again on a fresh server, at most three times.
XVFB_LOST="the virtual X display could not be opened"
display_ready() {
  local n=100
  while [ $n -gt 0 ]; do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}
# Usage: run_in_xvfb <seconds> <arguments of the driver run by bash>
run_in_xvfb() {
  local seconds=$1 attempt
  shift
  for attempt in 1 2 3; do
    rm -f "$result" "$log" "$log".*
    timeout "$seconds" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$@"
    if [ "$(cat "$result" 2>/dev/null)" != "$XVFB_LOST" ] &&
      ! grep -qsF "cannot open the display" "$log" "$log".*; then
      return 0
    fi
    echo "host test: the virtual display failed (attempt $attempt), running again" >&2
    sleep 1
  done
}
