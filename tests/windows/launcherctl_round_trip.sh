#!/usr/bin/env bash
# launcherctl.exe under wine, end to end on files: publishes a release with
# a patch from a build folder whose name is Cyrillic and holds a space,
# applies the patch with both appliers and compares the results with the
# new build byte for byte.
#   launcherctl_round_trip.sh LAUNCHERCTL_EXE WINE_RUN
set -euo pipefail
exe=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/Игры дома"
mkdir -p "$root/v1/KORV_Data" "$root/v2/KORV_Data"
# A program and its next build: the tool itself and the tool cut shorter,
# so the patch has real code in it.
head -c 2000000 "$exe" >"$root/v1/KORV.exe"
head -c 2100000 "$exe" >"$root/v2/KORV.exe"
printf 'level one' >"$root/v1/KORV_Data/level.txt"
printf 'level one, mended' >"$root/v2/KORV_Data/level.txt"
printf 'same' >"$root/v1/same.txt"
cp "$root/v1/same.txt" "$root/v2/same.txt"

# wine sees the build machine's folders on drive Z:.
windows() { printf 'Z:%s' "${1//\//\\}"; }
"$wine_run" "$exe" release --new "$(windows "$root/v2")" --version 1_0_2 \
  --old "$(windows "$root/v1")" --old-version 1_0_1 --out "$(windows "$root/out")" --quiet
test -f "$root/out/version_map.txt"
grep -q '"KORV_Data/level.txt"' "$root/out/version_map.txt" || {
  echo "release paths must use /" >&2
  exit 1
}
patch="$root/out/patchs/1_0_1/KORV.exe.patch"
test -f "$patch"
for mode in "" --in-memory; do
  rm -f "$root/новый.exe"
  "$wine_run" "$exe" apply "$(windows "$root/v1/KORV.exe")" "$(windows "$root/новый.exe")" \
    "$(windows "$patch")" $mode
  cmp "$root/новый.exe" "$root/v2/KORV.exe"
done
echo "launcherctl.exe: release and both appliers agree"
