#!/bin/sh
# Usage: install_test.sh BUILD_DIR
# Installs the build into a scratch prefix: the program must run from there, and its manual
# page must be in place and render without a warning.
build=$1
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null || exit 1
page=$prefix/share/man/man1/zenicorr.1
[ -f "$page" ] || { echo "no manual page at $page"; exit 1; }
out=$(echo "30 60 5 5.3 0" | "$prefix/bin/zenicorr") || { echo "the installed program failed"; exit 1; }
case $out in
  *"B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191."*) ;;
  *) echo "the installed program printed other figures"; exit 1 ;;
esac
if command -v man > /dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "man -l: $warnings"; exit 1; }
fi
exit 0
