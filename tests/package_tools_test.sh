#!/bin/sh
# Usage: package_tools_test.sh BUILD_DIR
# Makes the build's packages as on a machine without the tools they need: cpack finds no
# program (every search rerooted where there is none) and the build found no groff. It must
# stop, say what to install, and leave no package behind, where CPack alone would make a .deb
# that declares no dependency, or a .zip without its manual.
build=$1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
fail=0
generators=$(sed -n 's/^set(CPACK_GENERATOR "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" | tr ';' ' ')
for generator in $generators; do
  case $generator in
    DEB) wanted="apt-get install file dpkg-dev" ;;
    ZIP) wanted="apt-get install groff-base" ;;
    *) continue ;;
  esac
  if cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$out" -D CPACK_ZENICORR_GROFF= \
       -D CMAKE_FIND_ROOT_PATH=/nonexistent -D CMAKE_FIND_ROOT_PATH_MODE_PROGRAM=ONLY \
       > "$out/log" 2>&1; then
    echo "$generator: a package made without the tools it needs"; fail=1
  elif ! tr -s ' \n' '  ' < "$out/log" | grep -q "$wanted"; then
    echo "$generator: cpack failed without saying what to install:"; cat "$out/log"; fail=1
  fi
  for package in "$out"/*.deb "$out"/*.zip; do
    [ ! -e "$package" ] || { echo "$generator: left behind: $package"; fail=1; }
  done
done
exit $fail
