#!/usr/bin/env bash
# The Windows folder as make windows leaves it: the five programs, each
# linked with nothing but Windows' own DLLs (a mingw runtime DLL would be
# missing on the user's machine), and the front ends starting from it.
#   dist_test.sh DIST OBJDUMP WINE_RUN
set -u
dist=$1 objdump=$2 run=$3
status=0
fail() { echo "FAIL: $*"; status=1; }
system_dll='^(kernel32|msvcrt|advapi32|shell32|user32|ucrtbase|bcrypt|ntdll|api-ms-win-.*)\.dll$'
for program in tvrepl.exe tvseek.exe grep.com qmac.exe q.exe; do
  file=$dist/$program
  if [ ! -f "$file" ]; then
    fail "$program is not in $dist"
    continue
  fi
  while read -r dll; do
    echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dll" || fail "$program needs $dll"
  done < <("$objdump" -p "$file" | awk '/DLL Name:/ {print $3}')
done
# Usage on standard output and status 0, as on Linux; qmac.exe's usage is
# an error (status 2).
for program in tvrepl.exe tvseek.exe; do
  [ -f "$dist/$program" ] || continue
  out=$("$run" "$dist/$program" '?' 2>&1)
  code=$?
  [ $code -eq 0 ] || fail "$program ? ended with $code: $out"
  echo "$out" | grep -q 'Usage' || fail "$program ? printed: $out"
done
if [ -f "$dist/qmac.exe" ]; then
  out=$("$run" "$dist/qmac.exe" 2>&1)
  code=$?
  [ $code -eq 2 ] || fail "qmac.exe without words ended with $code"
  echo "$out" | grep -q 'usage: qmac.exe' || fail "qmac.exe printed: $out"
fi
[ $status -eq 0 ] && echo "the Windows folder holds the five programs, each ready to run"
exit $status
