#!/bin/sh
# Installs the build into a fresh prefix, checks the installed files, then builds and runs the C and
# C++ consumer programs against it through the CMake package and through pkg-config. TABLE says
# whose string table the build links: ours is installed beside the library, the platform's is not.
# Usage: consume.sh BUILD_DIR WORK_DIR LIBDIR RUN_PATH ours|platform C_COMPILER C_FLAGS CXX_COMPILER
#        CXX_FLAGS
# (LIBDIR is the install's library directory under the prefix; RUN_PATH as for run_consumers.sh)
set -eu
build=$1 work=$2 libdir=$3 run_path=$4 table=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in include/conf_reader.h include/conf_reader.hpp "$libdir/libconf_reader.so" \
            "$libdir/pkgconfig/conf_reader.pc" "$libdir/cmake/conf_reader/conf_reader-config.cmake"; do
    [ -e "$prefix/$file" ] || { echo "FAIL: not installed: $file" >&2; exit 1; }
done
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/conf_reader.pc" ||
    { echo "FAIL: conf_reader.pc does not name the prefix it was installed to" >&2; exit 1; }
if [ "$table" = ours ] && [ ! -e "$prefix/$libdir/libsysmgr_strings.so" ]; then
    echo "FAIL: not installed: $libdir/libsysmgr_strings.so" >&2; exit 1
elif [ "$table" = platform ] && [ -e "$prefix/$libdir/libsysmgr_strings.so" ]; then
    echo "FAIL: installed our string table beside the platform's" >&2; exit 1
fi
exec "$here/run_consumers.sh" "$prefix" "$libdir" "$work" "$run_path" "$6" "$7" "$8" "$9"
