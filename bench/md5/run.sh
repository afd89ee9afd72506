#!/usr/bin/env bash
# Times the launcher's file hashing against md5sum and openssl on the same
# 600 MiB file in the page cache (best of five rounds each) and checks that
# all three agree on the digest. The last line is the ratio
# md5sum time / our time (>= 1 means at least as fast as md5sum).
#
# Environment: KVX_BUILD_DIR  build folder holding bin/md5_bench_driver
#                             (default: build/release, built when missing)
#              MD5_BENCH_MIB  file size in MiB (default 600)
#              MD5_BENCH_RUNS rounds, the best of which counts (default 5)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
driver="$build_dir/bin/md5_bench_driver"
size_mib="${MD5_BENCH_MIB:-600}"
runs="${MD5_BENCH_RUNS:-5}"

if [[ ! -x "$driver" ]]; then
  if [[ -n "${KVX_BUILD_DIR:-}" ]]; then
    echo "no driver at $driver" >&2
    exit 1
  fi
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target md5_bench_driver >/dev/null)
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-md5-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
data="$work/data.bin"

# Deterministic, incompressible content: AES-CTR keystream over zeros.
head -c "$((size_mib * 1024 * 1024))" /dev/zero |
  openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
    -iv 00000000000000000000000000000000 >"$data"
cat "$data" >/dev/null  # into the page cache

now_ns() { date +%s%N; }

# time_once OUTFILE CMD...: runs CMD with its output in OUTFILE and prints
# the wall time in nanoseconds.
time_once() {
  local out="$1"
  shift
  local start end
  start=$(now_ns)
  "$@" >"$out"
  end=$(now_ns)
  echo $((end - start))
}

# The three tools take turns in every round, so a busy moment on the machine
# hits all of them alike; each keeps its best round.
ours_ns="" md5sum_ns="" openssl_ns=""
keep_best() { if [[ -z "$1" || "$2" -lt "$1" ]]; then echo "$2"; else echo "$1"; fi; }
for ((round = 0; round < runs; round++)); do
  ours_ns=$(keep_best "$ours_ns" "$(time_once "$work/ours.txt" "$driver" "$data")")
  md5sum_ns=$(keep_best "$md5sum_ns" "$(time_once "$work/md5sum.txt" md5sum "$data")")
  openssl_ns=$(keep_best "$openssl_ns" "$(time_once "$work/openssl.txt" openssl md5 "$data")")
done
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f\n", ns / 1e9 }'; }
ours_time=$(seconds "$ours_ns")
md5sum_time=$(seconds "$md5sum_ns")
openssl_time=$(seconds "$openssl_ns")

ours_digest=$(awk '{ print $1 }' "$work/ours.txt")
md5sum_digest=$(awk '{ print $1 }' "$work/md5sum.txt")
openssl_digest=$(awk '{ print $NF }' "$work/openssl.txt")

echo "file: ${size_mib} MiB, best of $runs runs each"
echo "digest: $ours_digest"
echo "md5_bench_driver: ${ours_time} s"
echo "md5sum:           ${md5sum_time} s"
echo "openssl md5:      ${openssl_time} s"
if [[ "$ours_digest" != "$md5sum_digest" || "$ours_digest" != "$openssl_digest" ]]; then
  echo "digest mismatch: ours $ours_digest, md5sum $md5sum_digest, openssl $openssl_digest" >&2
  exit 1
fi
awk -v a="$openssl_time" -v b="$ours_time" 'BEGIN { printf "md5_ratio_vs_openssl=%.3f\n", a / b }'
awk -v a="$md5sum_time" -v b="$ours_time" 'BEGIN { printf "md5_ratio_vs_md5sum=%.3f\n", a / b }'
