# Sourced by scripts/test and bench/run: a fresh Wine prefix, booted once,
# then one persistent server with the prefix's services started under it, so
# that no Wine process pays for a cold server. The caller sets WINEPREFIX.
#
# Order matters: a server that a client started ends with its last client,
# and `wineserver -p` refuses to start while another server of the prefix
# still runs. So: boot, wait for that server to end, start the persistent
# one, boot again under it.

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them. A crash ends its
# process instead of waiting in Wine's debugger for a terminal.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

WINE_STARTED=0

# Waits for the prefix's server to end, at most 30 s (-w alone has no bound).
wait_for_wine_server() {
  timeout 30 "$WINESERVER" -w </dev/null >/dev/null 2>&1
}

# boot_wine: a new prefix, booted; no server left running.
boot_wine() {
  "$WINESERVER" -k </dev/null >/dev/null 2>&1  # one left by an aborted run
  wait_for_wine_server
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"  # Wine makes the prefix, not its parents
  "$WINE" wineboot </dev/null >/dev/null 2>&1
  wait_for_wine_server
}

# start_wine [TRACE]: the persistent server, its trace (if any) to TRACE;
# detached, so that no output pipe of ours stays held by it or by the
# services that wineboot then starts under it.
start_wine() {
  local trace=${1:-/dev/null}
  "$WINESERVER" -p </dev/null >/dev/null 2>"$trace" || return 1
  WINE_STARTED=1
  "$WINE" wineboot </dev/null >/dev/null 2>&1
}

stop_wine() {
  ((WINE_STARTED)) || return 0
  "$WINESERVER" -k </dev/null >/dev/null 2>&1
  wait_for_wine_server
  WINE_STARTED=0
}
