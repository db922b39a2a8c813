#!/usr/bin/env bash
# Fault tests: the real bridge against the stand-in player on the real objects, while faults are
# injected around it. Every test ends the bridge through its own exit and then holds its whole
# output, line by line, against the movie's lines and the fault participant's log: the bridge
# must print nothing but its own lines, receive every call the movie made exactly once, answer
# each once, and never keep the lock.
#
#   faults.sh NAME [SEED]    runs one test; FAULT_SEED in the environment replaces SEED.
#
# Besides what end_to_end/harness.sh needs (BRIDGE, PLAYER, and LAUNCHER for the Windows build),
# PARTICIPANT is the fault tests' own participant (fault-participant), and GUARD_PAGES, if set,
# the library that is preloaded into the bridge to put an inaccessible page on either side of
# each of its mappings, so that an access outside the view kills it (Linux only).
#
# The same tests run on Linux and, with LAUNCHER set, against the Windows programs under Wine.
# Where Windows has other means, the script uses them:
#   - a participant dies by SIGKILL on both, and on Windows also by TerminateProcess from another
#     Windows process (fault-participant terminate), which names it by the Windows process id
#     it logs: under Wine that id is not the Unix pid the script knows;
#   - the player's objects go away on Linux when the files under /dev/shm are removed, on Windows
#     only when the player ends and closes its handles: a named object lives as long as any.

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../end_to_end/harness.sh"

readonly LockFile=/dev/shm/MacromediaMutexOmega
readonly SegmentFile=/dev/shm/MacromediaFMOmega
# The movie lists localhost:fromExe first, 18 bytes from A010h; the bridge's name goes after it.
readonly AfterPeer=0xA022
readonly AfterBridge=0xA032
# After it reports a missing recipient, the bridge keeps the lock for this long.
readonly BackoffMs=100
readonly CyclePauseMs=10

say() { printf '%s\n' "$*"; }

# start_bridge [WRAPPER...]: starts the bridge, through WRAPPER if given.
start_bridge() {
  if [[ -n "${GUARD_PAGES:-}" ]]; then
    [[ -f "$GUARD_PAGES" ]] || fail "no guard-page library at $GUARD_PAGES"
    start bridge env LD_PRELOAD="$GUARD_PAGES" "$@" "$BRIDGE"
  else
    start bridge "$@" "$BRIDGE"
  fi
}

on_windows() { [[ -n "${LAUNCHER:-}" ]]; }

# Lines of the Windows player end in "\r\n" (its runtime writes text); a pattern that has to match
# a whole line of its output ends in $eol.
eol=$'\r?$'

# participant LOG ARGS...: runs one fault-participant command to its end, its lines appended to
# $work/LOG.out; fails the test if it fails.
participant() {
  local log=$1 status=0
  shift
  "${launcher[@]}" "$PARTICIPANT" "$@" >>"$work/$log.out" 2>&1 </dev/null || status=$?
  ((status == 0)) ||
    fail "fault-participant $* ended with status $status: $(tail -n 1 "$work/$log.out" | tr -d '\r')"
}

# The bridge never stops by itself while faults go on: once started, it runs until the test
# ends it. A bridge that ended (a crash, an access outside the view that hit a guard page, a
# bounds check) fails the test at once, with its status.
expect_bridge_running() {
  [[ -z "${pids[bridge]:-}" ]] && return
  kill -0 "${pids[bridge]}" 2>/dev/null && return
  status=0
  wait "${pids[bridge]}" 2>/dev/null || status=$?
  unset "pids[bridge]"
  fail "the bridge ended with status $status while it should have been running"
}

# await NAME PATTERN TIMEOUT, looking every 10 ms and checking that the bridge still runs.
await_soon() {
  local name=$1 pattern=$2 timeout=$3 waited=0
  until grep -qE -- "$pattern" "$work/$name.out" 2>/dev/null; do
    ((waited < timeout * 100)) || fail "no line matching /$pattern/ from $name within $timeout s"
    ((waited % 10 == 0)) && expect_bridge_running
    sleep 0.01
    waited=$((waited + 1))
  done
}

count() { grep -cE -- "$2" "$1" || true; }

# The bridge's progress marks: they stand at the start of the line that follows them.
progress_marks() { sed -nE 's/^(\.+).*/\1/p' "$work/bridge.out" | tr -d '\n' | wc -c; }

