#!/usr/bin/env bash
# Recording a conversation and replaying it: vantrel-connect --record beside the stand-in's
# movie, vantrel-player movie --script against a native side (vantrel-connect with
# tests/connect/echo_handler's say, whose answers hold each call's text). The same scenarios
# run for the Linux build and, under Wine, for the Windows build.
#
#   recording_scenarios.sh NAME
#
# Set by the caller, beside what ../end_to_end/harness.sh needs (PLAYER, LAUNCHER, ...):
#   CONNECT     the command
#   HANDLER     echo_handler, built for the same platform
#   RECORDING   the tree's own recording, made natively (tests/connect/you_said.jsonl)
#   RECORDING_WINE  the same conversation recorded by the Windows build under Wine
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/../end_to_end/harness.sh"

readonly Movie=(movie --name app:movie --call app:native --method ask --reply-method tell)
# Generous, for a loaded machine and Wine: the outcomes are what these tests look at.
readonly Replay=(--timeout 10000)

# native NAME [HOW K]: the native side, answering "you said: TEXT" to app:movie with tell.
native() {
  local name=$1
  shift
  start "$name" "$CONNECT" app:native --method ask -- "$HANDLER" say app:movie tell "$@"
}

# replay NAME SCRIPT [HOW K] [OPTIONS...]: plays SCRIPT against a native side, to its end.
replay() {
  local name=$1 script=$2
  shift 2
  local how=()
  [[ $# -ge 2 && $1 != --* ]] && how=("$1" "$2") && shift 2
  start "$name" "$PLAYER" movie --script "$script" "${Replay[@]}" "$@"
  await "$name" '^listening: app:movie' 20
  native "$name-native" "${how[@]}"
  finish "$name" 120
  local replayed=$status
  kill -INT "${pids[$name-native]}"
  finish "$name-native" 10
  status=$replayed
}

# Lines of a file, without the carriage returns of a Windows program's standard output.
lines_of() { tr -d '\r' <"$1"; }

# printed NAME PATTERN: a line of NAME's output matches the extended regex.
printed() {
  grep -qE -- "$2" <(lines_of "$work/$1.out") || fail "no line matching /$2/ from $1"
}

# The movie's three calls recorded beside it: each event a line, in order, with its ms.
record_and_replay() {
  start movie "$PLAYER" "${Movie[@]}" --count 3 --text one --text "two words" --text three \
    --linger 60000
  await movie '^listening: app:movie' 20
  # The handler ends after its third answer: the command then ends once that answer is done,
  # seen taken by the movie, which is still there.
  start connect "$CONNECT" app:native --method ask --record "$work/recorded.jsonl" -- \
    "$HANDLER" say app:movie tell end 3
  await movie '^reply 3/3 \(tell\): you said: three' 30
  finish connect 30
  expect_status connect 0
  stop_player movie
  expect_status movie 0
  ! grep -q $'\r' "$work/recorded.jsonl" || fail "the recording has carriage returns"
  # Each line exactly, its milliseconds aside: those only go forward from the listing's 0.
  local expected=('{"event":"listening","ms":N,"name":"app:native"}') text
  for text in one "two words" three; do
    expected+=(
      "{\"event\":\"call\",\"ms\":N,\"to\":\"app:native\",\"domain\":\"localhost\",\"method\":\"ask\",\"text\":\"$text\"}"
      "{\"event\":\"send\",\"ms\":N,\"to\":\"app:movie\",\"method\":\"tell\",\"text\":\"you said: $text\",\"outcome\":\"taken\"}"
    )
  done
  local got
  got=$(sed -E 's/"ms":[0-9]+/"ms":N/' "$work/recorded.jsonl")
  [[ $got == "$(printf '%s\n' "${expected[@]}")" ]] ||
    fail "the recording is $(cat "$work/recorded.jsonl")"
  grep -oE '"ms":[0-9]+' "$work/recorded.jsonl" | cut -d: -f2 | sort -nc ||
    fail "the recording's milliseconds go back"
  head -n 1 "$work/recorded.jsonl" | grep -qF '"ms":0,' || fail "the listing is not at 0"

  # Replayed as it stands, at its times and without them.
  local timing
  for timing in "" --no-timing; do
    replay "replay$timing" "$work/recorded.jsonl" ${timing:+"$timing"}
    expect_status "replay$timing" 0
    local want=(
      '  line 1: listening app:native'
      '  line 2: call app:native ask "one"'
      '  line 3: send app:movie tell "you said: one"'
      '  line 4: call app:native ask "two words"'
      '  line 5: send app:movie tell "you said: two words"'
      '  line 6: call app:native ask "three"'
      '  line 7: send app:movie tell "you said: three"'
    )
    local got
    got=$(lines_of "$work/replay$timing.out" | grep '^  line ')
    [[ $got == "$(printf '%s\n' "${want[@]}")" ]] ||
      fail "the replay$timing printed $(cat "$work/replay$timing.out")"
    printed "replay$timing" '^summary: 3 calls, 3 taken; 3 sends expected, 3 as recorded, 0 differed, 0 missing, 0 too many; [0-9.]+ s, longest lock wait [0-9.]+ ms'
  done
}

# The tree's own recordings, made once with the stand-in's movie, natively and under Wine: each
# replays on either platform, and a native side that answers one call wrongly fails with that
# call named.
replay_kept() {
  local recording
  for recording in "$RECORDING" "$RECORDING_WINE"; do
    replay kept "$recording"
    expect_status kept 0
    printed kept '^summary: 3 calls, 3 taken; 3 sends expected, 3 as recorded, '
  done
  replay wrong "$RECORDING" wrong 2
  expect_status wrong 1
  local differences
  differences=$(lines_of "$work/wrong.out" | grep -E '^[-+] ')
  [[ $differences == '- line 5: send app:movie tell "you said: two words"
+ line 5: send app:movie tell "you said: nothing"' ]] ||
    fail "the report is $(cat "$work/wrong.out")"
  printed wrong '^summary: 3 calls, 3 taken; 3 sends expected, 2 as recorded, 1 differed, 0 missing, 0 too many'
}

# An answer missing, and one too many: each named, each a failure.
replay_failures() {
  replay missing "$RECORDING" skip 3 --timeout 6000
  expect_status missing 1
  printed missing '^- line 7: send app:movie tell "you said: three"$'
  printed missing '^\+ line 7: nothing within 6000 ms$'
  printed missing ' 2 as recorded, 0 differed, 1 missing, 0 too many'
  replay extra "$RECORDING" twice 3 --settle 5000
  expect_status extra 1
  printed extra '^\+ after the script: send app:movie tell "you said: three"$'
  printed extra ' 3 as recorded, 0 differed, 0 missing, 1 too many'
}

# A script line that is not valid: its number and reason, status 2, and nothing played (the
# player's objects are never made).
malformed_script() {
  { head -n 2 "$RECORDING"; echo '{"event":"send","to":"app:movie","method":"tell"}'; } \
    >"$work/bad.jsonl"
  local status=0
  "${launcher[@]}" "$PLAYER" movie --script "$work/bad.jsonl" >"$work/bad.out" 2>"$work/bad.err" ||
    status=$?
  ((status == 2)) || fail "a malformed script ended with $status, not 2"
  [[ ! -s "$work/bad.out" ]] || fail "a malformed script was played: $(cat "$work/bad.out")"
  grep -qxF "vantrel-player movie: $work/bad.jsonl line 3: no \"text\" field" \
    <(lines_of "$work/bad.err") || fail "the malformed line was not named: $(cat "$work/bad.err")"
}

# A recording that cannot be created ends the command before anything else with status 1; one
# that cannot be written (Linux: /dev/full) is said once, and the conversation goes on.
recording_unwritable() {
  local status=0
  "${launcher[@]}" "$CONNECT" app:native --record "$work/no/such/folder/rec.jsonl" \
    </dev/null >"$work/none.out" 2>"$work/none.err" || status=$?
  ((status == 1)) || fail "an uncreatable recording ended with $status, not 1"
  grep -q '^vantrel-connect: cannot create the recording .*no/such/folder/rec.jsonl' \
    <(lines_of "$work/none.err") || fail "no word of the recording: $(cat "$work/none.err")"
  [[ -n "${LAUNCHER:-}" ]] && return 0
  start movie "$PLAYER" "${Movie[@]}" --count 3 --linger 60000
  await movie '^listening: app:movie' 20
  start connect "$CONNECT" app:native --method ask --record /dev/full -- \
    "$HANDLER" say app:movie tell
  await movie '^reply 3/3 ' 30
  kill -INT "${pids[connect]}"
  finish connect 10
  stop_player movie
  printed movie '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered'
  local said
  said=$(grep -c 'cannot write the recording /dev/full' "$work/connect.err")
  ((said == 1)) || fail "the failing recording was said $said times: $(cat "$work/connect.err")"
}

# Linux: a recording that takes nothing (a pipe whose reader never reads) holds up no cycle:
# every call is answered while its writer is stuck, and the command still ends at a stop,
# saying once what became of the recording.
recording_stalled() {
  mkfifo "$work/stalled.pipe"
  exec 8<>"$work/stalled.pipe"
  python3 -c 'import fcntl; fcntl.fcntl(8, fcntl.F_SETPIPE_SZ, 4096)' ||
    fail "cannot make the pipe 4096 bytes"
  start movie "$PLAYER" "${Movie[@]}" --count 60 --interval 0 --linger 60000
  await movie '^listening: app:movie' 20
  start connect "$CONNECT" app:native --method ask --record "$work/stalled.pipe" -- \
    "$HANDLER" say app:movie tell
  await movie '^reply 60/60 ' 60
  kill -INT "${pids[connect]}"
  finish connect 15
  expect_status connect 130
  stop_player movie
  printed movie '^summary: 60 calls, 60 sent, 60 answered, 0 unanswered'
  local said
  said=$(grep -c '^vantrel-connect: the recording' "$work/connect.err")
  ((said == 1)) || fail "the stuck recording was said $said times: $(cat "$work/connect.err")"
  exec 8<&-
}

scenario=${1:?usage: recording_scenarios.sh SCENARIO}
scenario=${scenario//-/_}
declare -F "$scenario" >/dev/null || fail "no scenario named $1"
"$scenario"
printf 'PASS: %s\n' "$1"
