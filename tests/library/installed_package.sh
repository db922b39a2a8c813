#!/usr/bin/env bash
# The library as a user gets it: installed from this build tree (its component `development`)
# into a scratch prefix, then a small program built against it twice, once through
# find_package(vantrel CONFIG) and once through pkg-config, outside the source tree, and run.
#
#   installed_package.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR CXX [FLAGS [TOOLCHAIN LAUNCHER]]
#
# FLAGS are the compiler flags that the build's own code needs its users to take too (the
# sanitizers' runtimes for a sanitized build, -static for Windows). A cross build gives its
# toolchain file, and the launcher that runs its programs (Wine); its toolchain looks for
# packages only under the cross compiler's root, so the package is named by vantrel_DIR there.
set -euo pipefail
build=$1 source=$2 scratch=$3 cxx=$4 extra=${5:-} toolchain=${6:-} launcher=${7:-}
cross=()
[[ -n $toolchain ]] && cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain"
                              -Dvantrel_DIR="$scratch/prefix/lib/cmake/vantrel")
run() { ${launcher:+"$launcher"} "$@" | tr -d '\r'; }
exe=${launcher:+.exe}  # Windows programs take the suffix

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --component development --prefix "$prefix" >"$scratch/install.log"
for file in include/vantrel/endpoint.h lib/libvantrel.a lib/cmake/vantrel/vantrelConfig.cmake \
            lib/cmake/vantrel/vantrelConfigVersion.cmake lib/pkgconfig/vantrel.pc; do
  [[ -f $prefix/$file ]] || { echo "not installed: $file"; exit 1; }
done

# Outside the source tree, as a user's own project.
cp -r "$source/tests/library/installed_app" "$scratch/app"
cmake -S "$scratch/app" -B "$scratch/app-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_PREFIX_PATH="$prefix" "${cross[@]}" >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/app-build" >"$scratch/build.log" || { cat "$scratch/build.log"; exit 1; }
expected="opened, stopped with 3, the endpoint stopped"
got=$(run "$scratch/app-build/app$exe")
[[ $got == "$expected" ]] || { echo "find_package build printed: $got"; exit 1; }
echo "find_package(vantrel CONFIG): built and ran"

flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vantrel)
# shellcheck disable=SC2086  # the flags are words
"$cxx" -std=c++17 -Wall -Wextra -Werror $extra "$scratch/app/app.cpp" $flags -o "$scratch/app-pc"
got=$(run "$scratch/app-pc$exe")
[[ $got == "$expected" ]] || { echo "pkg-config build printed: $got"; exit 1; }
echo "pkg-config vantrel: built and ran ($flags)"
