# shellcheck shell=bash
# Scenarios (Linux, as root) of what another user, or a careless one, can leave under the names
# of the bridge's mark and the stand-in's presence in /dev/shm: the bridge uses only a file of
# its own there, says so and runs unguarded otherwise, and leaves what it found exactly as it
# was; the stand-in never writes into, removes or replaces another user's files. Sourced by
# scenarios.sh.

# A user no one on a test machine has: the owner of the squatters' files.
readonly Squatter=4242
# The user a bridge runs as when it must not be able to open another user's private file.
readonly Unprivileged=4243

needs_root() {
  if [[ $(id -u) -ne 0 ]]; then
    printf 'SKIP: needs root, to make files of other users\n'
    exit 77
  fi
}

# as USER: the command that runs what follows it as that user, with no groups; a program of its
# own, which execs what it runs, so that a process started through it is the program itself.
as() { printf '%s\n' setpriv --reuid="$1" --regid="$1" --clear-groups; }

# state FILE: what tells whether a file was touched: its inode, mode, owner, links and size, and
# its bytes when it is a regular file.
state() {
  stat -c '%i %f %u %h %s' "$1" 2>&1
  [[ -f $1 && ! -L $1 ]] && od -An -c "$1"
  true
}

# The cases: what stands under the mark's name, and the bridge's line for it. Each setup_* makes
# it for the bridge's user ($1, with the mark $2) and names in $watched the files to compare.
setup_squatted() {  # another user's, writable by all, locked by that user's process
  printf '%s\n' "$Squatter" >"$2"
  chown "$Squatter:$Squatter" "$2" && chmod 0666 "$2"
  local run
  mapfile -t run < <(as "$Squatter")
  start squatter "${run[@]}" flock --exclusive "$2" sleep 120
  sleep 0.2
  watched=("$2")
}
setup_private() {  # another user's, its owner's alone: a bridge of a third user may not open it
  printf '%s\n' "$Squatter" >"$2"
  chown "$Squatter:$Squatter" "$2" && chmod 0600 "$2"
  watched=("$2")
}
setup_linked() {  # a hard link to the player's lock (made once the movie is up, see below)
  ln "/dev/shm/MacromediaMutexOmega" "$2"
  watched=()
}
setup_fifo() {
  mkfifo -m 0600 "$2"
  watched=("$2")
}
setup_symlink() {
  printf 'keep me\n' >/dev/shm/vantrel-test-other
  ln -s /dev/shm/vantrel-test-other "$2"
  watched=("$2" /dev/shm/vantrel-test-other)
}
setup_writable() {  # the user's own, but writable by all
  printf '17\n' >"$2"
  chmod 0666 "$2"
  watched=("$2")
}

# case|the bridge's user|what the line says of the mark
readonly MarkCases=(
  "squatted|0|is not this user's own file (it belongs to user $Squatter)"
  "private|$Unprivileged|is not this user's own file (it belongs to user $Squatter)"
  "linked|0|has 2 links: another name stands for the same file"
  "fifo|0|is not a regular file"
  "symlink|0|is a symbolic link, not this user's own file"
  "writable|0|may be written by other users (mode 0666)"
)

