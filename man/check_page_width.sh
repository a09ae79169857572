#!/bin/sh
# Renders a manual page at 80 columns, as on a terminal of that width, with groff or with mandoc,
# and fails on any line wider, naming each.
# Usage: check_page_width.sh groff|mandoc PAGE
set -u
width=80
case $1 in
    groff) text=$(groff -man -Tascii -P-c -rLL=${width}n -rLT=${width}n "$2") ;;
    mandoc) text=$(mandoc -Tascii -O width=$width "$2") ;;
    *) echo "unknown renderer: $1" >&2; exit 2 ;;
esac
# Bold and underlined letters come overstruck, each a letter, a backspace and another.
backspace=$(printf '\b')
text=$(printf '%s\n' "$text" | sed "s/.$backspace//g")
wide=$(printf '%s\n' "$text" | awk -v width=$width 'length > width { print NR ": " $0 }')
if [ -n "$wide" ]; then
    printf '%s\n' "$wide" >&2
    echo "FAIL: $1 renders $2 wider than $width columns" >&2
    exit 1
fi
