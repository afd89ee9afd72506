#!/usr/bin/env bash
# Builds the patch fuzzer with clang (libFuzzer, address and undefined
# sanitizers) from the applier sources and runs it for a short time.
# Usage: run_patch_fuzzer.sh CLANGXX SOURCE_ROOT WORK_DIR SECONDS SOURCE_OR_FLAG...
set -euo pipefail
clangxx="$1" root="$2" work="$3" seconds="$4"
shift 4

mkdir -p "$work"
"$clangxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" "$@" "$root/tests/fuzz/patch_apply_fuzzer.cc" -lz -o "$work/patch_apply_fuzzer"

rm -rf "$work/corpus"
python3 "$root/tests/fuzz/make_seeds.py" "$work/corpus"
# The fuzzer's scratch files live in memory when /dev/shm is there.
scratch="$(mktemp -d /dev/shm/kvx-patch-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export KVX_FUZZ_WORKDIR="$scratch"
# -close_fd_mask=1 silences the in-memory applier's diagnostics on stdout.
cd "$work"
./patch_apply_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -close_fd_mask=1 -print_final_stats=1 corpus
