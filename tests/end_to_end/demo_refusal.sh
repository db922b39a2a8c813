#!/usr/bin/env bash
# scripts/demo refuses to start beside another bridge of this user or another stand-in player:
# one line naming the process that holds the mark, status 1, before it builds or starts
# anything. The demo goes into a private /dev/shm of its own where unshare works (as root); a
# stand-in unshare that fails makes it take the machine's /dev/shm, the test's, where the other
# program runs.
#
#   demo_refusal.sh DEMO   with BRIDGE and PLAYER set as for scenarios.sh

demo=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/harness.sh"

# Where unshare fails, and so does cmake: a demo that went past its check would end at its
# build, with a line other than the refusal.
mkdir -p "$work/bin"
for stand_in in unshare cmake; do
  printf '#!/bin/sh\nexit 1\n' >"$work/bin/$stand_in"
  chmod +x "$work/bin/$stand_in"
done

# refused NAME EXPECTED: runs the demo beside the running program NAME; it must end with status
# 1 and print exactly EXPECTED (with NAME's process ID for PID) and nothing else.
refused() {
  local name=$1 expected=${2//PID/${pids[$1]}} status=0 output
  output=$(env -u VANTREL_DEMO_PRIVATE_SHM PATH="$work/bin:$PATH" "$demo" 2>&1 </dev/null) ||
    status=$?
  ((status == 1)) || fail "beside $name the demo ended with status $status: $output"
  [[ $output == "$expected" ]] || fail "beside $name the demo said:
$output
instead of:
$expected"
}

bring_up_bridge
refused bridge "demo: another vantrel runs already (process PID) and would answer the demo's movie; stop it first"
kill -INT "${pids[bridge]}"
finish bridge 10

start player "$PLAYER" serve
await player '^ready:' 10
refused player "demo: a stand-in player runs already (process PID); stop it first with vantrel-player stop"
kill -INT "${pids[player]}"
finish player 10
expect_status player 0
