#!/bin/sh
# Renders a manual page with groff and with mandoc and fails on any message either prints.
# Usage: lint_man_page.sh groff|mandoc PAGE
set -u
case $1 in
    groff) messages=$(groff -man -ww -z "$2" 2>&1) ;;
    mandoc) messages=$(mandoc -T lint -W style "$2" 2>&1) ;;
    *) echo "unknown renderer: $1" >&2; exit 2 ;;
esac
status=$?
if [ "$status" -ne 0 ] || [ -n "$messages" ]; then
    printf '%s\n' "$messages" >&2
    echo "FAIL: $1 on $2 (status $status)" >&2
    exit 1
fi
