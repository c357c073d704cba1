#!/bin/sh
# Usage: package_test.sh PACKAGE...
# Unpacks each package (.deb, .tar.gz, .zip) into a scratch folder, checks that it holds the
# program, its manual and its licence, and runs the program found there on the first
# example; a Windows program runs under Wine. The licence must be where --version says it is.
# A .deb must also be one that dpkg would install, with no error or warning from lintian, a
# changelog whose latest entry is the package's version, and recommend libedit when its
# program has line editing, which opens libedit at run time. A Linux program must ask for no
# C library newer than 2.34 (Ubuntu 22.04, RHEL 9). The .zip's texts have Windows line ends,
# and its README.txt is the one written for Windows.
fail=0
# The Python module's .deb must hold the module where Debian's python3 finds it, with its
# documents, pass lintian, and print the first example's figures.
# The figures of the first example, as the dialogue's other tests expect them.
figures=$(python3 "$(dirname "$0")/support/texts.py" FIGURES) && [ -n "$figures" ] || exit 1
newest_glibc=2.34
glibc_ok() {  # glibc_ok PROGRAM: the newest glibc symbol version it needs is not past ours
  needed=$(objdump -T "$1" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  [ "$(printf '%s\n%s\n' "$needed" "$newest_glibc" | sort -V | tail -n 1)" = "$newest_glibc" ] ||
    { echo "the packaged program needs glibc $needed"; return 1; }
}
check_python() {  # check_python PACKAGE: the Python module's .deb
  dir=$(mktemp -d) || exit 1
  dpkg-deb -x "$1" "$dir" || return 1
  site=$dir/usr/lib/python3/dist-packages
  for f in usr/share/doc/python3-zenicorr/copyright usr/share/doc/python3-zenicorr/changelog.gz \
           usr/lib/python3/dist-packages/zenicorr/__init__.py usr/lib/python3/dist-packages/zenicorr/__init__.pyi; do
    [ -s "$dir/$f" ] || { echo "not in the package: $f"; return 1; }
  done
  lintian --fail-on error,warning "$1" > "$dir.log" 2>&1 ||
    { grep -v 'running with root privileges' "$dir.log"; echo "lintian finds fault with the package"; return 1; }
  version=$(dpkg-deb -f "$1" Version)
  latest=$(gzip -dc "$dir/usr/share/doc/python3-zenicorr/changelog.gz" | sed -n '1s/^zenicorr (\(.*\)).*/\1/p')
  [ "$latest" = "$version" ] ||
    { echo "the changelog's latest entry is ${latest:-not one}, the package $version"; return 1; }
  for module in "$site"/zenicorr/_core.*.so; do glibc_ok "$module" || return 1; done
  # Where Debian's python3 finds it, the module must be its own and print the dialogue's figures.
  out=$(cd "$dir" && PYTHONPATH=$site /usr/bin/python3 -c \
    'import zenicorr; assert zenicorr.__file__.startswith("'"$site"'"); print(zenicorr.reduce(30, 60, 5, 5.3))') ||
    { echo "the packaged module failed"; return 1; }
  case $out in
    *"$figures"*) ;;
    *) echo "the packaged module printed other figures"; return 1 ;;
  esac
  rm -rf "$dir" "$dir.log"
}
check() {  # check PACKAGE
  case $1 in python3-zenicorr_*.deb | */python3-zenicorr_*.deb) check_python "$1"; return ;; esac
  dir=$(mktemp -d) || exit 1
  case $1 in
    *.deb)
      dpkg-deb -x "$1" "$dir" || return 1
      prefix=$dir/usr program=$dir/usr/bin/zenicorr
      files="usr/share/man/man1/zenicorr.1.gz usr/share/doc/zenicorr/copyright
             usr/share/doc/zenicorr/changelog.gz usr/share/doc/zenicorr/README.md"
      if [ "$(id -u)" -eq 0 ]; then
        dpkg --dry-run -i "$1" > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
      fi
      # lintian warns that it should not run as root; it says nothing else of that.
      lintian --fail-on error,warning "$1" > "$dir.log" 2>&1 ||
        { grep -v 'running with root privileges' "$dir.log"; echo "lintian finds fault with the package"; return 1; }
      version=$(dpkg-deb -f "$1" Version)
      latest=$(gzip -dc "$dir/usr/share/doc/zenicorr/changelog.gz" | sed -n '1s/^zenicorr (\(.*\)).*/\1/p')
      [ "$latest" = "$version" ] ||
        { echo "the changelog's latest entry is ${latest:-not one}, the package $version"; return 1; }
      if "$program" --version | grep -q '^Line editing: libedit$'; then
        dpkg-deb -f "$1" Recommends | grep -q '^libedit[0-9]' ||
          { echo "the package does not recommend libedit"; return 1; }
      fi ;;
    *.tar.gz)
      tar -xzf "$1" -C "$dir" || return 1
      top=$(ls "$dir")
      prefix=$dir/$top program=$dir/$top/bin/zenicorr
      files="$top/share/man/man1/zenicorr.1.gz $top/share/doc/zenicorr/copyright
             $top/share/doc/zenicorr/README.md" ;;
    *.zip)
      unzip -q "$1" -d "$dir" || return 1
      top=$(ls "$dir")
      prefix=$dir/$top program="wine $dir/$top/zenicorr.exe"
      files="$top/README.txt $top/LICENSE.txt $top/zenicorr.txt"
      for command in 'type obs.txt | zenicorr' 'Get-Content obs.txt | .\zenicorr.exe'; do
        grep -qF "$command" "$dir/$top/README.txt" ||
          { echo "README.txt does not show how to pipe a batch: $command"; return 1; }
      done
      for f in README.txt LICENSE.txt zenicorr.txt; do
        ! grep -q -v "$(printf '\r')\$" "$dir/$top/$f" ||
          { echo "a line of $f does not end as Windows lines do"; return 1; }
      done ;;
    *) echo "not a package: $1"; return 1 ;;
  esac
  for f in $files; do
    [ -s "$dir/$f" ] || { echo "not in the package: $f"; return 1; }
  done
  case $1 in *.deb | *.tar.gz) glibc_ok "$program" || return 1 ;; esac
  licence=$($program --version | sed -n 's/.*licence: see \([^ ]*\) .*/\1/p')
  [ -n "$licence" ] && [ -s "$prefix/$licence" ] ||
    { echo "--version names as the licence ${licence:-no file}, which the package does not hold"; return 1; }
  # The web app, one file with its module inside, where each package keeps its documents.
  case $1 in
    *.deb) html=$dir/usr/share/doc/zenicorr/zenicorr.html ;;
    *.tar.gz) html=$dir/$top/share/doc/zenicorr/zenicorr.html ;;
    *.zip) html=$dir/$top/zenicorr.html ;;
  esac
  grep -q '<script type="application/wasm;base64" id="module">AGFzbQ' "$html" ||
    { echo "no web page with its module in the package"; return 1; }
  out=$(echo "30 60 5 5.3 0" | $program) || { echo "the packaged program failed"; return 1; }
  case $out in
    *"$figures"*) ;;
    *) echo "the packaged program printed other figures"; return 1 ;;
  esac
  rm -rf "$dir" "$dir.log"
}
for package in "$@"; do
  if check "$package"; then echo "package ok: $package"; else echo "package FAILED: $package"; fail=1; fi
done
exit $fail