# milliseconds MS: MS as seconds for sleep.
milliseconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# The bridge holds only its own lines: the banner first, its end last, and in between the
# registration, progress and exchange lines, each Message right after its Received line and each
# "Message sent" right after its Written line. Progress marks have no newline and so stand at
# the start of the next line. The end is the failed mapping, or with "stopped", a bridge asked to
# stop between its cycles: no failed mapping, no exchange cut off, and every line written out.
expect_own_lines() {
  local file=$work/bridge.out ending=${1:-failed-mapping}
  [[ -s "$work/bridge.err" ]] && fail "the bridge wrote to standard error"
  if [[ $ending == stopped && -s "$file" ]]; then
    [[ -z $(tail -c 1 "$file" | tr -d '.\n') ]] || fail "the stopped bridge's output ends inside a line"
  fi
  awk -v ending="$ending" '
    function bad(why) { printf "line %d: %s: %s\n", NR, why, $0; failed = 1; exit 1 }
    {
      line = $0
      sub(/^\.+/, "", line)
      if (NR == 1) { if (line != "Start vantrel") bad("not the banner"); last = line; next }
      if (previous == "Written") { if (line != "Message sent") bad("no Message sent after Written") }
      if (line ~ /^Message: /) { if (previous != "Received") bad("a Message not after its Received") }
      else if (line == "Message sent") { if (previous != "Written") bad("Message sent without Written") }
      else if (line ~ /^Received: timestamp=-?[0-9]+ \(current=-?[0-9]+\), size=-?[0-9]+$/) { }
      else if (line ~ /^Written: timestamp=-?[0-9]+, size=57$/) { }
      else if (line ~ /^[0-9A-F][0-9A-F][0-9A-F][0-9A-F]+h: localhost:toExe \(myself\)$/) { }
      else if (line ~ /^(Registering failed|Recipient not connected|Wait abandoned|Wait timeout)$/) { }
      else if (line == "MapViewOfFile failed") { ended = NR }
      else if (line != "") bad("not a line of the bridge")
      previous = line ~ /^Received: / ? "Received" : line ~ /^Written: / ? "Written" : line
      last = line
    }
    END {
      if (failed) exit 1
      if (ending == "stopped") {
        if (NR == 0) { print "the stopped bridge printed nothing, not even its banner"; exit 1 }
        if (ended) { print "the stopped bridge failed its mapping"; exit 1 }
        if (previous == "Received" || previous == "Written") { print "the stop cut off an exchange"; exit 1 }
      } else if (last != "MapViewOfFile failed" || ended != NR) { print "the output does not end with the failed mapping"; exit 1 }
    }' "$file" >"$work/lines.err" || fail "the bridge printed what is not its own: $(cat "$work/lines.err")"
}

# The bridge's Message lines in order, without the prefix.
messages() { sed -n 's/^\.*Message: //p' "$work/bridge.out"; }

# expect_movie_complete NAME N: the movie made N calls, each written once and answered once,
# and its summary says so.
expect_movie_complete() {
  local name=$1 n=$2 file=$work/$1.out
  awk -v n="$n" '
    match($0, /^(call|reply) [0-9]+\/[0-9]+:/) {
      split(substr($0, 1, RLENGTH - 1), f, /[ \/]/)
      if (f[3] != n) { print "a line for another count: " $0; exit 1 }
      seen[f[1], f[2] + 0]++
    }
    /^unanswered / { print "lost: " $0; exit 1 }
    END {
      for (k = 1; k <= n; k++) {
        if (seen["call", k] != 1) { printf "call %d written %d times\n", k, seen["call", k]; exit 1 }
        if (seen["reply", k] != 1) { printf "call %d answered %d times\n", k, seen["reply", k]; exit 1 }
      }
    }' "$file" >"$work/movie-check.err" || fail "$name: $(cat "$work/movie-check.err")"
}

expect_summary() {
  local n=$2
  expect_line "$1" "^summary: $n calls, $n sent, $n answered, 0 unanswered, rtt min"
}

# expect_count FILE PATTERN N WHAT
expect_count() {
  local actual
  actual=$(count "$1" "$2")
  ((actual == $3)) || fail "$4: $actual, expected $3"
}

# The default movie's texts, "hello 1" to "hello N", are the bridge's Message lines in order.
expect_hello_messages() {
  local n=$1
  diff <(seq 1 "$n" | sed 's/^/hello /') <(messages | grep '^hello ') >"$work/diff.err" ||
    fail "the movie's calls, as the bridge printed them, differ (< movie, > bridge): $(head -20 "$work/diff.err")"
}

# Ends the bridge and then the movie, which prints its summary.
end_run() {
  expect_bridge_running
  end_bridge_by_failed_mapping
  stop_player movie
  expect_own_lines
}

# --- a participant killed at random moments ---------------------------------------------------
#
# Rounds, until the movie has made all its calls and at least MinDeaths participants have died,
# a third of them or more owning the lock, each of one kind drawn at random:
#   lone     a hold-lock for 0 to 400 ms, killed after 0 to 300 ms (one in ten after 0 to 5 ms):
#            while it starts, waits for the bridge or the player, holds the lock, or after it
#            has let go;
#   queue    a hold-lock for 2 to 3 s and, once it holds the lock, a second participant,
#            fault-participant hold-lock or churn, that waits for it: the second is killed while
#            it waits, 50 to 200 ms after it has started, and the first while it still holds the
#            lock, up to 100 ms later (the hold leaves room for slow starts of the second, under
#            Wine on a busy machine, and is shorter than the bridge's wait);
#   churn    fault-participant churn, which cycles like a bridge, killed after 0 to 300 ms,
#            between or in its cycles.
# Each kill is a SIGKILL from the script; on Windows, drawn at random, half of them are a
# TerminateProcess from another Windows process instead, and those victims are fault-participant
# commands, which log their process id (a vantrel-player hold-lock otherwise). Every 20th round
# a participant dies owning the lock while the player keeps off it, so that the bridge is the one
# the abandoned lock goes to. The lock's other dead owners hand it to whoever waits next: the
# bridge, the player, or another participant.
readonly MinDeaths=100

# Sets way to how the next victim dies: by signal, or on Windows, as often, by terminate.
draw_kill_way() {
  way=signal
  if on_windows && ((RANDOM % 2)); then way=terminate; fi
}

# start_holder NAME MS: a hold-lock of MS ms that can die the way drawn last.
start_holder() {
  if [[ $way == terminate ]]; then
    start "$1" "$PARTICIPANT" hold-lock "$2"
  else
    start "$1" "$PLAYER" hold-lock "$2"
  fi
}

# A fault-participant that may be ended from another process logs its process id first.
await_pid() { await_soon "$1" ' pid [0-9]+$' 10; }

