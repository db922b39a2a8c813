#!/usr/bin/env bash
# vantrel-connect end to end: the real command against the stand-in player's movie, which
# speaks names of its own here (app:movie calls app:native with ask, and defines tell), with a
# handler (tests/connect/echo_handler) or with lines on its standard streams. The same
# scenarios run for the Linux build and, under Wine, for the Windows build where they can.
#
#   connect_scenarios.sh NAME
#
# Set by the caller, beside what ../end_to_end/harness.sh needs (PLAYER, LAUNCHER, ...):
#   CONNECT            the command
#   HANDLER            echo_handler, built for the same platform
#   INTERRUPT_STATUS   optional: the status a Ctrl-C ends with (default 130)
#   ABORT_STATUS       optional: the status of a handler ended by abort() (default 134)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/../end_to_end/harness.sh"
# shellcheck source=../end_to_end/output_scenarios.sh
source "$here/../end_to_end/output_scenarios.sh"  # start_stalled, read_stalled, longest_lock_wait

# Texts here are bytes, some of them not UTF-8.
export LC_ALL=C
INTERRUPT_STATUS=${INTERRUPT_STATUS:-130}
ABORT_STATUS=${ABORT_STATUS:-134}
readonly Movie=(movie --name app:movie --call app:native --method ask --reply-method tell)

# start_fed NAME PROGRAM ARGS...: runs it with standard input on a FIFO that the shell holds
# open on descriptor 6, so that feed NAME LINE... writes lines to it and end_input closes it.
start_fed() {
  local name=$1
  shift
  mkfifo "$work/$name.in"
  fresh_output "$name"
  "${launcher[@]}" "$@" <"$work/$name.in" >>"$work/$name.out" 2>>"$work/$name.err" 6>&- &
  pids[$name]=$!
  exec 6>"$work/$name.in"
}
feed() {
  shift
  printf '%s\n' "$@" >&6
}
end_input() { exec 6>&-; }
# start_beside_fed NAME PROGRAM ARGS...: as start, without the fed input's descriptor, which
# would otherwise keep that input from ending while this program runs.
start_beside_fed() {
  local name=$1
  shift
  fresh_output "$name"
  "${launcher[@]}" "$@" >>"$work/$name.out" 2>>"$work/$name.err" </dev/null 6>&- &
  pids[$name]=$!
}

# start_stalled_fed NAME PROGRAM ARGS...: as start_stalled (its output on a one-page pipe that
# nobody reads; read_stalled reads it), with its input held open as start_fed holds it.
start_stalled_fed() {
  local name=$1
  shift
  mkfifo "$work/$name.pipe" "$work/$name.in"
  exec 8<>"$work/$name.pipe"
  python3 -c 'import fcntl; fcntl.fcntl(8, fcntl.F_SETPIPE_SZ, 4096)' ||
    fail "cannot make the pipe 4096 bytes"
  fresh_output "$name"
  "${launcher[@]}" "$@" >"$work/$name.pipe" 2>>"$work/$name.err" <"$work/$name.in" 6>&- 7<&- 8<&- &
  pids[$name]=$!
  exec 6>"$work/$name.in" 7<"$work/$name.pipe" 8<&-
}

# ended_within NAME SECONDS: waits for NAME to end, failing when it takes longer.
ended_within() {
  finish "$1" "$2"
}

# The events are exact lines: the fields in their fixed order.
expect_event() {
  grep -qxE -- "$2" <(tr -d '\r' <"$work/$1.out") ||
    fail "no event matching /$2/ from $1"
}

# The movie calls the command, the handler answers each call with the call's own text: every
# call is answered, the handler sees each call and each outcome, and a Ctrl-C ends both.
calls_both_ways() {
  start movie "$PLAYER" "${Movie[@]}" --count 3 --text one --text "two words" --text three \
    --linger 60000
  await movie '^listening: app:movie' 10
  start connect "$CONNECT" app:native --method ask -- "$HANDLER" answer app:movie tell
  await movie '^reply 3/3 \(tell\): three' 30
  expect_line movie '^reply 1/3 \(tell\): one '
  expect_line movie '^reply 2/3 \(tell\): two words '
  # The handler wrote what it read on its standard error, which is the command's. The last
  # answer's outcome comes to it after the movie has taken that answer, so it is waited for.
  local seen waited=0
  until grep -qE '^handler read: \{"event":"taken","id":"answer-3","line":3\}' \
    <(tr -d '\r' <"$work/connect.err"); do
    ((waited < 100)) || break
    sleep 0.1
    waited=$((waited + 1))
  done
  seen=$(tr -d '\r' <"$work/connect.err")
  for pattern in '"event":"listening","name":"app:native","offset":[0-9]+,"player":1' \
    '"event":"call","to":"app:native","domain":"localhost","method":"ask","text":"two words","timestamp":[0-9]+,"player":1' \
    '"event":"sent","id":"answer-3","line":3,"timestamp":[0-9]+' \
    '"event":"taken","id":"answer-3","line":3'; do
    grep -qE "^handler read: \{$pattern\}$" <<<"$seen" || fail "the handler never read /$pattern/"
  done
  kill -INT "${pids[connect]}"
  ended_within connect 5
  expect_status connect "$INTERRUPT_STATUS"
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered'
}

