#!/bin/sh
# Runs a Windows program of the cross build under Wine, in a private prefix:
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]   runs the program, with its exit status
#   wine-run.sh PREFIX --start-server [K]      prepares the prefix, starts a persistent wineserver
#                                              (and K more prefixes PREFIX-1 ... PREFIX-K, each
#                                              with a server of its own)
#   wine-run.sh PREFIX --stop-server [K]       stops those wineservers and every program in them
#
# A test to which CTest handed one of the pool's prefixes (a resource group of type
# wine_prefix, see cmake/wine.cmake) runs its programs in PREFIX-ID, ID being the one CTest
# names in CTEST_RESOURCE_GROUP_0_WINE_PREFIX ("id:2,slots:1"): a Wine server of its own, so
# that the named objects of tests side by side never meet. The pool's prefixes are copies of
# PREFIX made of hard links, which take next to no disk, but for the registry files, which each
# has a copy of its own: a Wine server writes a registry file that has more than one link in
# place (only one with a single link is replaced by a new file renamed over it), so a shared one
# would be written by every server of the pool at once. The prefixes' other files are Wine's
# own, which nothing writes once the prefix is made.
#
# Nothing here may wait for a person: there is no display, Wine's own diagnostics are off, and
# the Mono and Gecko installers that a new prefix would offer are skipped.
#
# PREFIX is made by the runner and marked as its own. A PREFIX that exists and is not empty but
# has no such mark is refused (status 73) and left untouched, with everything in it.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --start-server | PREFIX --stop-server" >&2
  exit 64
fi
prefix=$1
shift
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;  # Wine takes only an absolute WINEPREFIX
esac
base=$prefix
case ${CTEST_RESOURCE_GROUP_0_WINE_PREFIX:-} in
  id:*)
    slot=${CTEST_RESOURCE_GROUP_0_WINE_PREFIX#id:}
    slot=${slot%%,*}
    case $slot in
      '' | *[!0-9]*) echo "$0: no prefix id in '$CTEST_RESOURCE_GROUP_0_WINE_PREFIX'" >&2; exit 64 ;;
    esac
    prefix=$base-$slot
    ;;
esac

# The mark a prefix gets before this runner fills it: only a prefix with it (or with a ready
# mark, which earlier runners left) is this runner's to fill, make anew, or stop the server of.
OwnMark=.vantrel-prefix

# ownPrefix: whether the prefix is this runner's to use, or nothing yet (absent or an empty
# directory).
ownPrefix() {
  [ -e "$prefix" ] || return 0
  [ -d "$prefix" ] || return 1
  [ -f "$prefix/$OwnMark" ] && return 0
  for ready in "$prefix"/.vantrel-ready-*; do
    [ -f "$ready" ] && return 0
  done
  [ -z "$(ls -A "$prefix")" ]
}

# Pointed at anything else, such as an existing Wine prefix of someone's, it touches nothing:
# making a prefix there would remove what it holds, and stopping its server would end its
# programs.
if ! ownPrefix; then
  echo "$0: $prefix exists and was not made by this runner (it has no $OwnMark); refusing to" \
    "use, remake or remove it. Point the runner elsewhere, or remove it yourself." >&2
  exit 73
fi

WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

# Each program starts through the loader of its own width. Debian's `wine` command takes the
# 32-bit loader whenever wine32 is installed and hands a 64-bit program on through start.exe, so
# the process a caller started would not be the program, and a signal sent to it (the tests'
# Ctrl-C) would not reach the program. WINELOADER names the 64-bit loader, from which Wine finds
# the 32-bit one when a 64-bit process starts a 32-bit program; the one wineserver serves both.
Wine64=/usr/lib/wine/wine64
Wine32=/usr/lib/wine/wine
WINELOADER=$Wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINELOADER WINESERVER
[ -x "$Wine64" ] || { echo "$0: no 64-bit Wine loader at $Wine64 (install wine64)" >&2; exit 69; }

# loader PROGRAM: the loader for a PE file whose header says i386 (machine 0x14C), otherwise the
# 64-bit one (x86-64 programs, and the names of Wine's own programs, such as cmd.exe).
loader() {
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || offset=
  machine=
  [ -n "$offset" ] && machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 014c ]; then
    [ -x "$Wine32" ] || { echo "$0: $1 is a 32-bit program; install wine32" >&2; exit 69; }
    echo "$Wine32"
  else
    echo "$Wine64"
  fi
}