participants_killed() {
  local calls=300 dyingEvery=20
  start movie "$PLAYER" movie --count "$calls" --random-interval 0:30 --seed "$seed" \
    --reply-timeout 30000 --linger 120000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 1/' 10

  local round=0 died=0 queueHolding=0 churnAbandoned=0 deaths=0 owning=0 bySignal=0
  local byTerminate=0 endedFirst=0 holdAbandoned=0 deadline=$((SECONDS + 120))
  declare -A killed=()
  for kind in starting-or-waiting holding after-release waiting churning; do killed[$kind]=0; done
  until grep -q "^reply $calls/$calls:" "$work/movie.out" && ((deaths >= MinDeaths)) &&
    ((3 * owning >= deaths)); do
    ((SECONDS < deadline)) ||
      fail "in 120 s, $deaths deaths ($owning owning the lock) and $(count "$work/movie.out" '^reply ') of $calls calls answered"
    expect_bridge_running
    round=$((round + 1))
    if ((round % dyingEvery == 0)); then
      player die-owning --keep-player-off 300
      died=$((died + 1))
      sleep 0.2  # the bridge's next cycle takes the abandoned lock before anyone else can
    else
      case $((RANDOM % 3)) in
        0)
          draw_kill_way
          start_holder p1 $((RANDOM % 401))
          [[ $way == terminate ]] && await_pid p1
          sleep "$(milliseconds $((RANDOM % 10 == 0 ? RANDOM % 6 : RANDOM % 301)))"
          if kill_participant p1 "$way"; then
            if grep -q released "$work/p1.out"; then
              killed[after-release]=$((killed[after-release] + 1))
            elif grep -q holding "$work/p1.out"; then
              killed[holding]=$((killed[holding] + 1))
            else
              killed[starting-or-waiting]=$((killed[starting-or-waiting] + 1))
            fi
          fi
          ;;
        1)
          local firstWay
          draw_kill_way
          firstWay=$way
          start_holder p1 $((2000 + RANDOM % 1001))
          await_soon p1 holding 10
          if ((RANDOM % 2)); then
            start p2 "$PARTICIPANT" hold-lock 100
          else
            start p2 "$PARTICIPANT" churn $((seed * 1000 + round)) 5000
          fi
          await_pid p2
          sleep "$(milliseconds $((50 + RANDOM % 151)))"
          draw_kill_way
          kill_participant p2 "$way" || fail "the second participant ended before it was killed"
          grep -q holding "$work/p2.out" && fail "the second participant held the lock the first still held"
          killed[waiting]=$((killed[waiting] + 1))
          sleep "$(milliseconds $((RANDOM % 101)))"
          kill_participant p1 "$firstWay" || fail "the first participant ended before it was killed"
          grep -q released "$work/p1.out" && fail "the first participant let go before it was killed"
          killed[holding]=$((killed[holding] + 1))
          queueHolding=$((queueHolding + 1))
          ;;
        2)
          draw_kill_way
          start p1 "$PARTICIPANT" churn $((seed * 1000 + round)) 5000
          [[ $way == terminate ]] && await_pid p1
          sleep "$(milliseconds $((RANDOM % 301)))"
          kill_participant p1 "$way" && killed[churning]=$((killed[churning] + 1))
          churnAbandoned=$((churnAbandoned + $(count "$work/p1.out" '^churn: abandoned')))
          ;;
      esac
    fi
    deaths=$((died + bySignal + byTerminate))
    owning=$((died + killed[holding]))
  done
  end_run

  expect_movie_complete movie "$calls"
  expect_summary movie "$calls"
  expect_count "$work/movie.out" '^late reply' 0 "replies the movie did not ask for"
  expect_hello_messages "$calls"
  expect_count "$work/bridge.out" '^\.*Received: ' "$calls" "calls received"
  expect_count "$work/bridge.out" '^\.*Message sent$' "$calls" "replies sent"
  expect_count "$work/bridge.out" 'localhost:toExe \(myself\)$' 1 "registrations"
  # The lock was never kept from the bridge for its whole wait, and never went missing.
  expect_count "$work/bridge.out" 'Wait timeout' 0 "timed-out waits"
  (($(progress_marks) == 0)) || fail "the bridge printed progress marks"
  # Each death while owning the lock hands it on, abandoned, to the next waiter. The bridge alone
  # can take it after die-owning; after a queue round's holder, nobody but the bridge and the
  # player waits. Other deaths may or may not have owned the lock at the instant of the kill.
  local abandoned notes ownerDeaths
  abandoned=$(count "$work/bridge.out" 'Wait abandoned')
  notes=$(count "$work/movie.out" '^note: the lock.s last owner ended')
  ((abandoned >= died)) || fail "the bridge saw $abandoned abandoned waits, fewer than the $died deaths it alone could take"
  ((abandoned + notes >= died + queueHolding)) ||
    fail "$abandoned abandoned waits at the bridge and $notes at the player, fewer than the $((died + queueHolding)) deaths of certain owners"
  ownerDeaths=$((died + killed[holding] + killed[starting-or-waiting] + killed[churning] + killed[after-release]))
  ((abandoned + notes + churnAbandoned + holdAbandoned <= ownerDeaths)) ||
    fail "$((abandoned + notes + churnAbandoned + holdAbandoned)) abandoned waits, more than the $ownerDeaths deaths that could have owned the lock"
  local killedTotal=$((bySignal + byTerminate))
  say "figures: $round rounds in $SECONDS s; $deaths process deaths, $owning of them owning the lock; $killedTotal participants killed, $bySignal by SIGKILL and $byTerminate by TerminateProcess: ${killed[holding]} holding the lock, ${killed[waiting]} waiting for it behind another, ${killed[starting-or-waiting]} starting or waiting, ${killed[churning]} churning, ${killed[after-release]} after letting go; $died died owning the lock; $endedFirst ended by themselves before the kill; the abandoned lock went $abandoned times to the bridge, $notes to the player, $((churnAbandoned + holdAbandoned)) to a participant; $calls calls, all answered once"
}