# Lines on standard input: good calls among bad ones, a text that is not UTF-8 both ways, values
# of 255 and 256 bytes. Each bad line is named by its number, nothing else is dropped, ids come
# back as they were given, and the end of input ends the command with 0 once every call is done.
json_lines() {
  local long255 long256 deep Reply='late reply (tell): '
  long255=$(printf '%0255d' 0 | tr 0 x)
  long256=${long255}y
  # An id nested 16000 deep: 32 KB, within the line limit, deep enough to overflow a stack.
  deep=$(printf '%16000s' '' | tr ' ' '[')$(printf '%16000s' '' | tr ' ' ']')
  # A Windows program's arguments pass through its code page, which has no room for bytes that
  # are not text: under Wine the movie's second text is plain, and the bytes go one way only.
  local bytes=$'\xff\xfe bytes' bytes_field='"text_hex":"fffe206279746573"'
  if [[ -n "${LAUNCHER:-}" ]]; then
    bytes='plain bytes'
    bytes_field='"text":"plain bytes"'
  fi
  start_fed connect "$CONNECT" app:native --method ask
  await connect '"event":"no-player"' 10
  # The command is listed within a cycle or two of the player's start, long before the movie's
  # first call is given up.
  start_beside_fed movie "$PLAYER" "${Movie[@]}" --count 2 --text plain --text "$bytes" \
    --reply-timeout 2000 --linger 60000
  await connect '"event":"listening"' 10
  # The movie's two calls first, left unanswered: each call to the movie is then a late reply.
  await connect "$bytes_field" 20
  await movie '^unanswered 2/2' 20
  feed connect '{"to":"app:movie","method":"tell","text":"first","id":1}' \
    'not json' \
    '{"to":"app:movie","method":"tell","text_hex":"fffe00ff","id":{"k":[2,null]}}' \
    "{\"to\":\"app:movie\",\"method\":\"tell\",\"text\":\"$long255\",\"id\":3}" \
    "{\"to\":\"app:movie\",\"method\":\"tell\",\"text\":\"$long256\",\"id\":4}" \
    '{"to":"app:movie","text":"no method"}' \
    "{\"to\":\"app:movie\",\"method\":\"tell\",\"text\":\"deep\",\"id\":$deep}" \
    '{"to":"app:movie","method":"tell","text":"big","id":123456789012345678901234567890}' \
    '{"to":"app:movie","method":"tell","text":"last"}'
  await movie '^late reply \(tell\): last' 20
  end_input
  ended_within connect 10
  expect_status connect 0
  expect_event connect '\{"event":"sent","id":1,"line":1,"timestamp":[0-9]+\}'
  expect_event connect '\{"event":"error","line":2,"reason":"not JSON"\}'
  expect_event connect '\{"event":"sent","id":\{"k":\[2,null\]\},"line":3,"timestamp":[0-9]+\}'
  expect_event connect '\{"event":"sent","id":3,"line":4,"timestamp":[0-9]+\}'
  expect_event connect '\{"event":"unsent","id":4,"line":5,"reason":"too-long","field":"text"\}'
  expect_event connect '\{"event":"error","line":6,"reason":"no \\"method\\" field"\}'
  expect_event connect '\{"event":"error","line":7,"reason":"nested deeper than 64 levels"\}'
  expect_event connect '\{"event":"sent","id":123456789012345678901234567890,"line":8,"timestamp":[0-9]+\}'
  expect_event connect '\{"event":"sent","line":9,"timestamp":[0-9]+\}'
  expect_event connect '\{"event":"call","to":"app:native","domain":"localhost","method":"ask","text":"plain","timestamp":[0-9]+,"player":1\}'
  expect_event connect "\\{\"event\":\"call\",\"to\":\"app:native\",\"domain\":\"localhost\",\"method\":\"ask\",$bytes_field,\"timestamp\":[0-9]+,\"player\":1\\}"
  (($(grep -c '"event":"error"' "$work/connect.out") == 3)) || fail "not exactly three errors"
  ! grep -qaxF "${Reply}deep" <(tr -d '\r' <"$work/movie.out") || fail "the deep line was sent"
  # The movie got the bytes as they were given, the 255 bytes whole.
  grep -qaxF "${Reply}first" <(tr -d '\r' <"$work/movie.out") || fail "no first call"
  # The zero byte and what follows it: counted (fffe00ff and the line end, five bytes), as a
  # pattern cannot hold a zero byte.
  grep -qaF "$Reply"$'\xff\xfe' "$work/movie.out" || fail "the hex text changed"
  (($(grep -a "$Reply"$'\xff\xfe' "$work/movie.out" | tr -d '\r' | head -1 | wc -c) ==
    ${#Reply} + 5)) || fail "the bytes after the zero byte were lost"
  grep -qaxF "$Reply$long255" <(tr -d '\r' <"$work/movie.out") ||
    fail "the 255-byte text did not arrive whole"
  ! grep -qa 'y$' "$work/movie.out" || fail "the 256-byte text was sent"
  stop_player movie
}

# Nobody reads the command's output: the pipe and the backlog fill, the command stops taking
# calls (the movie's next one waits in the slot), the player keeps getting its lock at once, and
# a Ctrl-C still ends the command promptly.
stalled_reader() {
  local texts=() i calls=40
  for ((i = 1; i <= calls; i++)); do texts+=(--text "$(long_text "$i")"); done
  start movie "$PLAYER" "${Movie[@]}" --count "$calls" --interval 0 --reply-timeout 20 \
    "${texts[@]}" --linger 60000
  await movie '^listening: app:movie' 10
  start_stalled_fed connect "$CONNECT" app:native --backlog 4
  sleep 4
  kill -0 "${pids[connect]}" 2>/dev/null || fail "the command ended while its output stalled"
  local written
  written=$(grep -c '^call ' "$work/movie.out")
  ((written < calls)) || fail "every call was taken although nobody read the events"
  printf 'figure: %d of %d calls taken before the output stalled the command\n' "$written" "$calls"
  local began=$SECONDS
  kill -INT "${pids[connect]}"
  ended_within connect 5
  expect_status connect "$INTERRUPT_STATUS"
  ((SECONDS - began <= 3)) || fail "the stop took $((SECONDS - began)) s while the output stalled"
  exec 6>&- 7<&-
  stop_player movie
  local waited
  waited=$(longest_lock_wait movie)
  [[ -n "$waited" ]] || fail "the movie's summary has no longest lock wait"
  printf 'figure: the player waited at most %s ms for its lock\n' "$waited"
  # Only a wait of seconds is a fault (a write inside the locked region); bench/measure holds
  # the figure itself to its target.
  awk -v w="$waited" 'BEGIN { exit !(w < 2000) }' ||
    fail "the player waited $waited ms for its lock while the command's output stalled"
}

# Two endpoints on names of their own and the bridge on its own, all at once on the one slot:
# the movie calls each in turn, and each takes only the calls to its name.
shared_slot() {
  start one "$CONNECT" app:one -- "$HANDLER" answer localhost:fromExe exeSays
  start two "$CONNECT" app:two -- "$HANDLER" answer localhost:fromExe exeSays
  start bridge "$BRIDGE"
  start movie "$PLAYER" movie --call app:one --call app:two --call localhost:toExe --count 6 \
    --text t1 --text t2 --text t3 --text t4 --text t5 --text t6 --linger 60000
  await movie '^reply 6/6:' 30
  local i answer
  for i in 1 2 3 4 5 6; do
    answer=t$i
    ((i % 3 == 0)) && answer='Ok from exe!'
    expect_line movie "^reply $i/6: $answer "
  done
  for i in 1 4; do grep -q "\"text\":\"t$i\"" "$work/one.err" || fail "app:one did not get t$i"; done
  for i in 2 5; do grep -q "\"text\":\"t$i\"" "$work/two.err" || fail "app:two did not get t$i"; done
  (($(grep -c '"event":"call"' "$work/one.err") == 2)) || fail "app:one took calls not its own"
  (($(grep -c '"event":"call"' "$work/two.err") == 2)) || fail "app:two took calls not its own"
  stop_player movie
  expect_line movie '^summary: 6 calls, 6 sent, 6 answered, 0 unanswered'
  for i in one two bridge; do
    kill -INT "${pids[$i]}"
    finish "$i" 5
  done
}

# A handler that ends: the command ends with its status, at once.
handler_dies() {
  start movie "$PLAYER" "${Movie[@]}" --count 1 --linger 60000
  await movie '^listening: app:movie' 10
  start crashed "$CONNECT" app:native -- "$HANDLER" crash
  ended_within crashed 10
  expect_status crashed "$ABORT_STATUS"
  start exited "$CONNECT" app:native -- "$HANDLER" exit 7
  ended_within exited 10
  expect_status exited 7
  start missing "$CONNECT" app:native -- no-such-handler-anywhere
  ended_within missing 10
  expect_status missing 127
  grep -q 'cannot start no-such-handler-anywhere' "$work/missing.err" || fail "no reason given"
  stop_player movie
}

# A stop in each state: no player, listening, a send waiting for a recipient that never
# listens, the lock held by someone else, a handler that will not end. Each ends promptly with
# the interrupt's status, a waiting send reported stopped.
stops() {
  start_fed idle "$CONNECT" app:native
  await idle '"event":"no-player"' 10
  kill -INT "${pids[idle]}"
  ended_within idle 3
  expect_status idle "$INTERRUPT_STATUS"
  exec 6>&-

  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start_fed listening "$CONNECT" app:native
  await listening '"event":"listening"' 10
  feed listening '{"to":"app:nobody","method":"m","text":"t","id":"waiting"}'
  sleep 0.5
  kill -INT "${pids[listening]}"
  ended_within listening 3
  expect_status listening "$INTERRUPT_STATUS"
  expect_event listening '\{"event":"unsent","id":"waiting","line":1,"reason":"stopped"\}'
  exec 6>&-

  start_fed locked "$CONNECT" app:native
  await locked '"event":"listening"' 10
  start holder "$PLAYER" hold-lock 4000
  sleep 1
  local began=$SECONDS
  kill -INT "${pids[locked]}"
  ended_within locked 3
  expect_status locked "$INTERRUPT_STATUS"
  ((SECONDS - began <= 2)) || fail "the stop waited for the lock"
  exec 6>&-
  finish holder 10

  start stubborn "$CONNECT" app:native -- "$HANDLER" sleep
  sleep 1
  began=$SECONDS
  kill -INT "${pids[stubborn]}"
  ended_within stubborn 6
  expect_status stubborn "$INTERRUPT_STATUS"
  ((SECONDS - began <= 4)) || fail "the handler was not ended within its grace time"
  stop_player serve
}

# stop_timed NAME SIGNAL LIMIT: stops NAME with the signal, expects the interrupt's status (or
# the signal's) within LIMIT seconds, and prints how long the stop took. The limit tells a stop
# that never comes from a slow machine; the figure is what the stop took here.
stop_timed() {
  local name=$1 signal=$2 limit=$3 began ended
  began=$(date +%s%N)
  kill -"$signal" "${pids[$name]}"
  # Looked at every 10 ms, for the figure; finish then takes the status.
  while kill -0 "${pids[$name]}" 2>/dev/null; do
    (($(date +%s%N) - began < limit * 1000000000)) || break
    sleep 0.01
  done
  ended=$(date +%s%N)
  ended_within "$name" 1
  printf 'figure: stop %s took %d ms\n' "$name" $(((ended - began) / 1000000))
}

# A stop in every state, timed: no player; listening with a send waiting for a recipient that
# never listens; the lock held by someone else; a stalled reader (its pipe and the backlog
# full, the endpoint waiting to hand out an event); a handler that reads nothing (it ends at the
# stop's SIGTERM or Ctrl-Break, not after its grace); one that takes nothing but ends at its
# input's end. Each ends with the interrupt's status, the waiting send reported stopped.
stop_times() {
  start_fed idle "$CONNECT" app:native
  await idle '"event":"no-player"' 10
  stop_timed idle INT 5
  expect_status idle "$INTERRUPT_STATUS"
  exec 6>&-

  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start_fed waiting "$CONNECT" app:native
  await waiting '"event":"listening"' 10
  feed waiting '{"to":"app:nobody","method":"m","text":"t","id":"waiting"}'
  sleep 0.5
  stop_timed waiting INT 5
  expect_status waiting "$INTERRUPT_STATUS"
  expect_event waiting '\{"event":"unsent","id":"waiting","line":1,"reason":"stopped"\}'
  exec 6>&-

  start_fed locked "$CONNECT" app:native
  await locked '"event":"listening"' 10
  start holder "$PLAYER" hold-lock 6000
  await holder '^hold-lock: holding' 10
  sleep 0.3
  stop_timed locked INT 5
  expect_status locked "$INTERRUPT_STATUS"
  exec 6>&-
  finish holder 10
  stop_player serve

  local texts=() i calls=40
  for ((i = 1; i <= calls; i++)); do texts+=(--text "$(long_text "$i")"); done
  start movie "$PLAYER" "${Movie[@]}" --count "$calls" --interval 0 --reply-timeout 20 \
    "${texts[@]}" --linger 60000
  await movie '^listening: app:movie' 10
  start_stalled_fed stalled "$CONNECT" app:native --backlog 4
  sleep 3
  stop_timed stalled INT 5
  expect_status stalled "$INTERRUPT_STATUS"
  exec 6>&- 7<&-

  start deaf "$CONNECT" app:native -- "$HANDLER" stall
  sleep 3
  stop_timed deaf INT 5
  expect_status deaf "$INTERRUPT_STATUS"
  stop_player movie
}

# The run's end (the player's lock standing without its segment) ends the command with 1 and
# says so on standard error, though its input stays open; in handler mode the handler is asked
# to end and the command ends with 1 as well.
run_ends() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start_fed fed "$CONNECT" app:native
  await fed '"event":"listening"' 10
  start handled "$CONNECT" app:other -- "$HANDLER" stall
  sleep 1
  player drop-segment
  ended_within fed 10
  expect_status fed 1
  grep -q 'vantrel-connect: the run failed: MapViewOfFile failed' "$work/fed.err" ||
    fail "the failed run was not said: $(cat "$work/fed.err")"
  expect_event fed '\{"event":"notice","detail":"MapViewOfFile failed.*"\}'
  exec 6>&-
  ended_within handled 10
  expect_status handled 1
  grep -q 'the run failed' "$work/handled.err" || fail "the handler's run's end was not said"
  stop_player serve
}

# Linux: the end of standard output's reader ends the command with 141, as the bridge, also
# with SIGPIPE ignored; standard output on /dev/full ends it with 1 and a line on standard
# error that says why (file_size_limit has the file-size limit).
output_statuses() {
  local lines ignore
  lines=$(printf 'not json %0200d\n' $(seq 1 2000))
  for ignore in default ignored; do
    (
      [[ $ignore == ignored ]] && trap '' PIPE
      printf '%s\n' "$lines" | "${launcher[@]}" "$CONNECT" app:native 2>"$work/gone-$ignore.err"
      echo $? >"$work/gone-$ignore.status"
    ) | head -c 100 >/dev/null
    [[ $(cat "$work/gone-$ignore.status") == 141 ]] ||
      fail "with SIGPIPE $ignore, a gone reader ended it with $(cat "$work/gone-$ignore.status")"
  done
  local status=0
  printf '%s\n' "$lines" | "${launcher[@]}" "$CONNECT" app:native >/dev/full 2>"$work/full.err" ||
    status=$?
  ((status == 1)) || fail "on /dev/full it ended with $status"
  grep -q 'vantrel-connect: cannot write the events: No space left on device' \
    "$work/full.err" || fail "on /dev/full it said: $(cat "$work/full.err")"
}

# Linux: no thread of the command wakes while nothing happens. With no player, the command's
# threads other than the one that cycles wake not at all, and the whole command wakes as
# often as the bridge beside it does (each backs off between its tries at the player's lock).
idle_wakeups() {
  start_fed connect "$CONNECT" app:native
  start bridge "$BRIDGE"
  await connect '"event":"no-player"' 10
  sleep 1
  local pid=${pids[connect]} before after bridge_before bridge_after seconds=4
  wakeups() {
    local task total=0
    for task in /proc/"$1"/task/*; do
      [[ $2 == others && ${task##*/} == "$1" ]] && continue
      total=$((total + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
    done
    echo "$total"
  }
  before=$(wakeups "$pid" all)
  local others_before
  others_before=$(wakeups "$pid" others)
  bridge_before=$(wakeups "${pids[bridge]}" all)
  sleep "$seconds"
  after=$(wakeups "$pid" all)
  local others_after
  others_after=$(wakeups "$pid" others)
  bridge_after=$(wakeups "${pids[bridge]}" all)
  local own=$(((after - before) / seconds)) bridge=$(((bridge_after - bridge_before) / seconds))
  printf 'figure: wakeups per second with no player: connect %d (its other threads %d in %d s), bridge %d\n' \
    "$own" $((others_after - others_before)) "$seconds" "$bridge"
  ((others_after - others_before <= 4)) ||
    fail "the command's other threads woke $((others_after - others_before)) times in $seconds s"
  ((own <= bridge * 3 / 2 + 2)) || fail "the command woke $own times a second, the bridge $bridge"
  kill -INT "${pids[connect]}" "${pids[bridge]}"
  finish connect 5
  finish bridge 5
  exec 6>&-
}

# Linux: SIGTERM and SIGHUP are stop requests too, with their statuses.
stop_signals() {
  local signal status
  for signal in TERM:143 HUP:129; do
    status=${signal#*:}
    signal=${signal%:*}
    start_fed "by-$signal" "$CONNECT" app:native
    await "by-$signal" '"event":"no-player"' 10
    kill -"$signal" "${pids[by-$signal]}"
    ended_within "by-$signal" 3
    expect_status "by-$signal" "$status"
    exec 6>&-
  done
}

# A player killed and replaced by the next: the command sees it go and lists its name anew.
player_replaced() { replace_player; }

# A player killed while another participant holds its lock, and the next one started before the
# release. On Windows the new player opens the old lock, alive through the holder's and the
# command's handles, and makes a new segment under it (the stand-in does with --open-living-lock
# what a real player always does): only the vanished entry tells the command that the registry
# is new, and it lists its name again. On Linux the new lock is another object.
player_reopens_lock() { replace_player held; }

# replace_player [held]: kills the player the command listens with, with the lock held by
# another participant meanwhile if asked, and starts the next one, whose call must reach the
# command once it has listed its name again.
replace_player() {
  local held=${1:-}
  start first "$PLAYER" serve
  await first '^ready:' 10
  start_fed connect "$CONNECT" app:native
  await connect '"event":"listening"' 10
  if [[ -n $held ]]; then
    start_beside_fed holder "$PLAYER" hold-lock 3000
    await holder 'holding' 10
    sleep 0.2  # the command waits for the lock by now
  fi
  kill -KILL "${pids[first]}"
  finish first 10
  start_beside_fed movie "$PLAYER" "${Movie[@]}" ${held:+--open-living-lock} --count 1 \
    --text again --reply-timeout 30000 --linger 60000
  if [[ -n $held ]]; then
    if [[ -n "${LAUNCHER:-}" ]]; then
      await movie '^ready:' 10
      ! grep -q released "$work/holder.out" || fail "the holder let go before the new player was ready"
    fi
    finish holder 10
    expect_status holder 0
  fi
  await movie '^call 1/1 to app:native: again' 20
  await connect '"text":"again"' 10
  (($(grep -c '"event":"listening"' "$work/connect.out") == 2)) ||
    fail "the name was not listed again with the new player"
  kill -INT "${pids[connect]}"
  ended_within connect 3
  exec 6>&-
  stop_player movie
}

# A second endpoint on a name that a running one holds is refused, and the first goes on.
second_endpoint() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start_fed first "$CONNECT" app:native
  await first '"event":"listening"' 10
  start second "$CONNECT" app:native
  ended_within second 10
  expect_status second 1
  grep -q 'app:native is held by a running endpoint' "$work/second.err" ||
    fail "the second endpoint did not say why"
  kill -0 "${pids[first]}" 2>/dev/null || fail "the first endpoint ended"
  # Another name is free.
  start other "$CONNECT" app:other </dev/null
  ended_within other 10
  expect_status other 0
  kill -INT "${pids[first]}"
  ended_within first 3
  exec 6>&-
  stop_player serve
}

# Linux: started with its standard streams closed, the command opens them on /dev/null before
# anything else, so that no object of the player's takes their numbers and no event is written
# into the lock or the segment; the player's channel is whole after it. And --version says the
# project's version, as the player's does.
streams_closed() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  "$CONNECT" app:native <&- >&- 2>"$work/closed.err" || fail "it ended with status $?"
  "$PLAYER" show >"$work/show.out" 2>&1 || fail "show failed after the command: $(cat "$work/show.out")"
  # Its input ends at once, so whether its first cycle listed the name before it saw the end is
  # the scheduler's choice (on a busy machine it may not): the name listed whole, or a registry
  # and a slot as the player made them, empty. Anything else was written into the segment.
  if grep -q '"app:native"' "$work/show.out"; then
    printf 'figures: the command listed its name before its input ended\n'
  else
    grep -qx 'registry: 0 entries from A010h; ends at A010h with an empty entry' "$work/show.out" &&
      grep -qx 'slot: empty (timestamp 0, size 0)' "$work/show.out" ||
      fail "the name is not listed whole"
    printf 'figures: the command saw its input end before it listed its name\n'
  fi
  stop_player serve
  local version
  version=$("$PLAYER" --version)
  [[ $("$CONNECT" --version) == "vantrel-connect ${version#vantrel-player }" ]] ||
    fail "--version says $("$CONNECT" --version)"
}

