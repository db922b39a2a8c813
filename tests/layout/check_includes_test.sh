#!/usr/bin/env bash
# scripts/check-includes on small trees of its own making: it passes what the table allows and
# refuses, naming the file and the line, every include the table does not allow, a file in a
# folder with no row, and a table without its "may include" column.
#
#   check_includes_test.sh CHECKER
set -uo pipefail
checker=${1:?usage: check_includes_test.sh CHECKER}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-includes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

# tree NAME: a tree with a README whose table gives channel/ one file of bridge/, bridge/ all of
# channel/, and player/ both folders; each has a header, and include/vantrel/ a public one.
tree() {
  local dir=$scratch/$1
  mkdir -p "$dir"/{channel,bridge,player,include/vantrel}
  cat >"$dir/README.md" <<'TABLE'
# a tree

## Layout

| folder | what lives there | may include |
|---|---|---|
| `channel/` | the view | `bridge/host_objects.h` |
| `bridge/` | the cycle | `channel/` |
| `player/` | the stand-in | `channel/`, `bridge/` |
| `include/vantrel/` | public headers | |

## Next section

| `elsewhere/` | not the layout table | `player/` |
TABLE
  local header
  for header in channel/view.h bridge/host_objects.h bridge/console.h player/movie.h \
                include/vantrel/endpoint.h; do
    printf '#pragma once\n' >"$dir/$header"
  done
  printf '%s' "$dir"
}

# expect NAME STATUS PATTERN FILE=TEXT...: writes each FILE, runs the checker on the tree, and
# wants STATUS and a line of its output matching PATTERN.
expect() {
  local name=$1 status=$2 pattern=$3 dir file got=0
  shift 3
  dir=$(tree "$name")
  for file in "$@"; do
    mkdir -p "$(dirname "$dir/${file%%=*}")"
    printf '%b\n' "${file#*=}" >"$dir/${file%%=*}"
  done
  bash "$checker" "$dir" >"$scratch/$name.out" 2>&1 || got=$?
  if ((got != status)) || ! grep -qE -- "$pattern" "$scratch/$name.out"; then
    printf 'FAIL: %s: status %d (wanted %d), output:\n' "$name" "$got" "$status"
    sed 's/^/  /' "$scratch/$name.out"
    failures=$((failures + 1))
  else
    printf 'ok: %s\n' "$name"
  fi
}

expect allowed 0 '^includes: 5 includes in 8 files, as the layout table allows$' \
  'channel/view.cpp=#include "channel/view.h"\n#include "bridge/host_objects.h"\n#include <cstdio>\n#include "gtest/gtest.h"' \
  'bridge/cycle.cpp=#include "channel/view.h"\n#include "bridge/console.h"' \
  'player/main.cpp=#  include "movie.h"'
expect one-file-not-the-folder 1 'channel/view.cpp:2 includes bridge/console.h; channel/ may include' \
  'channel/view.cpp=#include "channel/view.h"\n#include "bridge/console.h"'
expect upwards 1 'bridge/cycle.cpp:1 includes player/movie.h' \
  'bridge/cycle.cpp=#include "player/movie.h"'
expect public-header-by-brackets 1 'player/main.cpp:1 includes include/vantrel/endpoint.h' \
  'player/main.cpp=#include <vantrel/endpoint.h>'
expect public-headers-alone 1 'include/vantrel/endpoint.h:2 includes channel/view.h; include/vantrel/ may include its own files and: nothing more' \
  'include/vantrel/endpoint.h=#pragma once\n#include "channel/view.h"'
expect folder-without-a-row 1 'elsewhere/tool.cpp: its folder has no row' \
  'elsewhere/tool.cpp=int main() {}'

dir=$(tree no-column)
sed -i 's/| may include |/| uses |/' "$dir/README.md"
got=0
bash "$checker" "$dir" >"$scratch/no-column.out" 2>&1 || got=$?
if ((got == 2)) && grep -q 'no column "may include"' "$scratch/no-column.out"; then
  printf 'ok: no-column\n'
else
  printf 'FAIL: no-column: status %d\n' "$got"
  failures=$((failures + 1))
fi

((failures == 0)) || exit 1