# kill_participant NAME [WAY]: kills it, if it still runs, by SIGKILL or (WAY terminate) by a
# TerminateProcess from fault-participant terminate, and reaps it. True when the kill ended it,
# counted in bySignal or byTerminate; false, counted in endedFirst, when it had ended by itself,
# which it must have done well: hold-lock done, and never a lock that was not to be had.
kill_participant() {
  local name=$1 way=${2:-signal} processId gone=0
  if [[ $way == terminate ]]; then
    processId=$(sed -nE 's/.* pid ([0-9]+)$/\1/p' "$work/$name.out")
    [[ -n "$processId" ]] || fail "$name logged no process id"
    : >"$work/terminate.out"
    participant terminate terminate "$processId"
    grep -q "^terminate: $processId was gone$" "$work/terminate.out" && gone=1
    reap "$name" 10
  else
    kill -KILL "${pids[$name]}" 2>/dev/null
    status=0
    wait "${pids[$name]}" 2>/dev/null || status=$?  # no notice of the kill
    unset "pids[$name]"
    ((status == 0)) && gone=1
  fi
  # A terminated participant's exit code is 0xDEAD, which Wine passes on as its low byte, 173,
  # or, when the loader's own process ends first, as 0.
  local killedStatus=137
  [[ $way == terminate ]] && killedStatus=173
  ((status == 0 || status == killedStatus)) ||
    fail "$name ended with status $status: $(cat "$work/$name.out" "$work/$name.err")"
  holdAbandoned=$((${holdAbandoned:-0} + $(count "$work/$name.out" '^hold-lock: released; its last owner')))
  if ((gone)); then
    grep -qE 'released|^churn: ended' "$work/$name.out" || fail "$name ended by itself, but not well"
    endedFirst=$((${endedFirst:-0} + 1))
    return 1
  fi
  if [[ $way == terminate ]]; then
    byTerminate=$((${byTerminate:-0} + 1))
  else
    bySignal=$((${bySignal:-0} + 1))
  fi
}

# reap NAME TIMEOUT: waits for NAME to end, looking every 10 ms, and sets $status.
reap() {
  local name=$1 timeout=$2 waited=0
  while kill -0 "${pids[$name]}" 2>/dev/null; do
    ((waited < timeout * 100)) || fail "$name did not end within $timeout s"
    sleep 0.01
    waited=$((waited + 1))
  done
  status=0
  wait "${pids[$name]}" 2>/dev/null || status=$?
  unset "pids[$name]"
}

# --- the lock held past the bridge's 5000 ms wait ---------------------------------------------
#
# Twice a second process holds the lock for longer than the bridge waits while one of the
# movie's calls falls due: once it lets go by itself after 5.6 s, once it is killed holding it
# after a random 5.2 to 6 s, on Linux by SIGKILL, on Windows by TerminateProcess. Each makes the
# bridge's wait time out exactly once; the killed holder's lock goes, abandoned, to exactly one
# of the bridge and the player.
lock_held_past_wait() {
  start movie "$PLAYER" movie --count 4 --interval 500 --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 1/4:' 10
  player hold-lock 5600
  await_soon movie '^reply 2/4:' 10
  local way=signal holder=$PLAYER
  on_windows && way=terminate holder=$PARTICIPANT
  start holder "$holder" hold-lock 20000
  await_soon holder 'holding' 10
  local killAfter=$((5200 + RANDOM % 800))
  sleep "$(milliseconds "$killAfter")"
  kill_participant holder "$way" || fail "the holder ended before it was killed"
  await_soon movie '^reply 4/4:' 15
  end_run

  expect_movie_complete movie 4
  expect_summary movie 4
  local abandoned notes
  abandoned=$(count "$work/bridge.out" 'Wait abandoned')
  notes=$(count "$work/movie.out" '^note: the lock.s last owner ended')
  ((abandoned + notes == 1)) || fail "the dead holder's lock went to the bridge $abandoned times and to the player $notes times"
  grep -v '^Wait abandoned$' "$work/bridge.out" >"$work/bridge-kept.out"
  expect_output "$work/bridge-kept.out" "Start vantrel
A022h: localhost:toExe (myself)
$(answered "hello 1")
Wait timeout
$(answered "hello 2")
Wait timeout
$(answered "hello 3")
$(answered "hello 4")
MapViewOfFile failed"
  say "figures: held 5600 ms, then held and killed ($way) after $killAfter ms; 2 timed-out waits; abandoned lock to the bridge $abandoned, to the player $notes; 4 calls, all answered once"
}

# --- registry garbage before the bridge has registered ----------------------------------------
#
# A table of forms, each in a run of its own: after the movie's entry, garbage that leaves no
# room for the bridge's name. The bridge fails to register on every cycle, and the movie, which
# needs the bridge listed, sends nothing; once the garbage is cleared or ends early enough, the
# bridge registers where the list now ends, and answers.
# The last two leave the list ending inside the region: at the limit itself, where no entry may
# start, and one byte too late for the bridge's 16 bytes to fit in the view.
#   NAME          garbage written    list end   then               registered at
registry_cases=(
  "unterminated  unterminated       10000h     clear              A022h"
  "straddling    straddling         10000h     clear              A022h"
  "sparse-zeros  sparse-zeros       10000h     clear              A022h"
  "at-limit      entries:0xFFFF     FFFFh      clear              A022h"
  "no-room       entries:0xFFF1     FFF1h      entries:0xFFF0     FFF0h"
)

