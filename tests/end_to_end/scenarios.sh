#!/usr/bin/env bash
# End-to-end scenarios: the real bridge against the stand-in player on the real objects. The
# same scenarios run for the Linux build and, under Wine, for the Windows build.
#
#   scenarios.sh NAME     runs one scenario; harness.sh says what environment it needs.

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/harness.sh"
# The files with the scenarios of one topic each, read before the scenario is looked up.
topics=(stop_scenarios.sh channel_use_scenarios.sh output_scenarios.sh mark_scenarios.sh
        player_end_scenarios.sh signal_scenarios.sh)

# Every scenario but the first starts the movie before the bridge and lets it listen first, so
# the movie's entry is the registry's first and the bridge's goes after it.
readonly AfterPeer="A022h: localhost:toExe (myself)"

# The bridge's first cycles find no player: progress marks. Then the player comes up, the
# bridge registers, reports the missing recipient until the movie listens, and answers each
# call.
typical_run() {
  bring_up_bridge
  sleep 0.3  # a few cycles with no player, each a progress mark
  start movie "$PLAYER" movie --listen-after 700 --interval 100 --linger 60000 \
    --count 3 --text "one" --text "two words" --text "three"
  await movie '^reply 3/3: Ok from exe!' 30
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_output "$work/bridge.out" "Start vantrel
[dots]
A010h: localhost:toExe (myself)
Recipient not connected
$(answered "one")
$(answered "two words")
$(answered "three")
MapViewOfFile failed"
}

# A hundred calls in a row, every one answered, and none twice.
hundred_calls() {
  start movie "$PLAYER" movie --count 100 --interval 0 --linger 60000
  await movie '^listening:' 10
  start bridge "$BRIDGE"
  await movie '^reply 100/100:' 60
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 100 calls, 100 sent, 100 answered, 0 unanswered'
  local expected="Start vantrel
$AfterPeer" i
  for ((i = 1; i <= 100; i++)); do expected+=$'\n'$(answered "hello $i"); done
  expect_output "$work/bridge.out" "$expected
MapViewOfFile failed"
}

# Two calls with a fault of the lock between them, played by the player command given: the
# bridge reports the fault with its line and goes on to answer the second call. The second call
# falls due 1.5 s after the first was answered, time enough for the fault's own process to start
# and take the lock first, also under Wine; while the fault has it, the call waits anyway.
fault_between_calls() {
  local line=$1
  shift
  start movie "$PLAYER" movie --text "before" --text "after" --count 2 --interval 1500 \
    --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  start bridge "$BRIDGE"
  await movie '^reply 1/2:' 10
  player "$@"
  await movie '^reply 2/2:' 15
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "before")
$line
$(answered "after")
MapViewOfFile failed"
}

# A lock held elsewhere for longer than the bridge waits: the wait times out once.
wait_timeout() { fault_between_calls "Wait timeout" hold-lock 6000; }

# A process that dies owning the lock. Were the lock still the bridge's afterwards, the movie's
# second call would never get through.
abandoned_lock() { fault_between_calls "Wait abandoned" die-owning; }

# A registry with no room: registration fails on every cycle, the bridge still works, and it
# registers as soon as there is room again.
full_registry() {
  start movie "$PLAYER" movie --count 1 --text "once registered" --listen-after 0 \
    --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  player fill-registry
  bring_up_bridge
  bridge_printed '^Registering failed$'
  player clear-registry-fill
  await movie '^reply 1/1:' 10
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_output "$work/bridge.out" "Start vantrel
Registering failed
$AfterPeer
$(answered "once registered")
MapViewOfFile failed"
}

# A segment that cannot be mapped ends the run with the status -1, after the lock has been
# given back: the player, which needs the lock to end cleanly, still can.
failed_mapping() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  bring_up_bridge
  bridge_printed '^Recipient not connected$'
  end_bridge_by_failed_mapping
  stop_player serve
  expect_status serve 0
  expect_output "$work/bridge.out" "Start vantrel
A010h: localhost:toExe (myself)
Recipient not connected
MapViewOfFile failed"
}

