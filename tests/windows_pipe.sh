#!/bin/sh
# Usage: windows_pipe.sh EMULATOR PIPE_INTO PROGRAM
# A Windows pipe whose writer has gone is the end of the input, as a file's end is: the table
# and the dialogue through one, made by PIPE_INTO (a Windows program, run under EMULATOR),
# must give what they give from a file, with status 0 and nothing on standard error.
emulator=$1 pipe_into=$2 program=$3
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
# The program as the Windows side names it: Wine shows the Linux root as drive Z.
windows_program="Z:$(printf '%s' "$program" | tr / '\\')"
printf '30 60 5 5.3\n10 50 6.2 6.5\n' > "$tmp/obs"
printf '30 60 5 5.3 1\n' > "$tmp/pass"
fail=0
for args in --table ""; do
  input=$tmp/obs
  [ -z "$args" ] && input=$tmp/pass
  "$emulator" "$program" $args < "$input" > "$tmp/want" 2>&1
  "$emulator" "$pipe_into" "$windows_program" $args < "$input" > "$tmp/out" 2> "$tmp/err"
  status=$?
  [ "$status" -eq 0 ] || { echo "${args:-dialogue}: exit status $status, not 0"; fail=1; }
  [ -s "$tmp/err" ] && { echo "${args:-dialogue}: standard error:"; cat "$tmp/err"; fail=1; }
  cmp -s "$tmp/want" "$tmp/out" || { echo "${args:-dialogue}: standard output:"; diff "$tmp/want" "$tmp/out" | head -n 20; fail=1; }
done
exit $fail
