# shellcheck shell=bash
# The end-to-end tests' harness: runs the real bridge and the stand-in player as processes of
# their own, against the real objects, and checks what they print and how they end.
#
# Sourced by scenarios.sh. Set by the caller:
#   BRIDGE, PLAYER   the two programs
#   LAUNCHER         optional: a command that runs them (for the Windows build, the Wine runner)
#   START_DELAY      optional: seconds the bridge is given to start, when its lines do not show
#                    (default 0.3; see bring_up_bridge)
#   MAP_FAILED_STATUS  optional: the exit status that -1 arrives as (default 255)
#   KEEP_OUTPUT      optional: a directory to copy every program's output to at the end, for
#                    comparing the bytes of two builds
#
# The bridge writes each cycle's lines as that cycle ends, so its progress can be watched as it
# happens, as the player's can (it flushes each of its lines). Every scenario that compares the
# bridge's whole output ends the bridge through its own exit (the player removes its segment and
# keeps the lock: "MapViewOfFile failed", status -1), so that the output is complete.

set -u

START_DELAY=${START_DELAY:-0.3}
MAP_FAILED_STATUS=${MAP_FAILED_STATUS:-255}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-e2e.XXXXXX")
declare -A pids=()
# Whether the bridge's lines show while it runs; see bring_up_bridge.
bridge_lines_show=0

# A program started in the background of this non-interactive shell inherits SIGINT and SIGQUIT
# ignored, which the bridge and the stand-in keep ignored, as a background job should; env puts
# back the defaults, so that the tests' Ctrl-C (kill -INT) and Ctrl-\ reach them.
launcher=(env --default-signal=INT,QUIT)
[[ -n "${LAUNCHER:-}" ]] && launcher+=("$LAUNCHER")