# registry_edit EDIT SEED: EDIT is "clear", a form name, or "entries:END" (from AfterPeer).
registry_edit() {
  local edit=$1 seed=$2
  case $edit in
    clear) participant registry registry clear "$AfterPeer" ;;
    entries:*) participant registry registry entries "$AfterPeer" "${edit#entries:}" "$seed" ;;
    *) participant registry registry "$edit" "$AfterPeer" "$seed" ;;
  esac
}

registry_unterminated() {
  local entry name garbage listEnd fix registeredAt failures=()
  for entry in "${registry_cases[@]}"; do
    read -r name garbage listEnd fix registeredAt <<<"$entry"
    : >"$work/registry.out"
    start movie "$PLAYER" movie --count 1 --text "after $name" --reply-timeout 30000 \
      --linger 60000
    await movie '^listening: localhost:fromExe at A010h' 10
    registry_edit "$garbage" "$seed"
    expect_line registry "the list now ends at $listEnd\$"
    start_bridge
    sleep 0.8
    expect_bridge_running
    expect_count "$work/movie.out" '^call ' 0 "$name: calls that went out while the registry had no room for the bridge"
    registry_edit "$fix" $((seed + 1))
    await_soon movie '^reply 1/1:' 10
    end_run
    expect_movie_complete movie 1
    expect_summary movie 1
    expect_output "$work/bridge.out" "Start vantrel
Registering failed
$registeredAt: localhost:toExe (myself)
$(answered "after $name")
MapViewOfFile failed"
    failures+=("$name $(count "$work/bridge.out" '^Registering failed')")
  done
  say "figures: failed registrations per form: ${failures[*]}; every form's call answered once"
}

# --- registry garbage after the bridge has registered ------------------------------------------
#
# Until the movie has made all its calls, in turn: twice, everything after the bridge's entry is
# rewritten with garbage of random forms for 300 ms, every few milliseconds; then, while one of
# the movie's calls lies unconsumed in the slot, the whole registry is overwritten with bytes that
# never end, for 250 ms, and put back. The bridge walks the garbage on every cycle. A cut makes it
# receive the call and find no one to answer: its reply waits, and goes once the registry is
# back. On Windows the cut also takes the bridge's own entry away, which there is a new player's
# registry: the bridge may say "Registering failed" until the registry is whole again.
registry_walk() {
  local calls=300
  start movie "$PLAYER" movie --count "$calls" --random-interval 0:20 --seed "$seed" \
    --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 1/' 10
  local step=0 deadline=$((SECONDS + 60))
  until grep -q "^reply $calls/$calls:" "$work/movie.out"; do
    ((SECONDS < deadline)) || fail "the movie's calls were not all answered within 60 s"
    expect_bridge_running
    step=$((step + 1))
    if ((step % 3 == 0)); then
      participant faults registry-cut $((seed + step)) 250 1000
    else
      participant faults registry-churn "$AfterBridge" $((seed + step)) 300
    fi
  done
  end_run

  expect_movie_complete movie "$calls"
  expect_summary movie "$calls"
  expect_hello_messages "$calls"
  expect_count "$work/bridge.out" '^\.*Received: ' "$calls" "calls received"
  expect_count "$work/bridge.out" '^\.*Message sent$' "$calls" "replies sent"
  expect_count "$work/bridge.out" 'localhost:toExe \(myself\)$' 1 "registrations"
  # On Windows an own entry gone is a new player's registry (nothing else tells one there), so a
  # bridge that finds its entry cut away tries to list itself again, and cannot while the
  # registry never ends: "Registering failed" until it is put back, which lists it again.
  local failedRegistrations
  failedRegistrations=$(count "$work/bridge.out" '^\.*Registering failed$')
  on_windows || expect_count "$work/bridge.out" '^Registering failed' 0 "failed registrations"
  local cuts
  cuts=$(count "$work/faults.out" '^registry-cut: cut while')
  ((cuts >= 1)) || fail "no cut happened while a call waited"
  # Each cut's call: received, then the missing recipient reported, then answered once the
  # registry was back, before the next call was received.
  sed -n 's/^registry-cut: cut while "\(.*\)" waited$/\1/p' "$work/faults.out" >"$work/cut-texts"
  awk '
    FILENAME == ARGV[1] { cut["Message: " $0] = 1; next }
    { sub(/^\.+/, "") }
    /^Message: / { if (waiting) { print "a call received before the cut one was answered"; exit 1 }
                   if ($0 in cut) { waiting = $0; reported = 0 } ; next }
    /^Recipient not connected$/ { if (!waiting) { print "a missing recipient reported outside a cut"; exit 1 }
                                  reported++; next }
    waiting && /^Message sent$/ { if (!reported) { print waiting ": answered with no missing recipient reported"; exit 1 }
                                  answered++; waiting = ""; next }
    END { if (waiting) { print waiting ": never answered"; exit 1 } }
  ' "$work/cut-texts" "$work/bridge.out" >"$work/cut-check.err" || fail "$(cat "$work/cut-check.err")"
  expect_count "$work/faults.out" '^registry-cut: restored' "$cuts" "registries put back"
  say "figures: $step fault steps in $SECONDS s; $(sed -n 's/^registry-churn: rewrites //p' "$work/faults.out" |
    awk '{ for (i = 1; i <= NF; i++) { split($i, f, "="); n[f[1]] += f[2]; total += f[2] } }
         END { printf "%d registry rewrites (", total; s = ""; for (k in n) { printf "%s%s %d", s, k, n[k]; s = ", " } printf ")" }'); $cuts cuts while a call waited, $(count "$work/bridge.out" '^Recipient not connected') missing-recipient reports, $failedRegistrations failed registrations; $calls calls, all answered once"
}

