#!/bin/sh
# Usage: table.sh NAME.in PROGRAM [ARG...]
# Runs PROGRAM --table NAME.in in the folder of NAME.in, PROGRAM --csv NAME.in where
# NAME.csv.out is beside it, and PROGRAM --csv --decimal-comma NAME.in where NAME.dc.out is,
# each with the options in NAME.args, if any, before the file. Standard output must be
# NAME.out (NAME.csv.out, NAME.dc.out), byte for byte; standard error must be NAME.err, with
# the exit status 1, or NAME.warn, with the status 0 (warnings alone), or else empty, status 0.
input=$1
shift
dir=$(dirname "$input") name=$(basename "$input" .in)
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
want_status=0 want_err=/dev/null options=
[ -f "$dir/$name.err" ] && want_status=1 want_err=$dir/$name.err
[ -f "$dir/$name.warn" ] && want_err=$dir/$name.warn
[ -f "$dir/$name.args" ] && options=$(cat "$dir/$name.args")
fail=0
for mode in table csv dc; do
  expected=$dir/$name.out flags=--table
  [ $mode = csv ] && expected=$dir/$name.csv.out flags=--csv
  [ $mode = dc ] && expected=$dir/$name.dc.out flags="--csv --decimal-comma"
  [ -f "$expected" ] || continue
  # shellcheck disable=SC2086 # the flags and options are words
  (cd "$dir" && "$@" $flags $options "$name.in") > "$tmp/out" 2> "$tmp/err"
  status=$?
  cmp -s "$expected" "$tmp/out" || { echo "$flags, standard output:"; diff "$expected" "$tmp/out" | head -n 40; fail=1; }
  cmp -s "$want_err" "$tmp/err" || { echo "$flags, standard error:"; diff "$want_err" "$tmp/err" | head -n 40; fail=1; }
  [ "$status" -eq "$want_status" ] || { echo "$flags: exit status $status, not $want_status"; fail=1; }
done
exit $fail
