#!/usr/bin/env bash
# The C peer that the channel's description lists:
#
#   peer_example.sh listing DOCUMENT SOURCE   the document's C listing is SOURCE, byte for byte
#   peer_example.sh run SOURCE PLAYER         SOURCE compiles with the system's C compiler, with
#                                             every warning an error, and answers the calls of
#                                             PLAYER's movie on the real objects
set -u

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

case $1 in
  listing)
    # The one block fenced as C.
    listing=$(awk '/^```c$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$2")
    [[ -n $listing ]] || fail "$2 has no C listing"
    diff <(printf '%s\n' "$listing") "$3" >&2 ||
      fail "the C listing in $2 is not $3 (< the listing, > the file)"
    ;;
  run)
    source=$2 player=$3
    work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-peer.XXXXXX")
    movie_pid=
    trap '[[ -n $movie_pid ]] && kill "$movie_pid" 2>/dev/null; wait; rm -rf "$work"' EXIT
    # As its first lines say it is built.
    "${CC:-cc}" -std=c11 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror -O2 \
      -o "$work/peer" "$source" -pthread -lrt || fail "the peer does not compile"
    "$player" movie --count 3 --interval 50 --reply-timeout 5000 >"$work/movie" 2>&1 </dev/null &
    movie_pid=$!
    status=0
    timeout 30 "$work/peer" 3 >"$work/peer.out" 2>&1 </dev/null || status=$?
    wait "$movie_pid"
    movie_status=$?
    movie_pid=
    ((status == 0)) || fail "the peer ended with status $status: $(cat "$work/peer.out")"
    ((movie_status == 0)) || fail "the movie ended with status $movie_status: $(cat "$work/movie")"
    expected=$(printf 'call: hello %d\nanswered %d/3\n' 1 1 2 2 3 3)
    [[ $(cat "$work/peer.out") == "$expected" ]] ||
      fail "the peer printed: $(cat "$work/peer.out")"
    for n in 1 2 3; do
      grep -qE "^reply $n/3: Ok from a C peer \(rtt" "$work/movie" ||
        fail "the movie got no reply to call $n: $(cat "$work/movie")"
    done
    grep -qE '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered' "$work/movie" ||
      fail "the movie's summary: $(grep '^summary' "$work/movie")"
    ;;
  *)
    fail "usage: $0 listing DOCUMENT SOURCE | run SOURCE PLAYER"
    ;;
esac
