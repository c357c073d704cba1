#!/bin/sh
# Usage: transcript.sh ZENICORR NAME.in
# Runs ZENICORR on NAME.in and compares its output with NAME.out, byte for byte; it must also
# exit with status 0 and write nothing to standard error.
bin=$1 input=$2 expected=${2%.in}.out
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
"$bin" < "$input" > "$tmp/out" 2> "$tmp/err"
status=$?
fail=0
cmp -s "$expected" "$tmp/out" || { diff "$expected" "$tmp/out" | head -n 40; fail=1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; fail=1; }
[ -s "$tmp/err" ] && { echo "standard error:"; cat "$tmp/err"; fail=1; }
exit $fail
