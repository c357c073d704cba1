#!/bin/sh
# Usage: table.sh NAME.in PROGRAM [ARG...]
# Runs PROGRAM --table NAME.in in the folder of NAME.in, and PROGRAM --csv NAME.in where
# NAME.csv.out is beside it. Standard output must be NAME.out (NAME.csv.out), byte for byte;
# standard error must be NAME.err, or empty where there is none, and the exit status 1 where
# NAME.err is, else 0.
input=$1
shift
dir=$(dirname "$input") name=$(basename "$input" .in)
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
want_status=0 want_err=/dev/null
[ -f "$dir/$name.err" ] && want_status=1 want_err=$dir/$name.err
fail=0
for mode in table csv; do
  expected=$dir/$name.out
  [ $mode = csv ] && expected=$dir/$name.csv.out
  [ -f "$expected" ] || continue
  (cd "$dir" && "$@" --$mode "$name.in") > "$tmp/out" 2> "$tmp/err"
  status=$?
  cmp -s "$expected" "$tmp/out" || { echo "--$mode, standard output:"; diff "$expected" "$tmp/out" | head -n 40; fail=1; }
  cmp -s "$want_err" "$tmp/err" || { echo "--$mode, standard error:"; diff "$want_err" "$tmp/err" | head -n 40; fail=1; }
  [ "$status" -eq "$want_status" ] || { echo "--$mode: exit status $status, not $want_status"; fail=1; }
done
exit $fail
