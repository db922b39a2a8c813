# shellcheck shell=bash
# Scenarios of using the channel as a person does: a second bridge by mistake, looking at the
# channel with `vantrel-player show`, stopping a player and starting the next at once, and
# (Linux) a player of another user. Sourced by scenarios.sh, with its harness.

# show_report NAME [ARGS...]: runs `vantrel-player show` to its end, its output in
# $work/NAME.out and .err (carriage returns taken out), its status in $status.
show_report() {
  local name=$1
  shift
  status=0
  "${launcher[@]}" "$PLAYER" show "$@" >"$work/$name.raw" 2>"$work/$name.err" </dev/null ||
    status=$?
  tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
}

# expect_report NAME LINE...: show ended well, and each LINE is one of its report's lines.
expect_report() {
  local name=$1 line
  shift
  expect_status "show ($name)" 0
  for line in "$@"; do
    grep -qxF -- "$line" "$work/$name.out" || fail "show ($name) did not report: $line"
  done
}

# show_until NAME LINE TIMEOUT: runs show until its report has LINE.
show_until() {
  local name=$1 line=$2 timeout=$3 start=$SECONDS
  until show_report "$name" && grep -qxF -- "$line" "$work/$name.out"; do
    ((SECONDS - start < timeout)) || fail "show never reported within $timeout s: $line"
    sleep 0.1
  done
}

# pause_outside_lock NAME: stops NAME with SIGSTOP where it does not hold the player's lock:
# stopped while holding it, it would keep everyone else out. A hold of the lock for 0 ms tells.
pause_outside_lock() {
  local attempt
  for attempt in 1 2 3 4 5; do
    kill -STOP "${pids[$1]}"
    if "${launcher[@]}" "$PLAYER" hold-lock 0 >>"$work/commands.out" 2>&1 </dev/null; then
      return 0
    fi
    kill -CONT "${pids[$1]}"
    sleep 0.05
  done
  fail "$1 could not be paused outside the lock"
}

# help_word_run NAME WORD...: the bridge with these words, to its end, its output in
# $work/NAME.out and .err, its status in $status.
help_word_run() {
  local name=$1
  shift
  status=0
  # A bridge that took the words for none would run until stopped: the time-out ends it, with
  # 124, which no help or version word ends with. (Generous, for Wine on a loaded machine.)
  timeout 60 "${launcher[@]}" "$BRIDGE" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null ||
    status=$?
  [[ ! -s "$work/$name.err" ]] || fail "vantrel $* wrote on standard error"
  ! grep -q $'\r' "$work/$name.out" || fail "vantrel $* wrote carriage returns"
}

