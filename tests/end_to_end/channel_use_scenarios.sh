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