# one_outcome_each FILE: every sent call in the event lines of FILE (or in the lines a handler
# read from them) is followed by exactly one taken or unsent for its id, and nothing else is.
one_outcome_each() {
  python3 - "$1" <<'CHECK' || fail "a sent call without exactly one outcome in $(basename "$1")"
import json, re, sys
sent, ends = [], {}
for raw in open(sys.argv[1], encoding="utf-8", errors="replace"):
    found = re.search(r"\{.*\}", raw)
    if not found:
        continue
    event = json.loads(found.group(0))
    key = json.dumps(event.get("id")) + "@" + str(event.get("line"))
    if event.get("event") == "sent":
        sent.append(key)
    elif event.get("event") == "taken" or (event.get("event") == "unsent" and key in sent):
        ends[key] = ends.get(key, 0) + 1
bad = [key for key in sent if ends.get(key, 0) != 1] + [k for k in ends if k not in sent]
print("outcomes: %d sent, %d ended once, %d not" % (len(sent), len(sent) - len(bad), len(bad)))
sys.exit(1 if bad else 0)
CHECK
}

# slot_holds NAME FILE: whether the report of show in FILE has a call to NAME waiting in the slot.
slot_holds() {
  tr -d '\r' <"$2" | awk -v name="\"$1\"" '
    /^slot: / { waiting = /waiting/ }
    waiting && index($0, name) { found = 1 }
    END { exit !found }'
}

