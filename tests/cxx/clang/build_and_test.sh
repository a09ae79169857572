#!/bin/sh
# Configures and builds the clang build of the conf_reader.hpp tests, then runs them.
# Usage: build_and_test.sh CLANGXX BUILD_DIR CXX_FLAGS GTEST_SOURCE_DIR LIBRARY STRINGS_LIBRARY
set -eu
clangxx=$1 build=$2 flags=$3 gtest=$4 library=$5 strings=$6
here=$(cd "$(dirname "$0")" && pwd)
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTEST_SOURCE_DIR="$gtest" \
      -DCONF_READER_LIBRARY="$library" -DCONF_READER_STRINGS_LIBRARY="$strings" >/dev/null
if ! cmake --build "$build" --parallel 4 >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi
ctest --test-dir "$build" --output-on-failure --parallel 4