# The help and version words alone are answered before anything is opened: beside a waiting
# call, the segment is untouched, no mark is made, and beside a running bridge they still end
# with 0 (no second bridge's refusal). Words that are not one of them alone are ignored, said in
# one line on standard error, and the bridge runs as without them.
help_words() {
  start movie "$PLAYER" movie --count 1 --text "after the help" --reply-timeout 30000 \
    --linger 60000
  await movie '^listening:' 10
  player dump 0 1100 >/dev/null
  cp "$work/commands.out" "$work/before.dump"
  local words=(--help -h) word
  # /? is a help word of Windows programs only.
  [[ -n ${LAUNCHER:-} ]] && words+=("/?")
  local mark
  mark=/dev/shm/vantrel-bridge-$(id -u)
  for word in "${words[@]}"; do
    help_word_run help "$word"
    expect_status "vantrel $word" 0
    [[ $(head -n 1 "$work/help.out") == "Usage: vantrel" ]] ||
      fail "vantrel $word did not print the usage"
    awk 'length($0) > 80 { exit 1 }' "$work/help.out" ||
      fail "vantrel $word printed a line wider than 80 columns"
    if [[ -n ${LAUNCHER:-} ]]; then
      grep -q 'README.txt' "$work/help.out" || fail "vantrel $word does not name README.txt"
    else
      grep -q 'man vantrel' "$work/help.out" || fail "vantrel $word does not name its page"
      [[ ! -e $mark ]] || fail "vantrel $word made the bridge's mark"
    fi
  done
  help_word_run version --version
  expect_status "vantrel --version" 0
  [[ $(cat "$work/version.out") =~ ^vantrel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "vantrel --version printed: $(cat "$work/version.out")"
  : >"$work/commands.out"
  player dump 0 1100 >/dev/null
  cmp -s "$work/before.dump" "$work/commands.out" ||
    fail "the segment changed while the help and version words were answered"

  # Not alone, a help word is ignored as any other word (natively /? is one of them).
  local ignored=(--help extra)
  [[ -z ${LAUNCHER:-} ]] && ignored=("/?")
  start bridge "$BRIDGE" "${ignored[@]}"
  await movie '^reply 1/1: Ok from exe!' 15
  local line
  line=$(tr -d '\r' <"$work/bridge.err")
  local expected="vantrel: ${#ignored[@]} argument"
  ((${#ignored[@]} == 1)) || expected+=s
  expected+=" ignored: it takes none (--help alone shows the usage)"
  [[ $line == "$expected" ]] || fail "the ignored words' line was not the one expected: $line"
  help_word_run beside --help
  expect_status "vantrel --help beside a running bridge" 0
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "after the help")
MapViewOfFile failed"
}

# A second bridge while one runs: it names the first on standard error and ends with its own
# status, printing nothing on standard output and touching nothing of the segment; the first
# goes on answering.
second_bridge() {
  start movie "$PLAYER" movie --count 2 --text "first" --text "second" --interval 4000 \
    --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start bridge "$BRIDGE"
  await movie '^reply 1/2:' 15
  # The slot is quiet until the movie's second call, four seconds after the first.
  player dump 0 1100 >/dev/null
  cp "$work/commands.out" "$work/before.dump"
  : >"$work/commands.out"
  player dump 0xA010 64

  local started=$SECONDS
  status=0
  "${launcher[@]}" "$BRIDGE" >"$work/second.out" 2>"$work/second.err" </dev/null || status=$?
  expect_status "the second bridge" 4
  ((SECONDS - started < 4)) || fail "the second bridge took $((SECONDS - started)) s to refuse"
  [[ ! -s "$work/second.out" ]] || fail "the second bridge printed on standard output"
  local line
  line=$(tr -d '\r' <"$work/second.err")
  [[ "$line" =~ ^vantrel:\ a\ bridge\ is\ running\ already\ \(process\ ([0-9]+)\)$ ]] ||
    fail "the second bridge's standard error was not the one line naming the first: $line"
  # Natively the process the line names is the first bridge itself.
  if [[ -z "${LAUNCHER:-}" && "${BASH_REMATCH[1]}" != "${pids[bridge]}" ]]; then
    fail "the second bridge named process ${BASH_REMATCH[1]}, the first is ${pids[bridge]}"
  fi

  : >"$work/commands.out"
  player dump 0 1100 >/dev/null
  cmp -s "$work/before.dump" <(head -c "$(stat -c %s "$work/before.dump")" "$work/commands.out") ||
    fail "the segment changed while the second bridge ran"
  await movie '^reply 2/2:' 15
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_line movie '^summary: 2 calls, 2 sent, 2 answered, 0 unanswered'
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "first")
$(answered "second")
MapViewOfFile failed"
}

# show against a running movie: its entry alone, then the bridge's too; a call that a paused
# bridge leaves waiting; and the bridge's reply, which a paused movie leaves waiting.
show_movie() {
  start movie "$PLAYER" movie --count 1 --text "hello" --poll 1000 --reply-timeout 60000 \
    --linger 60000
  await movie '^listening:' 10
  show_report alone
  expect_report alone "registry: 1 entry from A010h; ends at A022h with an empty entry" \
    "  A010h \"localhost:fromExe\"  (the movie's name for the bridge's replies)" \
    "  the bridge, localhost:toExe: not listed" \
    "slot: empty (timestamp 0, size 0)"
  grep -qxF "segment: 65536 bytes" "$work/alone.out" || fail "show did not give the size"

  start bridge "$BRIDGE"
  show_until listed "  A022h \"localhost:toExe\"  (the bridge)" 15
  pause_outside_lock bridge
  await movie '^call 1/1: hello' 10
  show_report call
  expect_report call "slot: a call for the bridge, waiting (timestamp $(slot_timestamp call), size 48)" \
    "  addressee \"localhost:toExe\" (15 bytes, at offset 16)" \
    "  domain    \"localhost\" (9 bytes, at offset 34)" \
    "  method    \"swfSays\" (7 bytes, at offset 46)" \
    "  argument  \"hello\" (5 bytes, at offset 56)"

  pause_outside_lock movie
  kill -CONT "${pids[bridge]}"
  show_until reply "  argument  \"Ok from exe!\" (12 bytes, at offset 58)" 15
  expect_report reply "slot: the bridge's reply, waiting (timestamp $(slot_timestamp reply), size 57)" \
    "  addressee \"localhost:fromExe\" (17 bytes, at offset 16)" \
    "  method    \"exeSays\" (7 bytes, at offset 48)"
  kill -CONT "${pids[movie]}"
  await movie '^reply 1/1: Ok from exe!' 10
  show_until taken "slot: empty (timestamp 0, size 0)" 10
  expect_report taken "  the body still holds what was taken last: the bridge's reply"

  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 0
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "hello")
MapViewOfFile failed"
}

# slot_timestamp NAME: the timestamp in the slot line of show's report NAME.
slot_timestamp() {
  sed -n 's/^slot: .*(timestamp \([0-9]*\), size.*/\1/p' "$work/$1.out"
}

# show on an empty and on a full registry; and without a player, or with the lock held past its
# wait: one line, status 1, and nothing on standard output.
show_registry() {
  show_report nobody
  expect_status "show without a player" 1
  [[ ! -s "$work/nobody.out" ]] || fail "show without a player printed a report"
  [[ $(tr -d '\r' <"$work/nobody.err") == "vantrel-player show: no player is running: there is no lock MacromediaMutexOmega" ]] ||
    fail "show without a player did not say so in one line"

  start serve "$PLAYER" serve
  await serve '^ready:' 10
  show_report empty
  expect_report empty "segment: 65536 bytes" \
    "registry: 0 entries from A010h; ends at A010h with an empty entry" \
    "slot: empty (timestamp 0, size 0)"

  player fill-registry
  local added
  added=$(sed -n 's/^fill-registry: added \([0-9]*\) names.*/\1/p' "$work/commands.out" | tr -d '\r')
  [[ -n "$added" ]] || fail "fill-registry did not say how many names it added"
  show_report full
  expect_report full "registry: $added entries from A010h; full: the next entry would start at FFFFh, past the last place an entry may start (FFFEh)"
  grep -qE '^  A010h "filler~1\.*"$' "$work/full.out" || fail "show did not list the first entry"
  (($(grep -c '^  [0-9A-F]*h "filler~' "$work/full.out") == added)) ||
    fail "show did not list each of the $added entries"
  player clear-registry-fill
  show_report cleared
  expect_report cleared "registry: 0 entries from A010h; ends at A010h with an empty entry"

  # A lock held for longer than show waits (5 s): one line, status 1, no report.
  start holder "$PLAYER" hold-lock 7000
  await holder '^hold-lock: holding' 10
  show_report busy
  expect_status "show with the lock held" 1
  [[ ! -s "$work/busy.out" ]] || fail "show printed a report without the lock"
  [[ $(tr -d '\r' <"$work/busy.err") == "vantrel-player show: the player's lock was not to be had" ]] ||
    fail "show with the lock held did not say so in one line"
  finish holder 10
  expect_status holder 0
  stop_player serve
  expect_status serve 0
}

# `vantrel-player stop` returns once the player has ended, so a new one starts at once, ten
# times in a row.
stop_then_serve() {
  start serve0 "$PLAYER" serve
  await serve0 '^ready:' 10
  local round
  for round in 1 2 3 4 5 6 7 8 9 10; do
    player stop
    start "serve$round" "$PLAYER" serve
    finish "serve$((round - 1))" 10
    expect_status "serve$((round - 1))" 0
    expect_line "serve$((round - 1))" '^ended: stop request'
    await "serve$round" '^(ready:|ended:)' 10
    expect_line "serve$round" '^ready:'
    [[ ! -s "$work/serve$round.err" ]] ||
      fail "round $round: $(tr -d '\r' <"$work/serve$round.err")"
  done
  player stop
  finish serve10 10
  expect_status serve10 0
}

# stop_says STATUS PATTERN [ARGS...]: runs `vantrel-player stop ARGS`, which must end with STATUS
# and print one line matching PATTERN (standard error when it fails, output otherwise); sets
# $took to the milliseconds it took.
stop_says() {
  local expected=$1 pattern=$2 started said
  shift 2
  started=$(date +%s%N)
  status=0
  "$PLAYER" stop "$@" >"$work/stop.out" 2>"$work/stop.err" </dev/null || status=$?
  took=$((($(date +%s%N) - started) / 1000000))
  expect_status "vantrel-player stop $*" "$expected"
  said=$(cat "$work/stop.out" "$work/stop.err")
  [[ $said =~ $pattern ]] || fail "vantrel-player stop $* said: $said"
}

# A serve that a killed player left its objects for: the lock, the segment and an unheld
# presence stay behind.
leave_leftovers() {
  start killed "$PLAYER" serve
  await killed '^ready:' 10
  kill -KILL "${pids[killed]}"
  finish killed 10
}

# Linux: `stop` tells its outcomes apart: no player, also beside a killed one's leftovers, and
# then at once; a player that did not take the request within the wait (one stopped with
# SIGSTOP, which goes on, the request withdrawn, once continued); a player that took it and had
# not ended (an ending stand-in keeps its segment 250 ms after its lock). --wait 0 leaves the
# request and returns, and the player ends. Where it says so at once, "at once" is what tells it
# from a stop that waits for a player that is not there: under the 5 s of its wait (a loaded
# machine takes far less), each figure printed.
stop_outcomes() {
  local took
  stop_says 1 '^vantrel-player stop: no player is running$'
  printf 'figure: no player: stop took %d ms\n' "$took"
  ((took < 4000)) || fail "no player: stop took $took ms"
  leave_leftovers
  stop_says 1 '^vantrel-player stop: no player is running$'
  printf 'figure: leftovers: stop took %d ms\n' "$took"
  ((took < 4000)) || fail "leftovers: stop took $took ms"

  start paused "$PLAYER" serve
  await paused '^ready:' 10
  # Stopped in the rare moment it holds its lock, it keeps the request from being left: again.
  local attempt
  for attempt in 1 2 3; do
    kill -STOP "${pids[paused]}"
    "$PLAYER" stop --wait 300 >"$work/stop.out" 2>"$work/stop.err" </dev/null && break
    grep -q "lock was not to be had" "$work/stop.err" || break
    kill -CONT "${pids[paused]}"
    sleep 0.05
  done
  [[ $(cat "$work/stop.err") =~ ^"vantrel-player stop: the player did not take the request within "3[0-9][0-9]" ms"$ ]] ||
    fail "a paused player: stop said: $(cat "$work/stop.out" "$work/stop.err")"
  kill -CONT "${pids[paused]}"
  sleep 0.3
  kill -0 "${pids[paused]}" 2>/dev/null || fail "the continued player ended on a withdrawn request"
  ! grep -q '^request:' "$work/paused.out" || fail "the continued player took a withdrawn request"

  stop_says 1 '^vantrel-player stop: the player took the request, but it had not ended after 1[0-9][0-9] ms; gave up$' --wait 100
  finish paused 10
  expect_status paused 0
  expect_line paused '^ended: stop request'

  start serve "$PLAYER" serve
  await serve '^ready:' 10
  stop_says 0 '^stop: the request is left for the player; not waiting \(--wait 0\)$' --wait 0
  printf 'figure: --wait 0: stop took %d ms\n' "$took"
  ((took < 4000)) || fail "--wait 0: stop took $took ms"
  finish serve 10
  expect_status serve 0
  expect_line serve '^ended: stop request'
}

# Linux: a stop against a killed player's leftovers, with a new player starting 50 ms later,
# says there is no player (the new one goes on); and a stop left in the leftovers while the new
# player is already present but has not replaced them yet (here its presence is played by a
# flock) reaches that player once it has: it ends, and stop says so.
stop_leftovers_race() {
  local took
  leave_leftovers
  ( stop_says 1 '^vantrel-player stop: no player is running$'
    printf 'figure: beside the leftovers: stop took %d ms\n' "$took"
    ((took < 4000)) || fail "stop took $took ms" ) &
  local stopper=$!
  sleep 0.05
  start serve "$PLAYER" serve
  wait "$stopper" || fail "the stop beside the leftovers failed"
  await serve '^ready:' 10
  sleep 0.2
  ! grep -q '^request:' "$work/serve.out" || fail "the new player took a request"
  stop_player serve
  expect_status serve 0

  leave_leftovers
  start presence flock --exclusive /dev/shm/vantrel-player sleep 0.6
  sleep 0.1
  ( stop_says 0 '^stop: the player has ended$' ) &
  stopper=$!
  finish presence 10
  start serve "$PLAYER" serve
  wait "$stopper" || fail "the stop left in the leftovers did not reach the new player"
  finish serve 10
  expect_status serve 0
  expect_line serve '^ended: stop request'
}

# Linux: a player of another user. The bridge takes its objects for absent (progress marks) and
# says why once on standard error; the stand-in's commands name the object too. Run as root,
# the player as nobody; skipped (status 77) otherwise.
foreign_objects() {
  if [[ $(id -u) -ne 0 ]]; then
    printf 'SKIP: needs root, to run the player as another user\n'
    exit 77
  fi
  start other setpriv --reuid=65534 --regid=65534 --clear-groups "$PLAYER" serve
  await other '^ready:' 10
  start bridge "$BRIDGE"
  sleep 1.5  # over ten cycles, each a progress mark
  local command
  for command in "dump 0 16" show stop; do
    status=0
    # shellcheck disable=SC2086
    "$PLAYER" $command >"$work/command.out" 2>"$work/command.err" </dev/null || status=$?
    expect_status "vantrel-player $command" 1
    [[ $(cat "$work/command.err") == "vantrel-player ${command%% *}: the player's lock /dev/shm/MacromediaMutexOmega belongs to another user" ]] ||
      fail "vantrel-player $command said: $(cat "$work/command.err")"
  done
  kill -TERM "${pids[bridge]}"
  finish bridge 10
  expect_status bridge 143
  expect_output "$work/bridge.out" "Start vantrel
[dots]"
  [[ $(cat "$work/bridge.err") == "vantrel: the player's lock /dev/shm/MacromediaMutexOmega belongs to another user; waiting for a player of this user" ]] ||
    fail "the bridge's standard error was not the one line: $(cat "$work/bridge.err")"
  stop_player other
  expect_status other 0
}

# Linux: show says when no stand-in player holds the objects, as after a kill: the objects stay,
# and nobody serves them. Beside a live stand-in it says nothing of the kind.
readonly NoPresence="no stand-in player holds these objects: a real player's, or what a killed stand-in left behind"
show_leftovers() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  show_report live
  expect_report live "segment: 65536 bytes"
  ! grep -qF -- "$NoPresence" "$work/live.out" || fail "show beside a live player said none holds its objects"
  kill -KILL "${pids[serve]}"
  finish serve 10
  [[ -e /dev/shm/MacromediaMutexOmega ]] || fail "the killed player left no lock to show"
  show_report leftovers
  expect_report leftovers "segment: 65536 bytes"
  [[ $(head -n 1 "$work/leftovers.out") == "$NoPresence" ]] ||
    fail "show on a killed player's objects did not say first that no stand-in holds them"
}

# Linux: `show --watch` whose reader goes ends at once, though nothing changes that it would
# print: a player nobody talks to, a reader that takes the first three lines.
show_reader_gone() {
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  mkfifo "$work/watch.fifo"
  "$PLAYER" show --watch 10 >"$work/watch.fifo" 2>"$work/watch.err" </dev/null &
  pids[watch]=$!
  head -n 3 <"$work/watch.fifo" >"$work/watch.out"
  local gone looks=0
  gone=$(date +%s%N)
  # Looked at every 10 ms, for the figure; ten seconds is for a machine that is very busy.
  while kill -0 "${pids[watch]}" 2>/dev/null; do
    ((looks++ < 1000)) || fail "show --watch went on for 10 s after its reader had gone"
    sleep 0.01
  done
  printf 'show --watch ended %d ms after its reader\n' $((($(date +%s%N) - gone) / 1000000))
  (($(wc -l <"$work/watch.out") == 3)) || fail "the watch's reader did not get three lines"
  finish watch 10
  expect_status "show --watch after its reader went" 0
  [[ ! -s "$work/watch.err" ]] || fail "show --watch said: $(cat "$work/watch.err")"
  stop_player serve
  expect_status serve 0
}

# Linux: a descriptor limit that leaves no room for the player's lock, and then one that leaves
# none for its segment. The lock that cannot be opened is no player (progress marks), and one
# line on standard error names it with the system's reason, once; the segment that cannot be
# opened is the failed mapping, at once, after its own line.
descriptor_limit() {
  if [[ -n "${SANITIZED:-}" ]]; then
    printf 'SKIP: the sanitizers need descriptors of their own\n'
    exit 77
  fi
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  # The bridge with its standard streams alone (whatever else the test's shell holds closed),
  # and a limit of N descriptors: numbers 0 to N-1. Its mark takes number 3.
  # shellcheck disable=SC2016
  local limited='for fd in /proc/$$/fd/*; do n=${fd##*/}; ((n > 2)) && eval "exec $n>&-"; done
ulimit -n "$1" && exec "$2"'
  start bridge bash -c "$limited" limited 4 "$BRIDGE"
  sleep 1.5  # over ten cycles
  kill -INT "${pids[bridge]}"
  finish bridge 10
  expect_status bridge 130
  expect_output "$work/bridge.out" "Start vantrel
[dots]"
  [[ $(cat "$work/bridge.err") == "vantrel: cannot open the player's lock /dev/shm/MacromediaMutexOmega: Too many open files" ]] ||
    fail "the bridge's standard error was not the one line for the lock: $(cat "$work/bridge.err")"

  start bridge bash -c "$limited" limited 5 "$BRIDGE"
  finish bridge 10
  expect_status bridge "$MAP_FAILED_STATUS"
  expect_output "$work/bridge.out" "Start vantrel
MapViewOfFile failed"
  [[ $(cat "$work/bridge.err") == "vantrel: cannot open the player's segment /dev/shm/MacromediaFMOmega: Too many open files" ]] ||
    fail "the bridge's standard error was not the one line for the segment: $(cat "$work/bridge.err")"
  stop_player serve
  expect_status serve 0
}

# The movie on names of its own. Calling the bridge and a name nobody listens on in turn, it
# names each call's addressee and each reply's method; the bridge answers only the calls to its
# name. Then, on a name of its own that calls itself with a method it does not define, its call
# lies in the slot as written (addressee and method as given) and is taken back when its time
# is up; of the calls that other senders leave for its name, it takes only those from localhost
# of a method it defines, and reports each as a reply that came late.
movie_own_names() {
  # A Windows program's lines end in CRLF (the C runtime's text mode).
  local eol=$'\r?$'
  start movie "$PLAYER" movie --call localhost:toExe --call localhost:nobody \
    --reply-method exeSays --count 3 --reply-timeout 1500 --linger 60000
  await movie '^listening:' 10
  start bridge "$BRIDGE"
  await movie '^reply 3/3 ' 30
  end_bridge_by_failed_mapping
  stop_player movie
  expect_status movie 1
  local lines
  lines=$(tr -d '\r' <"$work/movie.out" | grep -vE '^(ready|request): ' | sed -E 's/\(rtt [0-9]+\.[0-9] ms\)$/(rtt *)/; s/, rtt min .*//')
  [[ "$lines" == "listening: localhost:fromExe at A010h
call 1/3 to localhost:toExe: hello 1
reply 1/3 (exeSays): Ok from exe! (rtt *)
unanswered 2/3: not sent, localhost:nobody is not listening
call 3/3 to localhost:toExe: hello 3
reply 3/3 (exeSays): Ok from exe! (rtt *)
summary: 3 calls, 2 sent, 2 answered, 1 unanswered" ]] || fail "the movie's lines were not as expected"
  expect_output "$work/bridge.out" "Start vantrel
$AfterPeer
$(answered "hello 1")
$(answered "hello 3")
MapViewOfFile failed"

  start movie "$PLAYER" movie --name app:movie --call app:movie --method ask \
    --reply-method tell --reply-method say --count 1 --text question --reply-timeout 2000 \
    --linger 60000
  await movie "^call 1/1 to app:movie: question$eol" 10
  show_report waiting
  expect_report waiting "  A010h \"app:movie\"" \
    "  addressee \"app:movie\" (9 bytes, at offset 16)" \
    "  method    \"ask\" (3 bytes, at offset 40)" \
    "  argument  \"question\" (8 bytes, at offset 46)"
  await movie "^unanswered 1/1: no reply within 2000 ms$eol" 10
  show_until withdrawn "slot: empty (timestamp 0, size 0)" 10
  # Left for someone else, each taken back by its sender; then the two the movie takes.
  player foreign-message --to app:movie --method ask --text "not defined" --remove-after 300
  player foreign-message --to app:movie --from example.org --method tell --text "not local" \
    --remove-after 300
  player foreign-message --to app:Movie --method tell --text "another name" --remove-after 300
  player foreign-message --to app:movie --method tell --text "first"
  await movie "^late reply \\(tell\\): first$eol" 10
  player foreign-message --to app:movie --method say --text "second"
  await movie "^late reply \\(say\\): second$eol" 10
  [[ $(grep -cE "foreign-message: taken back$eol" "$work/commands.out") == 3 ]] ||
    fail "the calls the movie does not take were not all left in the slot"
  stop_player movie
  expect_status movie 1
  expect_line movie '^summary: 1 calls, 1 sent, 0 answered, 1 unanswered, rtt none'
  [[ $(grep -c '^late reply' "$work/movie.out") == 2 ]] || fail "the movie took a call not its own"
}
