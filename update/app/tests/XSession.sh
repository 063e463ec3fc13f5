# Sourced by the tests that drive the program's real windows: a private X
# server and the test's wait. The caller sets `work` (its scratch folder) and
# calls stop_x_server when it ends, or, driving one program, has start_work
# do both.

# Polls COMMAND every 20 ms until it succeeds; fails naming WHAT after SECONDS.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "failed: no $what within $seconds s" >&2
      return 1
    fi
    sleep 0.02
  done
}

# Starts Xvfb and exports DISPLAY. The server picks a free display itself, so
# that tests running side by side never share one, and needs no xauth.
x_server=
start_x_server() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
  x_server=$!
  wait_for 30 "X server" test -s "$work/display"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
}

# Ends the server, which removes its lock and socket. A server that ended
# before the test is named with its log, since every client after it fails.
stop_x_server() {
  [ -n "$x_server" ] || return 0
  if ! kill -0 "$x_server" 2>/dev/null; then
    echo "the X server ended before the test; its log:" >&2
    cat "$work/xvfb.log" >&2 || true
  fi
  { kill -TERM "$x_server"; wait "$x_server"; } 2>/dev/null || true
}

# The scratch folder `work` of a test that drives one program, whose process
# id the test keeps in `pid` once it starts it: when the test ends, however
# it ends, the program is killed, the X server stopped and the folder removed.
start_work() {
  work=$(mktemp -d)
  pid=
  trap end_work EXIT
}
end_work() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  stop_x_server
  rm -rf "$work"
}
