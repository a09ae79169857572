#!/bin/sh
# Every test program of a build, and every start of the tool in its tests, under memcheck.
# No error, no leak, no descriptor left open by a test program, nothing left in the temporary
# folder. The programs are those the build's tests start, each GoogleTest program once and whole;
# the tool's tests run through ctest in BUILD_DIR with the tool and the example programs started
# under memcheck, holding LOCK_FILE (flock) if given, as no other test run of that tree may share
# its temporary folder and install prefix meanwhile. Jobs: CTEST_PARALLEL_LEVEL, else every
# processor.
# Usage: run_memcheck.sh BUILD_DIR LOG_DIR [LOCK_FILE]
set -eu
memcheck="valgrind --error-exitcode=99 --leak-check=full --track-fds=yes
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible"

# Whether the process of a log left open a descriptor it did not inherit.
left_open() {
    awk '/Open file descriptor [0-9]+:/ { getline; if ($0 !~ /inherited from parent/) found = 1 }
         END { exit !found }' "$1"
}

if [ "${1:-}" = --one ]; then
    # One program: --one LOG_DIR "WORKING_DIR<tab>PROGRAM<tab>ARGUMENT..."; its verdict is left in
    # LOG_DIR/NAME.verdict.
    logs=$2
    tab=$(printf '\t')
    set -f
    IFS=$tab
    # shellcheck disable=SC2086 # the line is split at its tabs
    set -- $3
    unset IFS
    set +f
    dir=$1
    shift
    name=$(basename "$1")
    log=$logs/$name
    # The forked children of a test log beside it, each under its own process id.
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && exec $memcheck --log-file="$log.%p.valgrind" "$@") >"$log.out" 2>&1 &
    pid=$!
    if ! wait "$pid"; then
        echo "failed" >"$log.verdict"
    elif grep -q "ERROR SUMMARY: [1-9]" "$log".*.valgrind; then
        echo "failed in a child" >"$log.verdict"
    elif left_open "$log.$pid.valgrind"; then
        echo "left a descriptor open" >"$log.verdict"
    else
        echo "clean" >"$log.verdict"
    fi
    exit 0
fi

build=$(cd "$1" && pwd)
logs=$2
lock=${3:-}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
rm -rf "$logs"
mkdir -p "$logs/tmp" "$logs/tool"
logs=$(cd "$logs" && pwd)
export TMPDIR="$logs/tmp"

# Every command of a test that starts a program of the build, in its working folder, less
# GoogleTest's choice of one case: each program runs whole, once.
ctest --test-dir "$build" --show-only=json-v1 |
    jq -r --arg build "$build/" '.tests[] | select(.command[0] | startswith($build)) |
        [((.properties // [])[] | select(.name == "WORKING_DIRECTORY") | .value) // $build,
         (.command[] | select(startswith("--gtest_") | not))] | join("\t")' |
    sort -u >"$logs/programs"
[ -s "$logs/programs" ] || { echo "FAIL: no test program in $build" >&2; exit 1; }
xargs -d '\n' -P "$jobs" -n 1 "$0" --one "$logs" <"$logs/programs"

# The tool's tests, each start of the tool (or of an example) a process of its own under memcheck.
tool_status=0
set -- ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -R '^(tool|examples)[.]'
if [ -n "$lock" ]; then
    set -- flock "$lock" "$@"
fi
CONF_READER_TOOL_LAUNCHER="$memcheck --log-file=$logs/tool/start.%p.valgrind" "$@" \
    >"$logs/tool.out" 2>&1 || tool_status=$?

failed=0
for verdict in "$logs"/*.verdict; do
    name=$(basename "$verdict" .verdict)
    echo "memcheck $name: $(cat "$verdict")"
    if [ "$(cat "$verdict")" != clean ]; then
        failed=$((failed + 1))
        cat "$logs/$name".*.valgrind
        tail -n 40 "$logs/$name.out"
    fi
done
total=$(wc -l <"$logs/programs")
echo "memcheck: $((total - failed)) of $total programs clean"

# The tool holds the pipe of the library's diagnostics for its whole life, by design, so its
# descriptors at exit are not judged; the library's are, by the programs above.
starts=$(find "$logs/tool" -name '*.valgrind' | wc -l)
dirty=$(grep -l "ERROR SUMMARY: [1-9]" "$logs/tool"/*.valgrind 2>/dev/null || true)
if [ "$tool_status" -ne 0 ] || [ -n "$dirty" ] || [ "$starts" -eq 0 ]; then
    failed=$((failed + 1))
    cat "$logs/tool.out"
    for log in $dirty; do
        cat "$log"
    done
    echo "memcheck tool: failed ($starts starts under memcheck, ctest status $tool_status)"
else
    echo "memcheck tool: clean, $starts starts of the tool and the examples"
fi

if [ -n "$(ls -A "$TMPDIR")" ]; then
    echo "memcheck: the programs left in $TMPDIR:" && ls -A "$TMPDIR"
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ]
