#!/bin/sh
# Usage: install_test.sh BUILD_DIR [EMULATOR [ARG...]]
# Installs the build into a scratch prefix: the program must run from there on the first
# example, and the manual and the licence must be in place, the licence where --version says
# it is (on Unix, the manual page must render without a warning).
build=$1
shift
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null || exit 1
if [ -f "$prefix/zenicorr.exe" ]; then
  program=$prefix/zenicorr.exe files="README.txt LICENSE.txt zenicorr.txt"
else
  program=$prefix/bin/zenicorr
  files="share/man/man1/zenicorr.1.gz share/doc/zenicorr/copyright share/doc/zenicorr/changelog.gz"
  # A WebAssembly module, named for what it is.
  [ -f "$program.wasm" ] && program=$program.wasm
fi
for f in $files; do
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
licence=$("$@" "$program" --version | sed -n 's/.*licence: see \([^ ]*\) .*/\1/p')
[ -n "$licence" ] && [ -s "$prefix/$licence" ] ||
  { echo "--version names as the licence ${licence:-no file}, which is not installed"; exit 1; }
figures=$(python3 "$(dirname "$0")/support/texts.py" FIGURES) && [ -n "$figures" ] || exit 1
out=$(echo "30 60 5 5.3 0" | "$@" "$program") || { echo "the installed program failed"; exit 1; }
case $out in
  *"$figures"*) ;;
  *) echo "the installed program printed other figures"; exit 1 ;;
esac
page=$prefix/share/man/man1/zenicorr.1.gz
if [ -f "$page" ] && command -v man > /dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "man -l: $warnings"; exit 1; }
fi
exit 0
