#!/usr/bin/env bash
# End-to-end scenarios: the real bridge against the stand-in player on the real objects. The
# same scenarios run for the Linux build and, under Wine, for the Windows build.
#
#   scenarios.sh NAME     runs one scenario; harness.sh says what environment it needs.

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/harness.sh"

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

scenario=${1:?usage: scenarios.sh SCENARIO}
scenario=${scenario//-/_}
declare -F "$scenario" >/dev/null || fail "no scenario named $1"
"$scenario"
printf 'PASS: %s\n' "$1"