# --- random slot contents ----------------------------------------------------------------------
#
# Until the movie has made all its calls, fault-participant slot leaves garbage of every kind in
# the slot, but only while the slot is free, and logs what became of each (see slot_command.cpp).
# What is checked: garbage that is no call for the bridge is never touched while the slot is
# taken by it; every call for the bridge that was taken was received once, with the timestamp,
# size and text it carried, and answered, the movie seeing its answer as a reply it did not ask
# for; none that was found untouched was received; and the movie's own calls all went through.
slot_garbage() {
  local calls=200
  start movie "$PLAYER" movie --count "$calls" --random-interval 0:30 --seed "$seed" \
    --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 1/' 10
  local burst=0 deadline=$((SECONDS + 60))
  until grep -q "^reply $calls/$calls:" "$work/movie.out"; do
    ((SECONDS < deadline)) || fail "the movie's calls were not all answered within 60 s"
    expect_bridge_running
    burst=$((burst + 1))
    participant slot slot $((seed + burst)) 20 $((burst * 100))
  done
  end_run

  expect_movie_complete movie "$calls"
  expect_summary movie "$calls"
  expect_hello_messages "$calls"
  expect_count "$work/bridge.out" 'localhost:toExe \(myself\)$' 1 "registrations"
  local log=$work/slot.out
  grep -E '^slot: [0-9]+ (noise|zero-first-byte|near-miss|long-lengths) .* touched' "$log" &&
    fail "garbage that is no call for the bridge was taken from a slot it held"
  # The calls the bridge took, as it must have printed them, against what it did print.
  sed -nE 's/^slot: [0-9]+ (call|padded-call|empty-call) timestamp=(-?[0-9]+) size=(-?[0-9]+) touched now=[^ ]+ text=(.*)$/\2 \3 \4/p' \
    "$log" | sort >"$work/taken"
  awk '
    { sub(/^\.+/, "") }
    pending != "" { print pending ($0 ~ /^Message: / ? substr($0, 10) : ""); pending = "" }
    match($0, /^Received: timestamp=-?[0-9]+ \(current=-?[0-9]+\), size=-?[0-9]+$/) {
      split($0, f, /[=(),]+/)
      pending = (f[2] + 0) " " (f[6] + 0) " "
    }' "$work/bridge.out" | grep -v ' hello [0-9]*$' | sort >"$work/received"
  diff "$work/taken" "$work/received" >"$work/diff.err" ||
    fail "the calls taken from the slot differ from those the bridge received (< taken, > received): $(head -20 "$work/diff.err")"
  local taken answeredOnly late sent
  taken=$(wc -l <"$work/taken")
  answeredOnly=$(count "$log" '^slot: [0-9]+ acknowledged-call .* touched')
  late=$(count "$work/movie.out" "^late reply: Ok from exe!$eol")
  sent=$(count "$work/bridge.out" '^\.*Message sent$')
  expect_count "$work/bridge.out" '^\.*Received: ' $((calls + taken)) "calls received"
  ((sent == calls + late)) || fail "$sent replies sent, but the movie took $calls answers and $late replies it did not ask for"
  ((late >= taken && late <= taken + answeredOnly)) ||
    fail "$late replies the movie did not ask for, against $taken calls taken and $answeredOnly acknowledged ones"
  say "figures: $burst bursts in $SECONDS s; $(count "$log" '^slot: [0-9]+ ') garbage writes ($(sed -nE 's/^slot: [0-9]+ ([a-z-]+) .*/\1/p' "$log" | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')), $(count "$log" '^slot: busy') gap scribbles; $taken calls for the bridge taken and received, $((late - taken)) acknowledged ones answered; $calls movie calls, all answered once"
}

# --- the player's objects removed and created again --------------------------------------------
#
# Three players in turn, each with a movie of its own. Between two, the objects go away, and the
# bridge goes back to its progress marks; finding no lock, it forgets its registration, which
# went with the old player's registry. When a new player's objects come, it resumes its cycle
# and registers again, once per player, and the new movie, which only calls a bridge that is
# listed, has its calls answered.
#
# Each player is killed while another process holds its lock (so that it dies owning nothing)
# and the bridge waits for that lock: the player's objects go while the bridge waits. On Linux
# the objects are files, which a killed player leaves: both are removed at once, as a player
# that ends removes them. On Windows a named object lives as long as any handle to it: the
# killed player's segment goes with its handles, its lock lives on through the bridge's and the
# holder's. Either way the bridge then takes a lock with no segment, which is a player gone: it
# says nothing, finds no lock on its next cycle, and goes back to its progress marks.
retire_objects() {
  start holder "$PLAYER" hold-lock 600
  await_soon holder 'holding' 10
  sleep 0.2  # the bridge waits for the lock by now
  kill_participant movie || fail "the movie ended before it was killed"
  on_windows || rm -f "$LockFile" "$SegmentFile"
  finish holder 5
  expect_status holder 0
}

objects_return() {
  local rounds=3 round outages=() at
  start movie "$PLAYER" movie --count 2 --text "round 1 call 1" --text "round 1 call 2" \
    --interval 50 --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 2/2:' 10
  expect_movie_complete movie 2
  local expected="Start vantrel
A022h: localhost:toExe (myself)
$(answered "round 1 call 1")
$(answered "round 1 call 2")" places=A022h
  for ((round = 2; round <= rounds; round++)); do
    retire_objects
    outages+=($((300 + RANDOM % 500)))
    sleep "$(milliseconds "${outages[-1]}")"
    start movie "$PLAYER" movie --count 2 --text "round $round call 1" \
      --text "round $round call 2" --interval 50 --reply-timeout 30000 --linger 60000
    await_soon movie '^reply 2/2:' 10
    expect_movie_complete movie 2
    expect_count "$work/movie.out" '^late reply' 0 "round $round: replies the movie did not ask for"
    # The new movie lists itself first, unless a cycle of the bridge came between the new
    # objects and the movie's listening.
    at=$(sed -nE 's/^listening: localhost:fromExe at ([0-9A-F]+h).*/\1/p' "$work/movie.out")
    case $at in
      A010h) at=A022h ;;
      A020h) at=A010h ;;
      *) fail "round $round: the movie listened at '$at'" ;;
    esac
    places+=" $at"
    expected+="