# fresh_output NAME [SUFFIX...]: makes $work/NAME.out (and NAME.SUFFIX for each SUFFIX; by
# default .err too) empty files of their own before a program starts under NAME, for the
# program to append to. Done here, before the program's job starts, and not by the job's own
# redirection, which truncates only once the job runs: a wait that begins right after the start
# would meet the lines of an earlier process under the same name. An earlier file is moved to
# $work/earlier/ rather than emptied, so that an earlier process still writing writes there.
fresh_output() {
  local name=$1 suffix
  shift
  (($# > 0)) || set -- err
  mkdir -p "$work/earlier"
  for suffix in out "$@"; do
    if [[ -e "$work/$name.$suffix" ]]; then
      earlier=$((${earlier:-0} + 1))
      mv "$work/$name.$suffix" "$work/earlier/$name.$earlier.$suffix"
    fi
    : >"$work/$name.$suffix"
  done
}

# start NAME PROGRAM ARGS...: runs it in the background, output in $work/NAME.out and .err.
# A simple command, so that $! is the program itself (or the launcher, which execs it).
start() {
  local name=$1
  shift
  fresh_output "$name"
  "${launcher[@]}" "$@" >>"$work/$name.out" 2>>"$work/$name.err" </dev/null &
  pids[$name]=$!
}

# player ARGS...: runs one player command to its end and fails the test if it fails.
player() {
  local status=0
  "${launcher[@]}" "$PLAYER" "$@" >>"$work/commands.out" 2>&1 </dev/null || status=$?
  ((status == 0)) || fail "vantrel-player $* ended with status $status"
}

# finish NAME TIMEOUT: waits for NAME to end and sets $status; fails the test on a time-out.
finish() {
  local name=$1 timeout=$2 waited=0
  while kill -0 "${pids[$name]}" 2>/dev/null; do
    if ((waited >= timeout * 10)); then
      fail "$name did not end within $timeout s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  status=0
  wait "${pids[$name]}" || status=$?
  unset "pids[$name]"
}

# await NAME PATTERN TIMEOUT: waits for a line of NAME's output that matches the extended regex.
await() {
  local name=$1 pattern=$2 timeout=$3 waited=0
  until grep -qE -- "$pattern" "$work/$name.out" 2>/dev/null; do
    if ((waited >= timeout * 10)); then
      fail "no line matching /$pattern/ from $name within $timeout s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# bring_up_bridge: starts the bridge and returns once it runs its cycles: as soon as its banner
# shows, or after START_DELAY where its lines are held back.
bring_up_bridge() {
  start bridge "$BRIDGE"
  local waited=0 ticks
  ticks=$(awk -v s="$START_DELAY" 'BEGIN { printf "%d", s * 10 + 0.5 }')
  until grep -qx 'Start vantrel' "$work/bridge.out" 2>/dev/null; do
    ((waited < ticks)) || return 0
    sleep 0.1
    waited=$((waited + 1))
  done
  bridge_lines_show=1
}

# bridge_printed PATTERN: waits for the bridge's line that matches; where its lines do not
# show, for a few of its cycles instead (each takes 110 to 210 ms while a player runs).
bridge_printed() {
  if ((bridge_lines_show)); then
    await bridge "$1" 10
  else
    sleep 0.5
  fi
}

# The bridge's output with what varies from run to run folded away: a run of progress marks
# becomes one "[dots]" line, repeats of a line that a waiting cycle prints become one, and the
# clock readings become "*" once their order has been checked (a message is never received
# before it was sent, nor more than ten seconds later). Anything else stays as it was, so an
# unexpected line shows in the comparison.
normalized() {
  awk '
    function emit(line) { if (!(line == last && line ~ /^(\[dots\]|Recipient not connected|Registering failed)$/)) print line; last = line }
    {
      line = $0
      if (match(line, /^\.+/)) { emit("[dots]"); line = substr(line, RLENGTH + 1); if (line == "") next }
      if (match(line, /^Received: timestamp=-?[0-9]+ \(current=-?[0-9]+\), size=/)) {
        split(line, f, /[=(),]+/)
        sent = f[2] + 0; now = f[4] + 0
        age = (now - sent) % 4294967296; if (age < 0) age += 4294967296
        stamp = age <= 10000 ? "*" : "OUT-OF-ORDER(" sent "," now ")"
        line = "Received: timestamp=" stamp " (current=" stamp "), size=" f[6]
      }
      sub(/^Written: timestamp=-?[0-9]+,/, "Written: timestamp=*,", line)
      emit(line)
    }' "$1"
}

# expect_output FILE EXPECTED: the normalised output of FILE is exactly EXPECTED.
expect_output() {
  local actual
  # A runtime that writes text mode would end each line in "\r\n", which the diff hides.
  ! grep -q $'\r' "$1" || fail "$(basename "$1") has carriage returns"
  actual=$(normalized "$1")
  if [[ "$actual" != "$2" ]]; then
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$actual") | sed 's/^/  /' >&2
    fail "output of $(basename "$1") differs from the expected (< expected, > actual)"
  fi
}

expect_status() {
  [[ "$status" == "$2" ]] || fail "$1 ended with status $status, expected $2"
}

expect_line() {
  grep -qE -- "$2" "$work/$1.out" || fail "no line matching /$2/ from $1"
}

# The lines a received and answered call adds to the bridge's output.
answered() {
  local size=$((3 + 15 + 3 + 9 + 3 + 7 + 3 + ${#1}))
  printf 'Received: timestamp=* (current=*), size=%d\nMessage: %s\nWritten: timestamp=*, size=57\nMessage sent\n' "$size" "$1"
}

# Ends the bridge through its own exit: the player drops its segment, keeping the lock; the
# bridge's next cycle cannot map a view and the run ends with status -1.
end_bridge_by_failed_mapping() {
  player drop-segment
  finish bridge 10
  expect_status bridge "$MAP_FAILED_STATUS"
}

# stop_player NAME: ends a player that lingers, as Ctrl-C would: it removes its objects, prints
# its summary and ends with its usual status. (Under Wine an interrupt arrives as the console's
# Ctrl-C event; a SIGTERM would end the process on the spot, its output lost.)
stop_player() {
  kill -INT "${pids[$1]}" 2>/dev/null
  finish "$1" 10
}

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  for file in "$work"/*.out "$work"/*.err; do
    [[ -s "$file" ]] || continue
    printf -- '--- %s\n' "$(basename "$file")" >&2
    tail -n 40 "$file" | cut -c1-300 >&2
  done
  exit 1
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  # A player that was killed removes its objects on SIGTERM; this is for one that could not.
  [[ -z "${LAUNCHER:-}" ]] && rm -f /dev/shm/MacromediaMutexOmega /dev/shm/MacromediaFMOmega
  [[ -n "${KEEP_OUTPUT:-}" ]] && mkdir -p "$KEEP_OUTPUT" && cp "$work"/*.out "$KEEP_OUTPUT"/
  rm -rf "$work"
}
trap cleanup EXIT
