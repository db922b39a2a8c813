#!/usr/bin/env bash
# examples.sh BUILD SOURCE: installs the build tree BUILD into a prefix of its own, builds the
# C++ example of SOURCE/examples/cpp against that installation as a user would (find_package,
# and pkg-config), and runs both examples against the installed stand-in player's movie: the
# Python handler behind the installed vantrel-connect, and the C++ program. Every call of the
# movie must be answered.
#
# Set by the caller: CXX (the compiler), CMAKE, EXAMPLE_FLAGS (compile and link flags the
# tree's library needs in its users, such as the sanitizers').
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
CMAKE=${CMAKE:-cmake}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-examples.XXXXXX")
prefix=$work/prefix
declare -A pids=()

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  local file
  for file in "$work"/*.out "$work"/*.err "$work"/*.log; do
    [[ -s $file ]] || continue
    printf -- '--- %s\n' "$(basename "$file")" >&2
    tail -n 30 "$file" >&2
  done
  exit 1
}
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

command -v python3 >/dev/null || { echo "no python3: skipped"; exit 77; }

# await FILE PATTERN SECONDS: until a line of FILE matches the extended regex.
await() {
  local waited=0
  until grep -qE -- "$2" "$1" 2>/dev/null; do
    ((waited < $3 * 10)) || fail "no line matching /$2/ in $(basename "$1") within $3 s"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# finish NAME SECONDS: waits for NAME to end and sets $status.
finish() {
  local waited=0
  while kill -0 "${pids[$1]}" 2>/dev/null; do
    ((waited < $2 * 10)) || fail "$1 did not end within $2 s"
    sleep 0.1
    waited=$((waited + 1))
  done
  status=0
  wait "${pids[$1]}" || status=$?
  unset "pids[$1]"
}

# answered NAME REPLY COMMAND...: the installed movie sends three calls, COMMAND (started once
# the movie listens) answers each with REPLY (a regular expression); both end on Ctrl-C.
answered() {
  local name=$1 reply=$2
  shift 2
  # Started in the background of a script, each would keep SIGINT ignored; Ctrl-C is what is
  # played here, so the launcher gives both its default back.
  env --default-signal=INT "$prefix/bin/vantrel-player" movie --count 3 --text one --text two \
    --text three --reply-timeout 20000 --linger 60000 >"$work/$name-movie.out" 2>&1 </dev/null &
  pids[movie]=$!
  await "$work/$name-movie.out" '^listening:' 20
  env --default-signal=INT "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  pids[$name]=$!
  await "$work/$name-movie.out" "^reply 3/3: $(sed 's/TEXT/three/' <<<"$reply") \\(rtt" 30
  kill -INT "${pids[$name]}"
  finish "$name" 10
  ((status == 130)) || fail "$name ended with status $status on Ctrl-C, not 130"
  kill -INT "${pids[movie]}"
  finish movie 10
  ((status == 0)) || fail "the movie against $name ended with status $status"
  local text k=0
  for text in one two three; do
    k=$((k + 1))
    grep -qE "^reply $k/3: $(sed "s/TEXT/$text/" <<<"$reply") \\(rtt" "$work/$name-movie.out" ||
      fail "call $k was not answered by $name as expected"
  done
  grep -qE '^summary: 3 calls, 3 sent, 3 answered, 0 unanswered' "$work/$name-movie.out" ||
    fail "the movie against $name: $(grep '^summary' "$work/$name-movie.out")"
  echo "ok: $name answered the movie: $(grep '^summary' "$work/$name-movie.out")"
}

# A plain install, with no component: the programs and the library's development files both, as
# whoever installs a CMake project that ships a library expects.
"$CMAKE" --install "$build" --prefix "$prefix" >"$work/install.log"
for file in bin/vantrel bin/vantrel-connect include/vantrel/endpoint.h; do
  [[ -f $prefix/$file ]] || fail "a plain install did not install $file"
done
[[ -n $(find "$prefix" -name libvantrel.a) && -n $(find "$prefix" -name vantrel.pc) &&
  -n $(find "$prefix" -name vantrelConfig.cmake) ]] ||
  fail "a plain install did not install the library, its pkg-config and its CMake files"
echo "ok: installed into $prefix, the library with the programs"

# As a user builds against an installed package: a tree of its own, the package found through
# CMAKE_PREFIX_PATH alone.
"$CMAKE" -S "$source/examples/cpp" -B "$work/example" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${EXAMPLE_FLAGS:-}" \
  -DCMAKE_EXE_LINKER_FLAGS="${EXAMPLE_FLAGS:-}" >"$work/configure.log" 2>&1 ||
  fail "configuring the C++ example against the installed package failed"
"$CMAKE" --build "$work/example" >"$work/build.log" 2>&1 ||
  fail "building the C++ example against the installed package failed"
grep -q "vantrel_DIR:PATH=$prefix/" "$work/example/CMakeCache.txt" ||
  fail "the C++ example did not find the installed package: $(grep vantrel_DIR "$work/example/CMakeCache.txt")"
echo "ok: the C++ example built against $(sed -n 's/^vantrel_DIR:PATH=//p' "$work/example/CMakeCache.txt")"

# And with pkg-config, the package's prefix taken from where its file lies.
pc_dir=$(dirname "$(find "$prefix" -name vantrel.pc | head -n 1)")
[[ -f $pc_dir/vantrel.pc ]] || fail "no vantrel.pc installed"
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --define-prefix --cflags --libs vantrel) ||
  fail "pkg-config does not read vantrel.pc"
# shellcheck disable=SC2086 # the flags are words
"$CXX" -std=c++17 ${EXAMPLE_FLAGS:-} "$source/examples/cpp/main.cpp" -o "$work/answer_calls_pc" \
  $flags 2>"$work/pkg-config-build.log" || fail "building the C++ example with pkg-config failed"
echo "ok: the C++ example built with pkg-config: $flags"

answered python 'Ok from exe!' "$prefix/bin/vantrel-connect" localhost:toExe -- \
  python3 "$source/examples/answer.py"
answered cpp 'you said: TEXT' "$work/example/answer_calls"
answered cpp-pkg-config 'you said: TEXT' "$work/answer_calls_pc"
