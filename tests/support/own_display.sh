#!/bin/sh
# Runs a command under a virtual X server of its own, which nothing else
# draws on: for test programs that compare a grab of the screen with what
# they drew, which another test's window on a shared display would cover.
#
#   own_display.sh COMMAND [ARGUMENTS...]
#
# The server chooses a free display number itself and tells it (-displayfd),
# so that programs started at the same time never race for one. The command
# runs with DISPLAY set to it; the server is stopped however the command
# ends, and the command's exit status (or the signal that ended it) is this
# script's.
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
START_WAIT=60  # seconds a loaded machine may take to start the server

place=$(mktemp -d "${TMPDIR:-/tmp}/own_display.XXXXXX") || exit 1
server=""
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
  fi
  rm -rf "$place"
}
trap 'stop; exit 129' HUP
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# The server writes its display number and a newline to file descriptor 3
# once it takes connections.
: >"$place/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
  3>"$place/display" >"$place/server.log" 2>&1 </dev/null &
server=$!

tries=$((START_WAIT * 10))
display=""
while [ -z "$display" ]; do
  if [ "$(wc -l <"$place/display")" -ge 1 ]; then
    display=$(head -n 1 "$place/display")
    case "$display" in
      '' | *[!0-9]*)
        echo "$0: the virtual X server told no display number but \"$display\"" >&2
        stop
        exit 1
        ;;
    esac
  elif ! kill -0 "$server" 2>/dev/null; then
    echo "$0: the virtual X server did not start:" >&2
    cat "$place/server.log" >&2
    wait "$server" 2>/dev/null
    server=""
    stop
    exit 1
  elif [ "$tries" -le 0 ]; then
    echo "$0: the virtual X server gave no display within $START_WAIT s:" >&2
    cat "$place/server.log" >&2
    stop
    exit 1
  else
    tries=$((tries - 1))
    sleep 0.1
  fi
done

DISPLAY=":$display" "$@"
status=$?
stop
trap - HUP INT TERM
# A command ended by a signal ends this script by the same signal, so that
# the caller sees a crash as a crash.
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
  signal=$((status - 128))
  kill -"$signal" $$ 2>/dev/null
fi
exit "$status"
