#!/usr/bin/env bash
# Patch benchmark. On a deterministic pair (a 200 MiB old file and a new one
# with scattered insertions, deletions and byte changes over about 5 %),
# in one run:
#   diff:  launcherctl diff vs bsdiff and xdelta3 -9 (time, peak memory, size)
#   apply: launcherctl apply (streaming and --in-memory) vs bspatch,
#          xdelta3 -d and zstd -d --patch-from --long=31 (time, peak memory)
# and bsdiff's own triples rewritten into our container, for a size
# comparison on the same compressor. Every output is checked against the new
# file. Times are wall clock from /usr/bin/time -v; applies take the best of
# PATCH_BENCH_RUNS rounds, all tools taking turns. The last line is
#   apply_ratio_vs_bspatch=<bspatch time / our streaming apply time>
#
# Environment: KVX_BUILD_DIR     build folder with bin/launcherctl and
#                                bin/patch_bench_pair (default build/release,
#                                built when missing)
#              PATCH_BENCH_MIB   old file size in MiB (default 200)
#              PATCH_BENCH_RUNS  apply rounds (default 3)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
ctl="$build_dir/bin/launcherctl"
pair="$build_dir/bin/patch_bench_pair"
size_mib="${PATCH_BENCH_MIB:-200}"
runs="${PATCH_BENCH_RUNS:-3}"

for tool in bsdiff bspatch xdelta3 zstd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done
if [[ ! -x "$ctl" || ! -x "$pair" ]]; then
  if [[ -n "${KVX_BUILD_DIR:-}" ]]; then
    echo "no launcherctl / patch_bench_pair in $build_dir/bin" >&2
    exit 1
  fi
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target launcherctl patch_bench_pair >/dev/null)
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-patch-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$pair" old new "$size_mib"
cat old new >/dev/null  # into the page cache

# measure NAME CMD...: runs CMD under /usr/bin/time -v; sets $wall (seconds)
# and $rss (MiB) and keeps the report in NAME.time.
measure() {
  local name="$1"
  shift
  if ! /usr/bin/time -v -o "$name.time" "$@" >"$name.log" 2>&1; then
    echo "$name failed:" >&2
    cat "$name.log" "$name.time" >&2
    exit 1
  fi
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
           n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$name.time")
}

same_as_new() { cmp -s "$1" new || { echo "$1 differs from the new file" >&2; exit 1; }; }
bytes() { stat -c %s "$1"; }
row() { printf "%-34s %9s s %7s MiB %s\n" "$@"; }

echo "pair: old $(bytes old) bytes, new $(bytes new) bytes"
echo
echo "== diff"
measure ours_diff "$ctl" diff old new ours.patch --quiet
ours_diff_time=$wall ours_diff_rss=$rss
row "launcherctl diff" "$wall" "$rss" "$(bytes ours.patch) bytes"
measure bsdiff bsdiff old new bsdiff.patch
bsdiff_time=$wall bsdiff_rss=$rss
row "bsdiff" "$wall" "$rss" "$(bytes bsdiff.patch) bytes (bzip2)"
measure xdelta_diff xdelta3 -9 -e -f -s old new xdelta.vcdiff
row "xdelta3 -9" "$wall" "$rss" "$(bytes xdelta.vcdiff) bytes"
measure zstd_diff zstd -q -f --patch-from=old --long=31 new -o zstd.patch
row "zstd --patch-from --long=31" "$wall" "$rss" "$(bytes zstd.patch) bytes"

python3 "$root/bench/patch/bsdiff_to_container.py" bsdiff.patch bsdiff_triples.patch
"$ctl" apply old check.bin bsdiff_triples.patch  # the rewrite must apply too
same_as_new check.bin
echo "bsdiff's triples in our container:  $(bytes bsdiff_triples.patch) bytes"
inflated=$(od -An -tu4 -N4 ours.patch | tr -d ' ')
echo "our patch inflated (Lu):            $inflated bytes"

echo
echo "== apply (best of $runs)"
declare -A best_time best_rss
keep() {
  if [[ -z "${best_time[$1]:-}" ]] || awk -v a="$wall" -v b="${best_time[$1]}" 'BEGIN { exit !(a < b) }'; then
    best_time[$1]=$wall
  fi
  if [[ -z "${best_rss[$1]:-}" || "$rss" -gt "${best_rss[$1]}" ]]; then best_rss[$1]=$rss; fi
}
for ((round = 0; round < runs; round++)); do
  measure streaming "$ctl" apply old out.streaming ours.patch && same_as_new out.streaming && keep streaming
  measure in_memory "$ctl" apply old out.memory ours.patch --in-memory && same_as_new out.memory && keep in_memory
  measure bspatch bspatch old out.bspatch bsdiff.patch && same_as_new out.bspatch && keep bspatch
  measure xdelta xdelta3 -d -f -s old xdelta.vcdiff out.xdelta && same_as_new out.xdelta && keep xdelta
  measure zstd zstd -q -d -f --patch-from=old --long=31 zstd.patch -o out.zstd && same_as_new out.zstd && keep zstd
  rm -f out.*
done
row "launcherctl apply (streaming)" "${best_time[streaming]}" "${best_rss[streaming]}" ""
row "launcherctl apply --in-memory" "${best_time[in_memory]}" "${best_rss[in_memory]}" ""
row "bspatch" "${best_time[bspatch]}" "${best_rss[bspatch]}" ""
row "xdelta3 -d" "${best_time[xdelta]}" "${best_rss[xdelta]}" ""
row "zstd -d --patch-from --long=31" "${best_time[zstd]}" "${best_rss[zstd]}" ""

echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "diff_time_ratio_vs_bsdiff=$(ratio "$ours_diff_time" "$bsdiff_time")"
echo "diff_memory_ratio_vs_bsdiff=$(ratio "$ours_diff_rss" "$bsdiff_rss")"
echo "patch_size_ratio_vs_bsdiff_triples=$(ratio "$(bytes ours.patch)" "$(bytes bsdiff_triples.patch)")"
echo "streaming_peak_minus_inflated_mib=$(awk -v r="${best_rss[streaming]}" -v l="$inflated" 'BEGIN { printf "%.0f", r - l / 1048576 }')"
echo "apply_ratio_vs_bspatch=$(ratio "${best_time[bspatch]}" "${best_time[streaming]}")"
