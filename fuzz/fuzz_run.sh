#!/bin/sh
# Runs one libFuzzer target for $CONF_READER_FUZZ_SECONDS seconds (10 unless told), keeping what it
# finds in a folder of the build tree and only reading the checked-in corpus.
# Usage: fuzz_run.sh TARGET FOUND_DIR CORPUS_DIR
set -e
target=$1 found=$2 corpus=$3
mkdir -p "$found"
exec "$target" -max_total_time="${CONF_READER_FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$found/" "$found" "$corpus"