# Whatever is under the mark's name, the bridge says what it found in one line, answers the
# movie's calls and ends on request as usual, and the file (and what it leads to) is unchanged.
mark_not_own() {
  needs_root
  local entry name user says mark before=() i lock_size bridge_id
  for entry in "${MarkCases[@]}"; do
    IFS='|' read -r name user says <<<"$entry"
    rm -f /dev/shm/vantrel-bridge-* /dev/shm/vantrel-test-other /dev/shm/vantrel-player
    mark=/dev/shm/vantrel-bridge-$user
    local run=()
    ((user == 0)) || mapfile -t run < <(as "$user")
    start movie "${run[@]}" "$PLAYER" movie --count 2 --interval 100 --linger 60000
    await movie '^listening:' 10
    "setup_$name" "$user" "$mark"
    before=()
    for i in "${!watched[@]}"; do before[i]=$(state "${watched[i]}"); done
    start bridge "${run[@]}" "$BRIDGE"
    await movie '^reply 2/2: Ok from exe!' 30
    bridge_id=${pids[bridge]}
    kill -TERM "${pids[bridge]}"
    finish bridge 10
    expect_status "the bridge ($name)" 143
    [[ $(cat "$work/bridge.err") == "vantrel: the mark $mark $says; a second bridge would not be noticed" ]] ||
      fail "$name: the bridge's standard error was: $(cat "$work/bridge.err")"
    for i in "${!watched[@]}"; do
      [[ $(state "${watched[i]}") == "${before[i]}" ]] || fail "$name: ${watched[i]} was changed"
    done
    if [[ $name == linked ]]; then
      # The lock is whole and works: its size, no process ID written over the mutex, its link.
      lock_size=$(stat -c '%s %h' /dev/shm/MacromediaMutexOmega)
      [[ $lock_size == "4096 2" ]] || fail "linked: the lock is now $lock_size (size, links)"
      [[ $(head -c ${#bridge_id} /dev/shm/MacromediaMutexOmega) != "$bridge_id" ]] ||
        fail "linked: the bridge wrote its process ID over the lock's mutex"
      "$PLAYER" show >"$work/show.out" 2>&1 || fail "linked: the lock is not to be had: $(cat "$work/show.out")"
    fi
    stop_player movie
    expect_status "the movie ($name)" 0
    [[ -z ${pids[squatter]:-} ]] || { kill "${pids[squatter]}"; finish squatter 10; }
  done
  rm -f /dev/shm/vantrel-bridge-* /dev/shm/vantrel-test-other
}

# The stand-in, as root, beside another user's presence (its player killed) and another user's
# leftover objects: it refuses, naming them, and writes, removes and replaces nothing of theirs;
# `stop` finds no player in a presence that no one holds.
presence_not_own() {
  needs_root
  local presence=/dev/shm/vantrel-player lock=/dev/shm/MacromediaMutexOmega before status
  printf '%s\n' "$Squatter" >"$presence"
  chown "$Squatter:$Squatter" "$presence" && chmod 0644 "$presence"
  before=$(state "$presence")
  status=0
  "$PLAYER" serve >"$work/serve.out" 2>"$work/serve.err" </dev/null || status=$?
  expect_status "serve beside another user's presence" 1
  [[ $(cat "$work/serve.err") == "vantrel-player serve: another user's player (user $Squatter) holds or left $presence; only that user can stop it or remove it" ]] ||
    fail "serve said: $(cat "$work/serve.err")"
  [[ $(state "$presence") == "$before" ]] || fail "the other user's presence was changed"
  [[ ! -e $lock ]] || fail "serve made the player's lock all the same"
  status=0
  "$PLAYER" stop >"$work/stop.out" 2>"$work/stop.err" </dev/null || status=$?
  expect_status "stop beside another user's presence" 1
  [[ $(cat "$work/stop.err") == "vantrel-player stop: no player is running" ]] ||
    fail "stop said: $(cat "$work/stop.err")"
  rm -f "$presence"

  # Leftovers of another user's killed player.
  local run
  mapfile -t run < <(as "$Squatter")
  start other "${run[@]}" "$PLAYER" serve
  await other '^ready:' 10
  kill -KILL "${pids[other]}"
  finish other 10
  rm "$presence"  # so that only the objects are the other user's
  local lock_before segment_before
  lock_before=$(state "$lock")
  segment_before=$(state /dev/shm/MacromediaFMOmega)
  status=0
  "$PLAYER" serve >"$work/serve.out" 2>"$work/serve.err" </dev/null || status=$?
  expect_status "serve beside another user's leftovers" 1
  [[ $(cat "$work/serve.err") == "vantrel-player serve: cannot create the player's lock and segment: $lock belongs to another user (user $Squatter); not replacing it" ]] ||
    fail "serve said: $(cat "$work/serve.err")"
  [[ $(state "$lock") == "$lock_before" ]] || fail "the other user's lock was changed"
  [[ $(state /dev/shm/MacromediaFMOmega) == "$segment_before" ]] ||
    fail "the other user's segment was changed"
  [[ ! -e $presence ]] || fail "serve left its presence behind"
  rm -f "$lock" /dev/shm/MacromediaFMOmega
}

# A user who is not root, with a umask that takes the owner's write bit (0277): a second bridge
# still sees the first one's mark held and refuses, and a stand-in killed under that umask
# leaves a presence that the next one takes over.
umask_marks() {
  needs_root
  local run
  mapfile -t run < <(as "$Unprivileged")
  # shellcheck disable=SC2016
  local masked=(bash -c 'umask 0277 && exec "$@"' masked)
  rm -f "/dev/shm/vantrel-bridge-$Unprivileged" /dev/shm/vantrel-player
  start first "${run[@]}" "${masked[@]}" "$BRIDGE"
  await first '^Start vantrel$' 10
  start second "${run[@]}" "${masked[@]}" "$BRIDGE"
  finish second 10
  expect_status "the second bridge" 4
  [[ $(cat "$work/second.err") == "vantrel: a bridge is running already (process ${pids[first]})" ]] ||
    fail "the second bridge said: $(cat "$work/second.err")"
  printf 'figures: the second bridge under umask 0277: %s\n' "$(cat "$work/second.err")"
  kill -TERM "${pids[first]}"
  finish first 10
  expect_status "the first bridge" 143
  [[ -z $(cat "$work/first.err") ]] || fail "the first bridge said: $(cat "$work/first.err")"

  start serve "${run[@]}" "${masked[@]}" "$PLAYER" serve
  await serve '^ready:' 10
  [[ $(stat -c %a /dev/shm/vantrel-player) == 600 ]] ||
    fail "the presence is of mode $(stat -c %a /dev/shm/vantrel-player)"
  kill -KILL "${pids[serve]}"
  finish serve 10
  start again "${run[@]}" "$PLAYER" serve
  await again '^ready:' 10
  stop_player again
  expect_status "serve after one killed under umask 0277" 0
  [[ -z $(cat "$work/again.err") ]] || fail "serve said: $(cat "$work/again.err")"
  rm -f /dev/shm/MacromediaMutexOmega /dev/shm/MacromediaFMOmega
}

# Under Wine: what another process of the session made first under the bridge's mark's name
# (Local\VantrelBridge), made by the Win32 host tests' helper: another user's mapping, one whose
# owner cannot be read, a mutex. The bridge says what it found in one line, answers the movie's
# calls and ends on request as usual. With standard error a pipe that nobody reads, that line,
# written before the first cycle, keeps a request to end from nothing: Ctrl-C ends the bridge.
readonly WineMarkCases=(
  "0|is not this user's own mapping (it belongs to user S-1-5-21-1-2-3-4242)"
  "1|is not this user's own mapping (its owner cannot be read: *)"
  "3|is not a mapping"
)
mark_not_own_wine() {
  local entry kind says line expected stopped
  for entry in "${WineMarkCases[@]}"; do
    IFS='|' read -r kind says <<<"$entry"
    start maker "$OBJECT_MAKER" "--make-object=$kind:Local\\VantrelBridge"
    await maker '^made ' 30
    start movie "$PLAYER" movie --count 2 --interval 100 --linger 60000
    await movie '^listening:' 10
    start bridge "$BRIDGE"
    await movie '^reply 2/2: Ok from exe!' 30
    kill -INT "${pids[bridge]}"
    finish bridge 10
    expect_status "the bridge (case $kind)" "$INTERRUPT_STATUS"
    line=$(cat "$work/bridge.err")
    # A pattern: its backslash escaped.
    expected="vantrel: the mark Local\\\\VantrelBridge $says; a second bridge would not be noticed"
    # shellcheck disable=SC2053  # the expected line may hold a pattern: the system's words
    [[ $line == $expected ]] ||
      fail "case $kind: the bridge's standard error was: $line"
    printf 'figures: case %s: %s\n' "$kind" "$line"
    stop_player movie
    expect_status "the movie (case $kind)" 0

    # The same line into a standard error that nobody reads.
    rm -f "$work/stalled.pipe"
    mkfifo "$work/stalled.pipe"
    exec 7<>"$work/stalled.pipe"
    head -c 65536 /dev/zero >&7
    "${launcher[@]}" "$BRIDGE" >"$work/bridge.out" 2>"$work/stalled.pipe" </dev/null 7<&- &
    pids[bridge]=$!
    sleep "$START_DELAY"
    sleep 0.5
    kill -0 "${pids[bridge]}" 2>/dev/null || fail "case $kind: the stalled bridge ended before it was asked to"
    kill -INT "${pids[bridge]}"
    stopped=$(ended_after_ms bridge)
    if ((stopped >= 10000)); then
      kill -KILL "${pids[bridge]}"
      fail "case $kind: the bridge with a stalled standard error still ran 10 s after Ctrl-C"
    fi
    finish bridge 1
    exec 7>&-
    expect_status "the stalled bridge (case $kind)" "$INTERRUPT_STATUS"
    printf 'figures: case %s, standard error stalled: the bridge ended %d ms after SIGINT\n' \
      "$kind" "$stopped"
    kill "${pids[maker]}"
    finish maker 10
  done
}
