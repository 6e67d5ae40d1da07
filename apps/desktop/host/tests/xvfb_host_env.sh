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