# Players killed mid-conversation, each replaced by the next at once, beside a handler that
# answers a second after each call, for the call's player: an answer to a killed player never
# reaches the next one (it is unsent, player-gone), each movie gets only answers to its own
# texts, and every sent call ends in exactly one taken or unsent.
answers_stay_with_their_player() {
  local round rounds=3
  start movie1 "$PLAYER" "${Movie[@]}" --count 1 --text "movie 1 only" --reply-timeout 20000 \
    --linger 60000
  await movie1 '^listening: app:movie' 10
  start connect "$CONNECT" app:native --method ask -- "$HANDLER" answer app:movie tell 1000
  for ((round = 1; round <= rounds; round++)); do
    # The call taken, its answer a second away: the player is killed and replaced meanwhile.
    until grep -q "\"text\":\"movie $round only\"" "$work/connect.err" 2>/dev/null; do
      kill -0 "${pids[connect]}" 2>/dev/null || fail "the command ended"
      sleep 0.05
    done
    kill -KILL "${pids[movie$round]}"
    finish "movie$round" 10
    start "movie$((round + 1))" "$PLAYER" "${Movie[@]}" --count 2 \
      --text "movie $((round + 1)) only" --text "movie $((round + 1)) again" \
      --reply-timeout 20000 --linger 60000
  done
  local last=movie$((rounds + 1))
  await "$last" '^reply 2/2 \(tell\): movie [0-9]+ again' 30
  stop_player "$last"
  kill -INT "${pids[connect]}"
  ended_within connect 5
  for ((round = 1; round <= rounds + 1; round++)); do
    ! grep -aE '(reply|late reply)[^:]*: ' "$work/movie$round.out" | grep -qv "movie $round " ||
      fail "movie $round got an answer to another player's call: $(grep -a 'reply' "$work/movie$round.out")"
  done
  expect_line "$last" "^reply 1/2 \\(tell\\): movie $((rounds + 1)) only "
  local gone
  gone=$(grep -c '"event":"unsent","id":"answer-[0-9]*","line":[0-9]*,"reason":"player-gone"' \
    "$work/connect.err")
  ((gone >= rounds)) || fail "only $gone answers to killed players were reported player-gone"
  one_outcome_each "$work/connect.err"
}

