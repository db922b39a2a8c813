# shellcheck shell=bash
# Scenarios of the bridge's stops and of a player that replaced a killed one: sourced by
# scenarios.sh, whose harness and readonly settings they use.

# ended_after_ms NAME: waits, looking every 10 ms and for 10 s at most, for NAME to end, and
# prints how many milliseconds that took; finish then collects its status.
ended_after_ms() {
  local since=${EPOCHREALTIME/./} looks=0
  while kill -0 "${pids[$1]}" 2>/dev/null && ((looks < 1000)); do
    sleep 0.01
    looks=$((looks + 1))
  done
  echo $(((${EPOCHREALTIME/./} - since) / 1000))
}

# Ctrl-C while another process holds the lock: the request cuts the bridge's wait short, so it
# ends at once, not after its 5 s wait; it reports no "Wait timeout" and takes no locked region
# (its banner is all it prints), and the lock is free as soon as the holder lets go: the next
# to take it finds it in order, not abandoned.
interrupt_while_waiting() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  start holder "$PLAYER" hold-lock 8000
  await holder '^hold-lock: holding' 10
  bring_up_bridge
  sleep 0.3  # its first cycle waits for the lock
  local stopped
  kill -INT "${pids[bridge]}"
  stopped=$(ended_after_ms bridge)
  finish bridge 10
  expect_status bridge "${INTERRUPT_STATUS:-130}"
  # Not cut short, the wait would go on for its 5 s (the holder's 8 s): under that is what
  # tells a stop from a slow machine.
  printf 'figure: the bridge asked to stop while it waited ended %d ms after Ctrl-C\n' "$stopped"
  ((stopped < 4000)) || fail "the bridge ended $stopped ms after Ctrl-C, not within 4 s"
  ! grep -q '^hold-lock: released' "$work/holder.out" ||
    fail "the holder let go before the bridge ended: its wait was not what the request cut short"
  expect_output "$work/bridge.out" "Start vantrel"

  stop_player holder
  expect_status holder 0
  : >"$work/commands.out"
  player hold-lock 0
  grep -q '^hold-lock: released' "$work/commands.out" || fail "the lock was not to be had"
  stop_player serve
  expect_status serve 0
  ! grep -q "^note: the lock's last owner" "$work/serve.out" ||
    fail "the player found the lock abandoned after the bridge ended"
  printf 'figures: the bridge waiting for a held lock ended %d ms after Ctrl-C\n' "$stopped"
}

# Linux: a player killed by SIGKILL leaves its objects, and a new player replaces them at once
# (it renames its own over them), so that no cycle of the bridge finds the lock absent. The
# lock is another object now: the bridge takes it for a new player, registers in its new
# registry (the registration line again) and answers its movie.
player_replaced() {
  bring_up_bridge
  start first "$PLAYER" serve
  await first '^ready:' 10
  bridge_printed '^Recipient not connected$'
  sleep 0.3
  kill -KILL "${pids[first]}"
  finish first 10
  start second "$PLAYER" movie --listen-after 700 --count 1 --text "new movie" \
    --reply-timeout 20000 --linger 60000
  await second '^reply 1/1: Ok from exe!' 30
  end_bridge_by_failed_mapping
  stop_player second
  expect_status second 0
  # A kill that lands in the instant the first player holds its lock leaves it abandoned to the
  # bridge's next cycle: a line of its own, which says nothing about the player's replacement.
  grep -vx 'Wait abandoned' "$work/bridge.out" >"$work/bridge-kept.out"
  expect_output "$work/bridge-kept.out" "Start vantrel
[dots]
A010h: localhost:toExe (myself)
Recipient not connected
A010h: localhost:toExe (myself)
Recipient not connected
$(answered "new movie")
MapViewOfFile failed"
}

# Windows: Ctrl-C while the bridge is stuck in a write to a pipe that nobody reads (its banner,
# into a pipe filled to the brim beforehand), which nothing can interrupt. The console handler
# waits a second for the loop to end by itself, then ends the process, which owns no lock,
# with the interrupt status.
interrupt_while_writing() {
  mkfifo "$work/stalled.pipe"
  # Read-write, so that this shell holds the pipe's reading end without ever reading.
  exec 7<>"$work/stalled.pipe"
  head -c 65536 /dev/zero >&7  # a pipe's whole capacity: the next write blocks
  "${launcher[@]}" "$BRIDGE" >"$work/stalled.pipe" 2>"$work/bridge.err" </dev/null &
  pids[bridge]=$!
  sleep "${START_DELAY:-0.3}"  # it starts, and its banner's write blocks
  kill -0 "${pids[bridge]}" 2>/dev/null || fail "the bridge ended before it was asked to"
  local stopped
  kill -INT "${pids[bridge]}"
  stopped=$(ended_after_ms bridge)
  finish bridge 10
  exec 7>&-
  expect_status bridge "${INTERRUPT_STATUS:-130}"
  # A stop that never comes shows as ended_after_ms's 10 s.
  ((stopped < 5000)) || fail "the bridge ended $stopped ms after Ctrl-C"
  printf 'figures: the bridge stuck in a write ended %d ms after Ctrl-C\n' "$stopped"
}
