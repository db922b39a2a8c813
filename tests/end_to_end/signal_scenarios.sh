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

# stalled_error: a FIFO in $work, held open for reading on descriptor 7 and never read, filled
# to the brim, for a program's standard error.
stalled_error() {
  mkfifo "$work/stalled.pipe"
  exec 7<>"$work/stalled.pipe"
  head -c 65536 /dev/zero >&7
}

# stop_stalled SIGNAL STATUS WHAT: sends the signal to the bridge, which writes to the stalled
# standard error by now, and expects it to end with the status within 10 s (it takes the
# guarded writer's tenth of a second and a cycle); prints the figure.
stop_stalled() {
  local stopped
  sleep 0.5
  kill -0 "${pids[bridge]}" 2>/dev/null || fail "$3: the bridge ended before it was asked to"
  kill "-$1" "${pids[bridge]}"
  stopped=$(ended_after_ms bridge)
  if ((stopped >= 10000)); then
    kill -KILL "${pids[bridge]}"  # what is stuck in a write takes no other signal
    fail "$3: the bridge still ran 10 s after SIG$1"
  fi
  finish bridge 1
  expect_status "the bridge ($3)" "$2"
  printf 'figures: %s: the bridge ended %d ms after SIG%s\n' "$3" "$stopped" "$1"
}

# Every line on standard error goes through the guarded writer, from the first: with standard
# error a pipe that nobody reads, the bridge still ends on request when its line is the reason a
# lock cannot be opened (a symbolic link at the lock's name, which anyone can put in /dev/shm),
# the reason a segment cannot be opened (a descriptor limit: the run's own end, -1, then comes
# once the request has cut the line short), or the mark's problem, written before the first
# cycle (another user's file under the mark's name, root only), also with SIGTERM ignored at
# start.
stalled_error_lines() {
  stalled_error
  ln -s /dev/shm/vantrel-test-other /dev/shm/MacromediaMutexOmega
  local signal number
  for signal in INT TERM HUP QUIT; do
    number=$(kill -l "$signal")
    "${launcher[@]}" "$BRIDGE" >"$work/bridge.out" 2>"$work/stalled.pipe" </dev/null 7<&- &
    pids[bridge]=$!
    stop_stalled "$signal" $((128 + number)) "a symbolic link at the lock's name"
  done
  rm -f /dev/shm/MacromediaMutexOmega

  if [[ -z "${SANITIZED:-}" ]]; then
    start serve "$PLAYER" serve
    await serve '^ready:' 10
    # shellcheck disable=SC2016
    local limited='for fd in /proc/$$/fd/*; do n=${fd##*/}; ((n > 2)) && eval "exec $n>&-"; done
ulimit -n 5 && exec "$1"'
    "${launcher[@]}" bash -c "$limited" limited "$BRIDGE" >"$work/bridge.out" \
      2>"$work/stalled.pipe" </dev/null 7<&- &
    pids[bridge]=$!
    stop_stalled INT "$MAP_FAILED_STATUS" "a descriptor limit of 5"
    stop_player serve
  fi

  if [[ $(id -u) -eq 0 ]]; then
    local mark=/dev/shm/vantrel-bridge-0
    printf '4242\n' >"$mark"
    chown 4242:4242 "$mark"
    env --ignore-signal=TERM "$BRIDGE" >"$work/bridge.out" 2>"$work/stalled.pipe" </dev/null 7<&- &
    pids[bridge]=$!
    stop_stalled TERM 143 "another user's mark, SIGTERM ignored at start"
    rm -f "$mark"
  else
    printf 'SKIP (part): another user'\''s mark needs root\n'
  fi
  exec 7>&-
}

# "${file_limited[@]}" LIMIT PROGRAM ARGS...: runs the program under a file-size limit of
# LIMIT KiB.
# shellcheck disable=SC2016
readonly file_limited=(bash -c 'ulimit -f "$0" && exec "$@"')

# A file-size limit on the file that standard output is (`ulimit -f`): a write past it fails
# as on a full disk, said once on standard error, and the bridge goes on answering every call;
# so does the stand-in's movie, which ends as usual. (SIGXFSZ would end either on the spot.)
file_size_limit() {
  local texts=() i calls=6
  for ((i = 1; i <= calls; i++)); do texts+=(--text "$(long_text "$i")"); done
  start movie "$PLAYER" movie --count "$calls" --interval 100 "${texts[@]}" \
    --reply-timeout 20000 --linger 60000
  await movie '^listening:' 10
  start bridge "${file_limited[@]}" 1 "$BRIDGE"
  await movie "^reply $calls/$calls: Ok from exe!" 30
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie "^summary: $calls calls, $calls sent, $calls answered, 0 unanswered"
  (($(wc -c <"$work/bridge.out") <= 1024)) || fail "the bridge wrote past its file-size limit"
  [[ $(cat "$work/bridge.err") == "vantrel: cannot write the output: File too large" ]] ||
    fail "the bridge's standard error was not the one line: $(cat "$work/bridge.err")"
  printf 'figures: the bridge past its file-size limit: %s\n' "$(cat "$work/bridge.err")"

  # The limit holds for the player's objects too: its segment takes 64 KiB. Its lines of calls
  # with 250-byte texts pass that after some 215 calls.
  start bridge "$BRIDGE"
  start movie "${file_limited[@]}" 64 "$PLAYER" movie --count 250 --interval 0 \
    --text "$(printf '%0250d' 0)" --reply-timeout 20000
  finish movie 60
  expect_status "the movie past its file-size limit" 0
  (($(wc -c <"$work/movie.out") <= 65536)) || fail "the movie wrote past its file-size limit"
  [[ $(cat "$work/movie.err") == "vantrel-player movie: cannot write the output: File too large" ]] ||
    fail "the movie's standard error was not the one line: $(cat "$work/movie.err")"
  printf 'figures: the movie past its file-size limit: %s\n' "$(cat "$work/movie.err")"
  kill -TERM "${pids[bridge]}"
  finish bridge 10
  expect_status bridge 143
}