[dots]
$at: localhost:toExe (myself)
$(answered "round $round call 1")
$(answered "round $round call 2")"
  done
  end_run
  expect_summary movie 2
  # The objects may return a moment before the movie listens: the bridge may then report the
  # missing recipient once or so, right after its progress marks or its new registration.
  awk '
    match($0, /^\.+/) { print substr($0, 1, RLENGTH); $0 = substr($0, RLENGTH + 1); afterMarks = 1 }
    $0 == "" { next }
    afterMarks && $0 == "Recipient not connected" { next }
    afterMarks && / localhost:toExe \(myself\)$/ { print; next }
    { afterMarks = 0; print }' "$work/bridge.out" >"$work/bridge-kept.out"
  expect_output "$work/bridge-kept.out" "$expected
MapViewOfFile failed"
  say "figures: $rounds players in turn, outages of ${outages[*]} ms, $(progress_marks) progress marks; $rounds registrations, one per player (at $places); $((2 * rounds)) movie calls, all answered once"
}

# --- a new player under its predecessor's lock ----------------------------------------------
#
# Rounds in which the movie is killed while another participant holds the player's lock, and a
# new one is started before that lock is let go. On Windows the new player's CreateMutex opens
# the old lock, which lives on under its name through the holder's and the bridge's handles,
# and makes a new segment under it (the stand-in does with --open-living-lock what a real player
# always does): the bridge meets the same lock with a registry that no longer lists it, which is
# the only sign of the new player, and has to list itself again. On Linux the new player puts
# its own lock in place of the old one, another object. Either way every call of every movie is
# answered, and the bridge registers once with each player.
player_reopens_lock() {
  local rounds=4 round holdMs=3000
  start movie "$PLAYER" movie --count 2 --text "round 1 call 1" --text "round 1 call 2" \
    --interval 50 --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  start_bridge
  await_soon movie '^reply 2/2:' 10
  expect_movie_complete movie 2
  for ((round = 2; round <= rounds; round++)); do
    start holder "$PLAYER" hold-lock "$holdMs"
    await_soon holder 'holding' 10
    sleep 0.2  # the bridge waits for the lock by now
    kill_participant movie || fail "round $round: the movie ended before it was killed"
    start movie "$PLAYER" movie --open-living-lock --count 2 --text "round $round call 1" \
      --text "round $round call 2" --interval 50 --reply-timeout 30000 --linger 60000
    if on_windows; then
      # Its objects exist while the holder still holds the old lock: the new player opened it.
      await_soon movie '^ready:' 10
      grep -q 'released' "$work/holder.out" &&
        fail "round $round: the holder let go before the new player was ready; hold longer than $holdMs ms"
    fi
    finish holder 10
    expect_status holder 0
    await_soon movie '^reply 2/2:' 20
    expect_movie_complete movie 2
    expect_count "$work/movie.out" '^unanswered' 0 "round $round: unanswered calls"
  done
  end_run
  expect_summary movie 2
  expect_count "$work/bridge.out" 'localhost:toExe \(myself\)$' "$rounds" "registrations"
  expect_count "$work/bridge.out" '^\.*Message sent$' $((2 * rounds)) "replies sent"
  say "figures: $rounds players in turn, each after the last was killed while a holder held its lock for $holdMs ms, the next started before the release; $rounds registrations; $((2 * rounds)) movie calls, all answered once"
}

