#!/bin/sh
# Builds the C and the C++ consumer against an installed copy of the library, each through the
# CMake package and through pkg-config, and runs all four on a two-row file.
# Usage: run_consumers.sh PREFIX LIBDIR WORK_DIR RUN_PATH C_COMPILER C_FLAGS CXX_COMPILER CXX_FLAGS
#        [CMAKE_ARG...]
# RUN_PATH "origin": the installed library finds the string table beside it by its own run path,
# so the CMake-built consumers (CMake gives them a run path to the library) need no
# LD_LIBRARY_PATH. "none", as in system packages: every consumer runs with LD_LIBRARY_PATH.
set -eu
prefix=$1 libdir=$2 work=$3 run_path=$4 cc=$5 cflags=$6 cxx=$7 cxxflags=$8
shift 8
here=$(cd "$(dirname "$0")" && pwd)
lib=$prefix/$libdir
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work"
printf 'eth0 up\neth1 down\n' > "$work/rows"

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" "$@" >/dev/null
cmake --build "$work/cmake" >/dev/null
# The install first; a platform's string table may lie on the path given.
search=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
run_cmake_built() {
    if [ "$run_path" = origin ]; then "$@"; else LD_LIBRARY_PATH=$search "$@"; fi
}
for program in consumer consumer_cxx; do
    [ "$(run_cmake_built "$work/cmake/$program" "$work/rows" eth1)" = down ] ||
        fail "CMake $program"
done

# The examples as the development package installs them: a project of their own, built against the
# install.
cmake -S "$here/../../examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" "$@" >/dev/null
cmake --build "$work/examples" >/dev/null
[ "$(run_cmake_built "$work/examples/list_rows" "$work/rows" 2 eth1)" = "$(printf 'eth1\tdown')" ] ||
    fail "the examples built against the install"

# The library's own needs are found at link time through -rpath-link, as no run path names them.
# The .pc file names the prefix it was installed to: packages unpacked elsewhere are told theirs.
pc=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --define-variable=prefix="$prefix" \
     --cflags --libs conf_reader)
# shellcheck disable=SC2086 # the flags are words
$cc $cflags "$here/main.c" -o "$work/pkg-consumer" $pc -Wl,-rpath-link,"$lib"
# shellcheck disable=SC2086
$cxx $cxxflags "$here/main.cpp" -o "$work/pkg-consumer_cxx" $pc -Wl,-rpath-link,"$lib"
for program in pkg-consumer pkg-consumer_cxx; do
    [ "$(LD_LIBRARY_PATH="$search" "$work/$program" "$work/rows" eth0)" = up ] ||
        fail "pkg-config $program"
done
echo "ok: C and C++ consumers found the library by CMake and by pkg-config; the examples built"
