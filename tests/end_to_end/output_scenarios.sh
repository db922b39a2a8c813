# shellcheck shell=bash
# Scenarios of the bridge's output: written at the end of each cycle, after the lock is given
# back, so that a reader that stops reading stalls the bridge and never the player, a log holds
# every finished cycle, and closed standard streams cannot make the player's objects the output.
# Sourced by scenarios.sh, which has the harness.

# A call's text long enough that a few calls' lines fill a small pipe.
long_text() { printf 'call %s %0240d' "$1" 0 | tr 0 .; }

# start_stalled NAME PROGRAM ARGS...: runs it with standard output on a pipe of the smallest
# size (one page, 4096 bytes) that nobody reads yet; read_stalled NAME then starts reading it
# into $work/NAME.out. The pipe is a FIFO in $work; the shell holds its reading end on
# descriptor 7 meanwhile, and the program gets neither of the shell's descriptors.
start_stalled() {
  local name=$1
  shift
  mkfifo "$work/$name.pipe"
  exec 8<>"$work/$name.pipe"  # both ends at once: opening it does not wait for a partner
  python3 -c 'import fcntl; fcntl.fcntl(8, fcntl.F_SETPIPE_SZ, 4096)' ||
    fail "cannot make the pipe 4096 bytes"
  (($(python3 -c 'import fcntl; print(fcntl.fcntl(8, fcntl.F_GETPIPE_SZ))') == 4096)) ||
    fail "the pipe is not 4096 bytes"
  fresh_output "$name"
  "${launcher[@]}" "$@" >"$work/$name.pipe" 2>>"$work/$name.err" </dev/null 7<&- 8<&- &
  pids[$name]=$!
  exec 7<"$work/$name.pipe" 8<&-
}
read_stalled() {
  cat <&7 >>"$work/$1.out" &
  pids[$1-reader]=$!
  exec 7<&-
}

# The longest the movie went without reaching its segment, from its summary line, in ms. (Under
# Wine the player's lines end in CR LF.)
longest_lock_wait() {
  tr -d '\r' <"$work/$1.out" | sed -n 's/^summary: .*, longest lock wait \([0-9.]*\) ms$/\1/p'
}

# Nobody reads the bridge's output for four seconds while calls with long texts come, more lines
# than the pipe holds: the pipe fills and the bridge waits in its write, outside the locked
# region, so the player keeps taking its lock every millisecond. Its longest wait is printed;
# the test fails only on a wait of seconds, a write inside the locked region that blocks for
# the stall (bench/measure holds the figure itself to its target). The call that came meanwhile waits for the bridge; once the
# reader reads, every line arrives, in order, and every call is answered. (Natively the bridge
# waits from its first cycle that prints: poll(2) finds a one-page pipe writable only once it is
# empty. Under Wine it waits once the page is full.)
stalled_reader() {
  local texts=() i calls=16
  for ((i = 1; i <= calls; i++)); do texts+=(--text "$(long_text "$i")"); done
  start movie "$PLAYER" movie --count "$calls" --interval 100 "${texts[@]}" \
    --reply-timeout 60000 --linger 60000
  await movie '^listening:' 10
  start_stalled bridge "$BRIDGE"
  sleep 4
  kill -0 "${pids[bridge]}" 2>/dev/null || fail "the bridge ended while its output stalled"
  ! grep -qE '^unanswered|not sent' "$work/movie.out" ||
    fail "the movie could not reach its segment while the bridge's output stalled"
  local before
  before=$(grep -c '^reply ' "$work/movie.out")
  ((before < calls)) || fail "every call was answered although nobody read the bridge's output"
  printf 'figure: %d of %d calls answered before the output stalled the bridge\n' "$before" \
    "$calls"
  read_stalled bridge
  await movie "^reply $calls/$calls:" 30
  end_bridge_by_failed_mapping
  finish bridge-reader 10
  stop_player movie
  expect_status movie 0
  local expected="Start vantrel
$AfterPeer"
  for ((i = 1; i <= calls; i++)); do expected+=$'\n'$(answered "$(long_text "$i")"); done
  expect_output "$work/bridge.out" "$expected
MapViewOfFile failed"
  local waited
  waited=$(longest_lock_wait movie)
  [[ -n "$waited" ]] || fail "the movie's summary has no longest lock wait"
  printf 'figure: the player waited at most %s ms for its lock\n' "$waited"
  awk -v w="$waited" 'BEGIN { exit !(w < 2000) }' ||
    fail "the player waited $waited ms for its lock while the bridge's output stalled"
}