# A player that ends and a new one that starts while the bridge runs on: the bridge registers
# with the new player's registry as it did with the first, and answers the new movie.
player_restart() {
  bring_up_bridge
  local round
  for round in first second; do
    start "$round" "$PLAYER" movie --listen-after 700 --count 1 --text "$round movie" \
      --reply-timeout 20000 --linger 60000
    await "$round" '^reply 1/1: Ok from exe!' 30
    [[ $round == second ]] && break
    stop_player "$round"
    expect_status "$round" 0
    sleep 0.5  # cycles with no player: progress marks
  done
  end_bridge_by_failed_mapping
  stop_player second
  expect_status second 0
  expect_output "$work/bridge.out" "Start vantrel
[dots]
A010h: localhost:toExe (myself)
Recipient not connected
$(answered "first movie")
[dots]
A010h: localhost:toExe (myself)
Recipient not connected
$(answered "second movie")
MapViewOfFile failed"
}

# start_piped NAME PROGRAM ARGS...: like start, but with standard output through a pipe to a
# reader (cat, or READER), its end in $work/NAME.out; the reader's PID is pids[NAME-reader].
start_piped() {
  local name=$1
  shift
  mkfifo "$work/$name.pipe"
  fresh_output "$name"
  ${READER:-cat} <"$work/$name.pipe" >>"$work/$name.out" &
  pids[$name-reader]=$!
  "${launcher[@]}" "$@" >"$work/$name.pipe" 2>>"$work/$name.err" </dev/null &
  pids[$name]=$!
}

# The player is there and nobody listens, so the bridge holds the lock through each back-off,
# about 100 of every 110 ms; then it is asked to end with SIGNAL. It ends after its cycle with
# STATUS, everything it printed in the pipe, and the lock free: the player, which takes it
# every few milliseconds, never finds it abandoned.
stop_request() {
  local signal=$1 expected=$2
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start_piped bridge "$BRIDGE"
  sleep 1.5
  kill "-$signal" "${pids[bridge]}"
  finish bridge 10
  expect_status bridge "$expected"
  finish bridge-reader 5
  player hold-lock 0
  stop_player serve
  expect_status serve 0
  ! grep -q "^note: the lock's last owner" "$work/serve.out" ||
    fail "the player found the lock abandoned after the bridge ended"
  (($(grep -c '^Recipient not connected$' "$work/bridge.out") >= 3)) ||
    fail "the bridge's output did not all reach the pipe"
  expect_output "$work/bridge.out" "Start vantrel
A010h: localhost:toExe (myself)
Recipient not connected"
}
interrupt() { stop_request INT "${INTERRUPT_STATUS:-130}"; }
terminate() { stop_request TERM 143; }
hang_up() { stop_request HUP 129; }

# The pipe's reader takes three lines and ends while the bridge answers a hundred calls: the
# bridge ends after the cycle whose output found no reader, never inside the locked region,
# and the movie never finds the lock abandoned.
reader_gone() {
  start movie "$PLAYER" movie --count 100 --interval 0 --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  READER="head -n 3" start_piped bridge "$BRIDGE"
  finish bridge 30
  expect_status bridge "${BROKEN_PIPE_STATUS:-141}"
  finish bridge-reader 5
  stop_player movie
  ! grep -q "^note: the lock's last owner" "$work/movie.out" ||
    fail "the movie found the lock abandoned after the bridge ended"
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "hello 1" | head -n 1)"
}

# A second player while one runs refuses, naming the first, which goes on undisturbed; once the
# first has been killed, what it left behind is no claim, and a new player starts.
second_player() {
  start first "$PLAYER" serve
  await first '^ready:' 10
  local status=0
  "${launcher[@]}" "$PLAYER" movie --count 1 >"$work/second.out" 2>"$work/second.err" \
    </dev/null || status=$?
  expect_status "the second player" 1
  grep -qE '^vantrel-player movie: a player is running already \(process [0-9]+\); stop it first' \
    "$work/second.err" || fail "the second player did not name the first"
  [[ ! -s "$work/second.out" ]] || fail "the second player printed on standard output"
  player stop
  finish first 10
  expect_status first 0
  expect_line first '^ended: stop request'

  start killed "$PLAYER" serve
  await killed '^ready:' 10
  kill -KILL "${pids[killed]}"
  finish killed 10
  start after "$PLAYER" serve
  await after '^ready:' 10
  stop_player after
  expect_status after 0
}

# Scenarios of one topic each live in files of their own beside this one.
for topic in "${topics[@]}"; do
  # shellcheck source=/dev/null
  source "$here/$topic"
done

scenario=${1:?usage: scenarios.sh SCENARIO}
scenario=${scenario//-/_}
declare -F "$scenario" >/dev/null || fail "no scenario named $1"
"$scenario"
printf 'PASS: %s\n' "$1"
