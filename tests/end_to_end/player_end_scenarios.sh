# shellcheck shell=bash
# Scenarios of a player's end: one that ends while the bridge waits for its lock, and one that
# keeps its lock without its segment. Sourced by scenarios.sh, which holds the harness.

# A player that ends while another participant holds its lock and the bridge waits for it: the
# lock lives on through the bridge's own handle (and the holder's), the segment does not. The
# bridge takes the lock, finds no segment, says nothing, and goes on to serve the next player.
# Three times in a row, the player stopped cleanly or killed by turns (a killed Windows player's
# objects go with its handles at once; a killed Linux player leaves them, and the next one
# replaces them under their lock).
player_ends_while_waited() {
  bring_up_bridge
  local round ways=(stop kill stop) status
  for round in 1 2 3; do
    start "movie$round" "$PLAYER" movie --listen-after 300 --count 1 --text "round $round" \
      --reply-timeout 20000 --linger 60000
    await "movie$round" '^reply 1/1: Ok from exe!' 30
    start "holder$round" "$PLAYER" hold-lock 3000
    await "holder$round" '^hold-lock: holding' 10
    sleep 0.3  # the bridge is waiting for the lock by now
    if [[ ${ways[round - 1]} == stop ]]; then
      stop_player "movie$round"
    else
      kill -KILL "${pids[movie$round]}"
      finish "movie$round" 10
    fi
    finish "holder$round" 10
    expect_status "holder$round" 0
    sleep 1.5  # past the second a lock without its segment is given
    kill -0 "${pids[bridge]}" 2>/dev/null ||
      fail "the bridge ended when player $round ended while it waited (round $round)"
  done
  start last "$PLAYER" movie --listen-after 300 --count 1 --text "after three" \
    --reply-timeout 20000 --linger 60000
  await last '^reply 1/1: Ok from exe!' 30
  end_bridge_by_failed_mapping
  stop_player last
  [[ ! -s "$work/bridge.err" ]] || fail "the bridge wrote on standard error"
  for round in "round 1" "round 2" "round 3" "after three"; do
    (($(grep -cx "Message: $round" "$work/bridge.out") == 1)) ||
      fail "the bridge did not answer the call '$round' once"
  done
  (($(grep -c 'MapViewOfFile failed' "$work/bridge.out") == 1)) ||
    fail "the bridge printed MapViewOfFile failed before its end"
  [[ $(tail -n 1 "$work/bridge.out") == "MapViewOfFile failed" ]] ||
    fail "the bridge's output does not end with MapViewOfFile failed"
}

# A player that keeps its lock without its segment still ends the run with the documented line
# and status -1, with no other line: only a second later than the first cycle that met it.
lock_without_segment() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  bring_up_bridge
  bridge_printed '^Recipient not connected$'
  local before after
  before=$(date +%s%N)
  end_bridge_by_failed_mapping
  after=$(date +%s%N)
  stop_player serve
  expect_status serve 0
  expect_output "$work/bridge.out" "Start vantrel
A010h: localhost:toExe (myself)
Recipient not connected
MapViewOfFile failed"
  [[ ! -s "$work/bridge.err" ]] || fail "the bridge wrote on standard error"
  (((after - before) / 1000000 >= 1000)) ||
    fail "the run ended $(((after - before) / 1000000)) ms after the segment went, before a second"
}
