#!/bin/sh
# Installs the build into a fresh prefix, checks the installed files, then builds and runs a C and
# a C++ consumer program against it twice: through the CMake package and through pkg-config. TABLE
# says whose string table the build links: ours is installed beside the library, the platform's is
# not.
# Usage: consume.sh BUILD_DIR WORK_DIR C_COMPILER FLAGS CXX_COMPILER ours|platform
set -eu
build=$1 work=$2 cc=$3 cflags=$4 cxx=$5 table=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in include/conf_reader.h include/conf_reader.hpp lib/libconf_reader.so \
            lib/pkgconfig/conf_reader.pc lib/cmake/conf_reader/conf_reader-config.cmake; do
    [ -e "$prefix/$file" ] || { echo "FAIL: not installed: $file" >&2; exit 1; }
done
if [ "$table" = ours ] && [ ! -e "$prefix/lib/libsysmgr_strings.so" ]; then
    echo "FAIL: not installed: lib/libsysmgr_strings.so" >&2; exit 1
elif [ "$table" = platform ] && [ -e "$prefix/lib/libsysmgr_strings.so" ]; then
    echo "FAIL: installed our string table beside the platform's" >&2; exit 1
fi

printf 'eth0 up\neth1 down\n' > "$work/rows"

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$("$work/cmake/consumer" "$work/rows" eth1)" = down ] || { echo "FAIL: CMake consumer" >&2; exit 1; }
[ "$("$work/cmake/consumer_cxx" "$work/rows" eth1)" = down ] ||
    { echo "FAIL: CMake C++ consumer" >&2; exit 1; }

# shellcheck disable=SC2086 # the flags are words
$cc $cflags "$here/main.c" -o "$work/pkg-consumer" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs conf_reader)
# The install first; a platform's string table may lie on the path given.
[ "$(LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/pkg-consumer" \
    "$work/rows" eth0)" = up ] ||
    { echo "FAIL: pkg-config consumer" >&2; exit 1; }
# shellcheck disable=SC2086
$cxx $cflags "$here/main.cpp" -o "$work/pkg-consumer-cxx" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs conf_reader)
[ "$(LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/pkg-consumer-cxx" \
    "$work/rows" eth0)" = up ] ||
    { echo "FAIL: pkg-config C++ consumer" >&2; exit 1; }
echo "ok: installed, found by CMake and by pkg-config"