# A soak: KILLS players (default 10) killed at random moments of a quick conversation, each
# replaced at once by the next, each movie with texts of its own, beside a handler that echoes
# each call's text at once for the call's player. No movie ever gets an answer to another
# movie's text, and every sent call ends in exactly one taken or unsent.
player_kills() {
  local kills=${KILLS:-10} round wrong=0 replies=0
  start connect "$CONNECT" app:native --method ask -- "$HANDLER" answer app:movie tell
  for ((round = 1; round <= kills + 1; round++)); do
    start "movie$round" "$PLAYER" "${Movie[@]}" --count 100000 --interval 0 \
      --text "m$round-a" --text "m$round-b" --text "m$round-c" --reply-timeout 2000 \
      --linger 60000
    await "movie$round" '^listening: app:movie' 20
    # Between 0.1 and 0.7 s of calls and answers, then the kill (or, last, a stop).
    sleep "0.$((RANDOM % 7 + 1))"
    if ((round <= kills)); then
      kill -KILL "${pids[movie$round]}"
      finish "movie$round" 10
    else
      await "movie$round" '^reply ' 20
      stop_player "movie$round"
    fi
    local got bad
    got=$(tr -d '\r' <"$work/movie$round.out" | grep -acE '^(late )?reply')
    bad=$(tr -d '\r' <"$work/movie$round.out" | grep -aE '^(late )?reply' | grep -acv ": m$round-" ||
      true)
    replies=$((replies + got))
    wrong=$((wrong + bad))
    ((bad == 0)) || printf 'movie %d got another movie'"'"'s answer: %s\n' "$round" \
      "$(grep -aE '^(late )?reply' "$work/movie$round.out" | grep -av ": m$round-" | head -3)"
  done
  kill -INT "${pids[connect]}"
  ended_within connect 10
  local gone
  gone=$(grep -c '"reason":"player-gone"' "$work/connect.err" || true)
  printf 'figure: %d player kills, %d answers taken by movies, %d in the wrong player'"'"'s segment, %d unsent player-gone\n' \
    "$kills" "$replies" "$wrong" "$gone"
  one_outcome_each "$work/connect.err"
  ((wrong == 0)) || fail "$wrong answers reached another player's movie"
  ((replies > kills)) || fail "only $replies answers in all"
}