# Output to a file: each call's lines are in it within a few cycles of its reply, and after a
# SIGKILL it holds every cycle that finished.
log_file() {
  start movie "$PLAYER" movie --count 4 --interval 1000 --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  start bridge "$BRIDGE"
  local k sizes=()
  for k in 1 2 3 4; do
    await movie "^reply $k/4:" 20
    # Within a few cycles: the answering cycle writes as it ends.
    await bridge "^Message: hello $k\$" 2
    sizes+=("$(wc -c <"$work/bridge.out")")
  done
  printf 'figure: the log file after each reply: %s bytes\n' "${sizes[*]}"
  kill -KILL "${pids[bridge]}"
  finish bridge 10
  stop_player movie
  expect_status movie 0
  local expected="Start vantrel
$AfterPeer"
  for k in 1 2 3 4; do expected+=$'\n'$(answered "hello $k"); done
  expect_output "$work/bridge.out" "$expected"
}

# Ctrl-C while the output stalls: the request ends the blocked write at once, the run ends with
# the stop status and the lock free, and what could not be written is dropped.
interrupt_stalled() {
  start movie "$PLAYER" movie --count 3 --interval 200 --text "$(long_text 1)" \
    --reply-timeout 60000 --linger 60000
  await movie '^listening:' 10
  start_stalled bridge "$BRIDGE"
  sleep 2
  kill -0 "${pids[bridge]}" 2>/dev/null || fail "the bridge ended while its output stalled"
  local started ended
  started=$(date +%s%N)
  kill -INT "${pids[bridge]}"
  local waited=0
  while kill -0 "${pids[bridge]}" 2>/dev/null && ((waited++ < 1000)); do sleep 0.01; done
  ended=$(date +%s%N)
  finish bridge 5
  expect_status bridge "${INTERRUPT_STATUS:-130}"
  local took=$(((ended - started) / 1000000))
  printf 'figure: the bridge ended %d ms after Ctrl-C while its output stalled\n' "$took"
  # A stop that never comes shows as the 10 s of the look above; a loaded machine takes far less.
  ((took < 5000)) || fail "the bridge took $took ms to end"
  read_stalled bridge
  finish bridge-reader 5
  player hold-lock 0
  stop_player movie
  ! grep -q "^note: the lock's last owner" "$work/movie.out" ||
    fail "the movie found the lock abandoned after the bridge ended"
  head -n 1 "$work/bridge.out" | grep -qx 'Start vantrel' || fail "the banner is missing"
}

# Started with closed standard streams: the lock and the segment must not become the bridge's
# output. Calls are answered, the player survives, and neither object holds a byte the bridge
# printed. STREAMS are the redirections that close them.
closed_streams() {
  start movie "$PLAYER" movie --count 3 --interval 100 --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  case $1 in
    stdout) "$BRIDGE" >&- 2>"$work/bridge.err" </dev/null & ;;
    all) "$BRIDGE" <&- >&- 2>&- & ;;
  esac
  pids[bridge]=$!
  await movie '^reply 3/3:' 20
  local object
  for object in /dev/shm/MacromediaMutexOmega /dev/shm/MacromediaFMOmega; do
    ! grep -qaE 'Start vantrel|Received:|Message sent|localhost:toExe \(myself\)' "$object" ||
      fail "$object holds the bridge's output"
  done
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered'
}
stdout_closed() { closed_streams stdout; }
all_streams_closed() { closed_streams all; }

# Windows: started with no standard output handle at all, the bridge's writes fail and it goes on
# answering calls; it still ends with its own status.
no_standard_output() {
  start movie "$PLAYER" movie --count 3 --interval 100 --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  start bridge "$RUN_WITHOUT_OUTPUT" "$BRIDGE"
  await movie '^reply 3/3:' 30
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered'
  [[ ! -s "$work/bridge.out" ]] || fail "the bridge's output reached the launcher's own"
}