# --- the bridge asked to stop ------------------------------------------------------------------
#
# A stop request, SIGINT (under Wine the console's Ctrl-C event, which Wine makes of the signal
# it gets), ends the bridge between two cycles, never inside the locked region: with the status
# of a Ctrl-C (130 on Linux; STATUS_CONTROL_C_EXIT, C000013Ah, of which Wine passes on the low
# byte, 58), its output written out, and the lock free, so that the next to take it finds it in
# order and not abandoned.
#
# First against a player with nobody listening, where every cycle of the bridge reports the
# missing recipient and keeps the lock for its 100 ms backoff. A cycle writes its lines as it
# ends, once it has let go of the lock; the next one takes the lock again after its 10 ms pause
# and keeps it for the next backoff. So bridges asked to stop 40 ms after such a line are asked
# while they hold the lock: that cycle ends, its line written, and no other begins. Then one
# asked while it waits for a lock held elsewhere, whose wait the request cuts short, so that it
# ends long before the holder lets go, with no "Wait timeout" and no locked region of its own;
# and some at random moments. Then, against a movie making calls, one bridge after another, each
# asked to stop at a random moment: every call is answered once, by whichever bridge then runs.
stop_requested() {
  local stopStatus=130
  on_windows && stopStatus=58
  local holdingRounds=5 randomRounds=3 calls=60 bridges=0 certain=0 latest=0 round
  start serve "$PLAYER" serve
  await serve '^ready:' 10
  for ((round = 1; round <= holdingRounds; round++)); do
    start_bridge
    await_soon bridge '^Start vantrel$' 10
    local after=$((1 + RANDOM % 3)) missed=${EPOCHREALTIME/./} deadline=$((SECONDS + 10))
    until (($(count "$work/bridge.out" '^\.*Recipient not connected$') >= after)); do
      ((SECONDS < deadline)) || fail "no missing recipient reported within 10 s"
      missed=${EPOCHREALTIME/./}
      sleep 0.005
    done
    local seenAt=${EPOCHREALTIME/./}
    sleep 0.04
    kill -INT "${pids[bridge]}"
    # The line was written between the last look that missed it and the look that saw it, as
    # its cycle let go of the lock. The request went at least afterSeen and at most sinceLine
    # after that: past the pause, and within the next cycle's hold, when both bounds hold.
    local now=${EPOCHREALTIME/./} seen
    local sinceLine=$(((now - missed) / 1000)) afterSeen=$(((now - seenAt) / 1000))
    seen=$(count "$work/bridge.out" '^\.*Recipient not connected$')
    ((sinceLine > latest)) && latest=$sinceLine
    expect_stopped "$stopStatus" serve
    if ((sinceLine < BackoffMs && afterSeen > 2 * CyclePauseMs)); then
      certain=$((certain + 1))
      expect_count "$work/bridge.out" '^\.*Recipient not connected$' "$((seen + 1))" \
        "round $round: missing-recipient reports, counting the cycle the request came in"
    fi
  done
  ((certain > 0)) || fail "no stop request was certain to come while the bridge held the lock (the latest came $latest ms after the line)"

  start holder "$PARTICIPANT" hold-lock 3000
  await_soon holder holding 10
  start_bridge
  await_soon bridge '^Start vantrel$' 10
  sleep 0.1  # its first cycle waits for the lock
  local asked=${EPOCHREALTIME/./} waitingStopMs looks=0
  kill -INT "${pids[bridge]}"
  while kill -0 "${pids[bridge]}" 2>/dev/null && ((looks < 1000)); do
    sleep 0.01
    looks=$((looks + 1))
  done
  waitingStopMs=$(((${EPOCHREALTIME/./} - asked) / 1000))
  grep -q released "$work/holder.out" &&
    fail "the bridge asked to stop while it waited ended only after the holder let go ($waitingStopMs ms)"
  expect_stopped "$stopStatus" serve
  expect_count "$work/bridge.out" '^\.*(Recipient not connected|Wait timeout)$' 0 \
    "cycles of the bridge asked to stop while it waited"
  [[ $(cat "$work/bridge.out") == "Start vantrel" ]] ||
    fail "the bridge asked to stop while it waited printed more than its banner"
  finish holder 10

  for ((round = 1; round <= randomRounds; round++)); do
    start_bridge
    await_soon bridge '^Start vantrel$' 10
    sleep "$(milliseconds $((RANDOM % 401)))"
    kill -INT "${pids[bridge]}"
    expect_stopped "$stopStatus" serve
  done
  stop_player serve
  expect_status serve 0

  start movie "$PLAYER" movie --count "$calls" --random-interval 0:60 --seed "$seed" \
    --reply-timeout 30000 --linger 60000
  await movie '^listening:' 10
  : >"$work/bridges.out"
  local deadline=$((SECONDS + 60))
  until grep -q "^reply $calls/$calls:" "$work/movie.out"; do
    ((SECONDS < deadline)) || fail "the movie's calls were not all answered within 60 s"
    start_bridge
    # Under Wine a program takes a moment to start; its request handler is there by its banner.
    on_windows && await_soon bridge '^Start vantrel$' 10
    sleep "$(milliseconds $((100 + RANDOM % 401)))"
    kill -INT "${pids[bridge]}"
    expect_stopped "$stopStatus" movie
    cat "$work/bridge.out" >>"$work/bridges.out"
  done
  stop_player movie
  expect_movie_complete movie "$calls"
  expect_summary movie "$calls"
  expect_count "$work/movie.out" '^late reply' 0 "replies the movie did not ask for"
  cp "$work/bridges.out" "$work/bridge.out"
  expect_hello_messages "$calls"
  expect_count "$work/bridge.out" '^\.*Received: ' "$calls" "calls received"
  expect_count "$work/bridge.out" '^\.*Message sent$' "$calls" "replies sent"
  say "figures: $bridges bridges asked to stop, all ending with status $stopStatus, their output whole, the lock free: $holdingRounds right after a missing-recipient line, $certain of them certainly while holding the lock (the request at most $latest ms after the line, the hold 100 ms), 1 while waiting for a held lock (ended $waitingStopMs ms after the request), $randomRounds at random moments, $((bridges - holdingRounds - 1 - randomRounds)) in turn against a movie making calls; $calls calls, all answered once"
}

# expect_stopped STATUS PLAYER: the bridge asked to stop ends with STATUS, its lines its own and
# whole, and leaves the lock free: the next to take it, the player (which looks often) or a
# participant that tries right after, gets it in order, not abandoned.
expect_stopped() {
  reap bridge 10
  expect_status bridge "$1"
  expect_own_lines stopped
  : >"$work/probe.out"
  participant probe hold-lock 0
  grep -q '^hold-lock: released$' "$work/probe.out" || fail "the stopped bridge left the lock abandoned"
  expect_count "$work/$2.out" '^note: the lock.s last owner ended' 0 "locks the stopped bridge left abandoned"
  bridges=$((bridges + 1))
}

test=${1:?usage: faults.sh TEST [SEED]}
seed=${FAULT_SEED:-${2:-1}}
RANDOM=$seed
say "seed: $seed"
test=${test//-/_}
declare -F "$test" >/dev/null || fail "no fault test named $1"
"$test"
printf 'PASS: %s\n' "$1"