# A name left listed by a program that ended, and a steady sender to it (a call every 100 ms,
# each taken back after 500 ms): the movie's calls to the bridge still go through, each within
# its 2 s, because after each take-back the sender leaves the slot alone for a back-off. A stop
# with a call of the sender in the slot takes it back: the slot is free for everyone after.
dead_name() {
  local calls=20
  mkfifo "$work/movie.lines"
  # The movie's lines, each with the time it came, beside them as they are.
  (while IFS= read -r line; do
    printf '%s\n' "$line" >>"$work/movie.out"
    printf '%s %s\n' "$EPOCHREALTIME" "$line" >>"$work/movie.times"
  done <"$work/movie.lines") &
  "${launcher[@]}" "$PLAYER" movie --count "$calls" --interval 300 --reply-timeout 2000 \
    --linger 60000 >"$work/movie.lines" 2>"$work/movie.err" </dev/null 6>&- &
  pids[movie]=$!
  await movie '^listening:' 10
  start_beside_fed bridge "$BRIDGE"
  start_fed dead "$CONNECT" app:dead
  await dead '"event":"listening"' 10
  kill -KILL "${pids[dead]}"
  finish dead 10
  exec 6>&-
  start_fed sender "$CONNECT" app:sender --send-limit 500
  await sender '"event":"listening"' 10
  local sent=0
  until grep -qE "^reply $calls/$calls: " "$work/movie.out"; do
    kill -0 "${pids[movie]}" 2>/dev/null || fail "the movie ended"
    ((sent < 600)) || fail "the movie's calls did not go through within a minute"
    feed sender "{\"to\":\"app:dead\",\"method\":\"m\",\"text\":\"t\",\"id\":$((++sent))}"
    sleep 0.1
  done
  expect_event sender '\{"event":"unsent","id":[0-9]+,"line":[0-9]+,"reason":"not-taken"\}'
  # The longest a call of the movie waited for the slot: from the reply before it (the movie's
  # interval later it fell due) to the line that says it went in.
  local waited
  waited=$(tr -d '\r' <"$work/movie.times" | awk -v interval=300 '
    / reply [0-9]+\// { replied = $1 }
    / call [0-9]+\// && replied != "" { w = ($1 - replied) * 1000 - interval; if (w > most) most = w }
    END { printf "%.0f", most < 0 ? 0 : most }')
  printf 'figure: the movie waited at most %s ms for the slot beside a steady sender to a dead name\n' \
    "$waited"
  # The sender's input ends: its calls still waiting end first, then the command.
  exec 6>&-
  ended_within sender 10
  expect_status sender 0
  one_outcome_each "$work/sender.out"
  # A call to the dead name in the slot, and a stop long before its limit: it is taken back.
  start_fed stopper "$CONNECT" app:stopper
  await stopper '"event":"listening"' 10
  feed stopper '{"to":"app:dead","method":"m","text":"t","id":"last"}'
  await stopper '"event":"sent","id":"last"' 10
  kill -INT "${pids[stopper]}"
  ended_within stopper 5
  exec 6>&-
  expect_event stopper '\{"event":"unsent","id":"last","line":1,"reason":"stopped"\}'
  player show
  grep -q '^slot: empty' <(tr -d '\r' <"$work/commands.out") ||
    fail "the stopped command left its call in the slot: $(grep '^slot' "$work/commands.out")"
  stop_player movie
  expect_line movie "^summary: $calls calls, $calls sent, $calls answered, 0 unanswered"
  kill -INT "${pids[bridge]}"
  finish bridge 5
}

# Linux: nobody reads the command's output while the movie's calls fill it and its sends go to a
# dead name: the cycles go on all the same, so the call in the slot is taken back within its
# limit and no other is written; the slot is not kept from the player for good.
stalled_reader_dead_name() {
  local texts=() i calls=40
  for ((i = 1; i <= calls; i++)); do texts+=(--text "$(long_text "$i")"); done
  start movie "$PLAYER" "${Movie[@]}" --count "$calls" --interval 0 --reply-timeout 20 \
    "${texts[@]}" --linger 60000
  await movie '^listening: app:movie' 10
  start_fed dead "$CONNECT" app:dead
  await dead '"event":"listening"' 10
  kill -KILL "${pids[dead]}"
  finish dead 10
  exec 6>&-
  start_stalled_fed connect "$CONNECT" app:native --backlog 4 --send-limit 1000
  for ((i = 1; i <= 40; i++)); do
    feed connect "{\"to\":\"app:dead\",\"method\":\"m\",\"text\":\"t\",\"id\":$i}"
    sleep 0.05
  done
  sleep 2
  kill -0 "${pids[connect]}" 2>/dev/null || fail "the command ended while its output stalled"
  # The stall began long before; from then on, a call to the dead name lies in the slot one
  # second at most, and none is written after.
  for ((i = 0; i < 4; i++)); do
    "${launcher[@]}" "$PLAYER" show >"$work/show.out" 2>&1 || fail "show failed"
    ! slot_holds app:dead "$work/show.out" ||
      fail "a call to the dead name kept the slot while the output stalled"
    sleep 0.5
  done
  kill -INT "${pids[connect]}"
  ended_within connect 5
  exec 6>&- 7<&-
  stop_player movie
}

# Linux: standard output's reader gone while the movie's calls come: the run ends with 141,
# as the bridge's does, never inside the locked region (the movie never finds the lock
# abandoned), whether SIGPIPE comes at its default or ignored.
reader_gone() {
  local disposition
  for disposition in default ignored; do
    start movie "$PLAYER" "${Movie[@]}" --count 3 --interval 0 --reply-timeout 1000 \
      --linger 60000
    await movie '^listening:' 10
    # Its input stays open (the shell holds the FIFO) until the run is over. Python tells an
    # exit with 141 from a death by SIGPIPE (-13), which a shell shows alike.
    mkfifo "$work/gone-$disposition.in"
    exec 6<>"$work/gone-$disposition.in"
    python3 -c '
import signal, subprocess, sys
ignored = sys.argv[1] == "ignored"
if ignored:
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
print(subprocess.call(sys.argv[2:], restore_signals=not ignored), file=sys.stderr)
' "$disposition" "$CONNECT" app:native --method ask <"$work/gone-$disposition.in" \
      2>"$work/gone.status" 6>&- | head -n 1 >"$work/gone.out"
    exec 6>&-
    status=$(tail -n 1 "$work/gone.status")
    expect_status "vantrel-connect, SIGPIPE $disposition, its reader gone" 141
    stop_player movie
    ! grep -q "^note: the lock's last owner" "$work/movie.out" ||
      fail "the movie found the lock abandoned after the command ended"
  done
}

# A handler that never flushes its answers: once its calls have met 5 s of silence, the command
# says so on standard error, once, however many calls follow. A handler that answers, and then
# is quiet with no call waiting, is never told.
unflushed_handler() {
  local hint="vantrel-connect: the handler was handed calls and has written nothing back for 5 s; a handler must flush each line it writes (Python: print(..., flush=True))"
  start movie "$PLAYER" "${Movie[@]}" --count 1 --linger 60000
  await movie '^listening: app:movie' 10
  start connect "$CONNECT" app:native --method ask -- "$HANDLER" answer app:movie tell
  await movie '^reply 1/1 \(tell\)' 30
  sleep 6
  ! grep -qF "$hint" <(tr -d '\r' <"$work/connect.err") ||
    fail "a handler that answered, quiet since, was told it had not answered"
  kill -INT "${pids[connect]}"
  ended_within connect 5
  stop_player movie

  start movie "$PLAYER" "${Movie[@]}" --count 3 --interval 0 --reply-timeout 3000 --linger 60000
  await movie '^listening: app:movie' 10
  start connect "$CONNECT" app:native --method ask -- "$HANDLER" hoard app:movie tell
  local waited=0
  until grep -qF "$hint" <(tr -d '\r' <"$work/connect.err"); do
    ((waited < 200)) || fail "no hint within 20 s for a handler that never flushes"
    sleep 0.1
    waited=$((waited + 1))
  done
  await movie '^unanswered 3/3' 30
  (($(tr -d '\r' <"$work/connect.err" | grep -cxF "$hint") == 1)) ||
    fail "the hint was not said exactly once"
  kill -INT "${pids[connect]}"
  ended_within connect 5
  expect_status connect "$INTERRUPT_STATUS"
  stop_player movie
  expect_line movie '^summary: 3 calls, 3 sent, 0 answered, 3 unanswered'
}

# Standard output past a file-size limit (`ulimit -f`): the write fails as on a full disk, the
# run ends with 1, and standard error says why. (SIGXFSZ would end it on the spot, unsaid.)
file_size_limit() {
  start movie "$PLAYER" "${Movie[@]}" --count 30 --interval 0 --reply-timeout 100 --linger 60000
  await movie '^listening:' 10
  # shellcheck disable=SC2016
  start_fed connect bash -c 'ulimit -f 1 && exec "$@"' limited "$CONNECT" app:native
  ended_within connect 30
  expect_status connect 1
  exec 6>&-
  (($(wc -c <"$work/connect.out") <= 1024)) || fail "it wrote past its file-size limit"
  [[ $(cat "$work/connect.err") == "vantrel-connect: cannot write the events: File too large" ]] ||
    fail "its standard error was not the one line: $(cat "$work/connect.err")"
  printf 'figures: vantrel-connect past its file-size limit: %s\n' "$(cat "$work/connect.err")"
  stop_player movie
}

# The bridge's name held by an endpoint: a bridge started beside it says what holds the name,
# not that a bridge runs; and an endpoint on that name beside a bridge says it is a bridge.
bridge_beside_endpoint() {
  # Under Wine the programs name each other by their Windows process ids, which are not the
  # ones the shell knows; there any id will do.
  local connectId bridgeId
  start_fed connect "$CONNECT" localhost:toExe
  connectId='[0-9]+'
  [[ -z "${LAUNCHER:-}" ]] && connectId=${pids[connect]}
  await connect '"event":"no-player"' 10
  local status=0
  "${launcher[@]}" "$BRIDGE" >"$work/bridge.out" 2>"$work/bridge.err" </dev/null 6>&- || status=$?
  expect_status "the bridge beside the endpoint" 4
  [[ $(tr -d '\r' <"$work/bridge.err") =~ ^"vantrel: localhost:toExe is taken by another program (process "$connectId", vantrel-connect or a program built on the vantrel library); stop it first"$ ]] ||
    fail "the bridge said: $(cat "$work/bridge.err")"
  printf 'figures: the bridge beside vantrel-connect localhost:toExe: %s\n' "$(cat "$work/bridge.err")"
  end_input
  ended_within connect 10
  expect_status connect 0

  start_beside_fed bridge "$BRIDGE"
  await bridge '^Start vantrel' 10
  status=0
  "${launcher[@]}" "$CONNECT" localhost:toExe >"$work/second.out" 2>"$work/second.err" </dev/null || status=$?
  expect_status "the endpoint beside the bridge" 1
  bridgeId='[0-9]+'
  [[ -z "${LAUNCHER:-}" ]] && bridgeId=${pids[bridge]}
  [[ $(tr -d '\r' <"$work/second.err") =~ ^"vantrel-connect: the name localhost:toExe is held by a running bridge (process "$bridgeId")"$ ]] ||
    fail "the endpoint said: $(cat "$work/second.err")"
  kill -INT "${pids[bridge]}"
  finish bridge 10
}

scenario=${1:?usage: connect_scenarios.sh SCENARIO}
scenario=${scenario//-/_}
declare -F "$scenario" >/dev/null || fail "no scenario named $1"
"$scenario"
printf 'PASS: %s\n' "$1"
