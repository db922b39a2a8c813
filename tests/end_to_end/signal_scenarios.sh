# shellcheck shell=bash
# Scenarios of the signal state the bridge starts with, of job control, and of standard streams
# that fail or stall: sourced by scenarios.sh, whose harness and readonly settings they use.

# Ctrl-\ (SIGQUIT) is a request to end like Ctrl-C: after the cycle, never inside the locked
# region (its default action would dump core wherever the bridge is), with 131.
quit() { stop_request QUIT 131; }

# SIGINT and SIGQUIT that the bridge's starter left ignored (a background job of a shell without
# job control) stay ignored, as SIGHUP does under nohup; SIGTERM still ends it.
ignored_at_start() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  local signal
  for signal in INT QUIT; do
    start bridge env "--ignore-signal=$signal" "$BRIDGE"
    bridge_printed '^Recipient not connected$'
    kill "-$signal" "${pids[bridge]}"
    sleep 0.5
    kill -0 "${pids[bridge]}" 2>/dev/null ||
      fail "the bridge ended on SIG$signal, which it was started with ignored"
    kill -TERM "${pids[bridge]}"
    finish bridge 10
    expect_status bridge 143
  done
  stop_player serve
  expect_status serve 0
}

# Started with SIGPIPE blocked, or ignored, by its parent, the bridge still ends with 141 once
# the reader of its output has gone: the write's own EPIPE is the request.
pipe_at_start() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  local how
  for how in block ignore; do
    READER="head -n 3" start_piped bridge env "--$how-signal=PIPE" "$BRIDGE"
    finish bridge 10
    expect_status bridge 141
    finish bridge-reader 5
    rm -f "$work/bridge.pipe"
  done
  stop_player serve
  expect_status serve 0
  ! grep -q "^note: the lock's last owner" "$work/serve.out" ||
    fail "the player found the lock abandoned after the bridge ended"
}

# Standard output takes no write (/dev/full): the bridge says so once on standard error, with
# the system's reason, and goes on answering every call.
output_full() {
  start movie "$PLAYER" movie --count 3 --interval 100 --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  "${launcher[@]}" "$BRIDGE" >/dev/full 2>"$work/bridge.err" </dev/null &
  pids[bridge]=$!
  await movie '^reply 3/3: Ok from exe!' 30
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered'
  local said
  said=$(tr -d '\r' <"$work/bridge.err")
  if [[ -z "${LAUNCHER:-}" ]]; then
    [[ "$said" == "vantrel: cannot write the output: No space left on device" ]] ||
      fail "standard error held, not the one line: $said"
  else
    [[ "$said" =~ ^"vantrel: cannot write the output: "[^$'\n']+$ ]] ||
      fail "standard error held, not the one line: $said"
  fi
  printf 'figures: standard error with /dev/full as standard output: %s\n' "$said"
}

# Standard error a pipe that nobody reads, filled to the brim, and standard output /dev/full, so
# that the bridge's line about the failed write stalls: a request to end still ends it, on Linux
# within the guarded writer's tenth of a second and the cycle, under Wine within the console
# handler's second.
stalled_error_stop() {
  mkfifo "$work/stalled.pipe"
  exec 7<>"$work/stalled.pipe"  # held open for reading, never read
  head -c 65536 /dev/zero >&7
  "${launcher[@]}" "$BRIDGE" >/dev/full 2>"$work/stalled.pipe" </dev/null &
  pids[bridge]=$!
  sleep "${START_DELAY:-0.3}"
  sleep 0.5
  kill -0 "${pids[bridge]}" 2>/dev/null || fail "the bridge ended before it was asked to"
  local signal=TERM expected=143 stopped
  [[ -n "${LAUNCHER:-}" ]] && signal=INT expected=${INTERRUPT_STATUS:-130}
  kill "-$signal" "${pids[bridge]}"
  stopped=$(ended_after_ms bridge)
  finish bridge 10
  exec 7>&-
  expect_status bridge "$expected"
  printf 'figures: the bridge with a stalled standard error ended %d ms after SIG%s\n' \
    "$stopped" "$signal"
}

# state_of PID: the state letter of /proc/PID/stat ('T' once stopped).
state_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  printf '%s' "${stat%% *}"
}

# until_state PID LETTER TIMEOUT: waits, looking every 5 ms, for the state.
until_state() {
  local looks=0
  until [[ $(state_of "$1") == "$2" ]]; do
    ((looks++ < $3 * 200)) || fail "process $1 did not reach state $2 within $3 s"
    sleep 0.005
  done
}

# Ctrl-Z (SIGTSTP) while the movie does not listen, so that the bridge holds the lock through a
# 100 ms back-off in nearly every cycle: each stop takes effect after the release, and while the
# bridge is stopped the player takes its lock (the stand-in's show, which would give up after
# 5 s). After SIGCONT the bridge goes on. The bridge runs in a process group of its own whose
# parent, this shell, is in another group of the session: a stopping signal with its default
# action is discarded for an orphaned group. ROUNDS rounds (3).
stopped_in_back_off() {
  start movie "$PLAYER" movie --count 1 --listen-after 3600000 --reply-timeout 3600000
  await movie '^ready:' 10
  set -m
  start bridge "$BRIDGE"
  set +m
  # A stopped bridge takes no SIGTERM: a failing round lets it go on before the harness ends it.
  trap 'kill -CONT "${pids[bridge]}" 2>/dev/null; cleanup' EXIT
  bridge_printed '^Recipient not connected$'
  local round rounds=${ROUNDS:-3} since took longest=0 seen
  for ((round = 1; round <= rounds; round++)); do
    sleep "0.$((RANDOM % 300 + 50))"
    kill -TSTP "${pids[bridge]}"
    until_state "${pids[bridge]}" T 2
    since=${EPOCHREALTIME/./}
    player show
    took=$(((${EPOCHREALTIME/./} - since) / 1000))
    ((took > longest)) && longest=$took
    [[ $(state_of "${pids[bridge]}") == T ]] || fail "the bridge went on before SIGCONT"
    seen=$(grep -c '^Recipient not connected$' "$work/bridge.out")
    kill -CONT "${pids[bridge]}"
    local waited=0
    until (($(grep -c '^Recipient not connected$' "$work/bridge.out") > seen)); do
      ((waited++ < 100)) || fail "the bridge did not go on after SIGCONT"
      sleep 0.05
    done
  done
  stop_player movie
  ! grep -q "^note: the lock's last owner" "$work/movie.out" ||
    fail "the movie found the lock abandoned"
  kill -TERM "${pids[bridge]}"
  finish bridge 10
  expect_status bridge 143
  printf 'figures: %d Ctrl-Z rounds, show took at most %d ms with the bridge stopped; the movie: %s ms longest lock wait\n' \
    "$rounds" "$longest" "$(longest_lock_wait movie)"
}