# A new prefix takes several seconds to create. The first program of a run may be a test
# discovery, several may start at once, so creation happens once, and counts only once it has
# finished (the ready mark), never half-way. Called under the prefix's lock, on a prefix that
# is this runner's (see ownPrefix).
createPrefix() {
  widths=64
  [ -x "$Wine32" ] && widths=64+32
  [ -f "$prefix/.vantrel-ready-$widths" ] && return 0
  # A pool's prefix is a copy of the ready base prefix, made of hard links, with a registry of
  # its own.
  if [ "$prefix" != "$base" ] && [ -f "$base/.vantrel-ready-$widths" ]; then
    rm -rf "$prefix"
    if cp -al "$base" "$prefix" && ownRegistry; then
      return 0
    fi
    echo "$0: could not copy the Wine prefix $base to $prefix" >&2
    return 1
  fi
  # Made with every loader this machine has, so that the prefix holds the 32-bit system too: a
  # prefix made before wine32 was installed cannot load 32-bit programs, and is made anew, as
  # is one whose making was cut short. Marked as this runner's before anything goes in.
  rm -rf "$prefix"
  mkdir -p "$prefix"
  touch "$prefix/$OwnMark"
  if ! "$Wine64" wineboot.exe --init >"$prefix.log" 2>&1; then
    echo "$0: could not create the Wine prefix $prefix (see $prefix.log)" >&2
    return 1
  fi
  touch "$prefix/.vantrel-ready-$widths"
}

# ownRegistry: the registry files of a pool's prefix made its own, each one still shared with
# the base prefix copied to a new file that replaces the link. Made while no server of the base
# prefix runs (see --start-server), so that none is written meanwhile.
ownRegistry() {
  for file in "$prefix"/*.reg; do
    [ -f "$file" ] || continue
    [ "$(stat -c %h "$file")" -gt 1 ] || continue
    cp "$file" "$file.own" && mv -f "$file.own" "$file" || return 1
  done
}

# Starts a server with the given persistence unless one is running. The first program of a
# server's session starts the session's own processes (services, device, plug-and-play and
# RPC services), which then live as long as the server, holding on to that first program's
# standard error. Were it a test's, CTest would wait for the test's output to end until the
# server ends. So a program of ours goes first, with its output in the log. Called under the
# prefix's lock, so that no other program slips in ahead of it.
startServer() {
  # wineserver puts itself in the background; it must not keep the caller's output open.
  "$WINESERVER" "$1" </dev/null >/dev/null 2>&1 || return 0  # one is running already
  "$Wine64" cmd.exe /c exit 0 </dev/null >>"$prefix.log" 2>&1
}

# Runs a function holding the prefix's lock. The lock lives on descriptor 9, which nothing
# started from here may inherit: a wineserver or a program of the session that kept it would
# hold the lock for as long as it lives.
locked() {
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    "$@" 9>&-
  ) 9>"$prefix.lock"
}

stopServer() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

startPersistentServer() {
  createPrefix
  # A pool's prefix made before its registry was its own gets its own now, once a run, not at
  # each program's start.
  [ "$prefix" = "$base" ] || ownRegistry
  # Persistent: the server stays up between the programs of the whole test run instead of
  # starting anew for each one.
  startServer -p
}

prepare() {
  createPrefix
  # Outside a test run, a server that ends by itself soon after its last program.
  startServer -p10
}

# poolPrefixes K: the numbers of the pool's prefixes, 1 to K.
poolPrefixes() {
  case ${1:-0} in
    *[!0-9]*) echo "$0: K must be a number, not $1" >&2; exit 64 ;;
  esac
  seq 1 "${1:-0}"
}

case $1 in
  --start-server)
    # A server left over from an interrupted run, or the short-lived one of a test discovery,
    # would refuse a second server; it ends first, and with it every program of the prefix
    # (none of ours runs before this fixture but discoveries, which are over). Named objects
    # live in the server, and only while some process holds them: nothing of value is lost.
    stopServer
    # The base prefix first, made or found ready; then the pool's, each from the base prefix,
    # side by side, while no server of the base prefix runs to write its registry; then the base
    # prefix's own server.
    if [ "$prefix" = "$base" ]; then
      locked createPrefix
      pids=
      for number in $(poolPrefixes "${2:-0}"); do
        CTEST_RESOURCE_GROUP_0_WINE_PREFIX=id:$number,slots:1 sh "$0" "$base" --start-server &
        pids="$pids $!"
      done
      for pid in $pids; do wait "$pid" || exit 1; done
    fi
    locked startPersistentServer
    ;;
  --stop-server)
    stopServer
    for number in $(poolPrefixes "${2:-0}"); do
      CTEST_RESOURCE_GROUP_0_WINE_PREFIX=id:$number,slots:1 sh "$0" "$base" --stop-server
    done
    ;;
  *)
    locked prepare
    exec "$(loader "$1")" "$@"
    ;;
esac
