#!/usr/bin/env bash
# Installs the download benchmark's release (about 1 GiB: one 600 MiB file,
# four 64 MiB files, 200 files of 1 MiB, 1000 files of 8 KiB) with
# `launcherctl update` from nginx on 127.0.0.1 over HTTPS with HTTP/2 (a CA
# made here, passed as "CaFile"), against the best verified peer: the faster
# of `aria2c -j5` and `curl -Z --parallel-max 5`, each followed by
# `md5sum -c`. Our figure is the whole run: gate, release map, downloads with
# verification, apply into the install folder, map promotion.
#
# Then updates that installation to a second build (about 5 % of the bytes
# changed) by patches, and, for comparison, by whole files, and prints both
# next to the fresh install.
#
# The update by patches runs twice: right after the install, with the old
# files still in the page cache, and once more with them dropped from it, as
# on a player's machine days after the last update (the patches then read
# the old files from disk; the whole-file update never reads them).
#
# The three updates' peak resident memory follows the times (the most of
# any round).
#
# Before the last line: patch_update_cold_ratio_vs_whole=<update by whole
# files time / update by patches time, old files not cached> and
# patch_update_ratio_vs_whole=<update by whole files time / update by
# patches time> (above 1: the patches pay off even on this fast link).
# Last line: install_ratio_vs_best_peer=<best verified peer time / our time>
#
# Environment: KVX_BUILD_DIR     build folder holding bin/launcherctl
#                                (default: build/release, built when missing)
#              INSTALL_BENCH_WORK  folder for builds and releases; kept and
#                                reused when given (default: a temporary
#                                folder, removed at the end)
#              INSTALL_BENCH_RUNS  rounds, the best of which counts (default 3)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/bench/install"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
ctl="$build_dir/bin/launcherctl"
runs="${INSTALL_BENCH_RUNS:-3}"

for tool in nginx aria2c curl openssl md5sum python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
if [[ ! -x "$ctl" ]]; then
  if [[ -n "${KVX_BUILD_DIR:-}" ]]; then
    echo "no launcherctl at $ctl" >&2
    exit 1
  fi
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target launcherctl >/dev/null)
fi

if [[ -n "${INSTALL_BENCH_WORK:-}" ]]; then
  work="$INSTALL_BENCH_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-install-bench.XXXXXX")"
fi
chmod 755 "$work"
tls="$work/tls"
ngx="$work/nginx"
site="$work/site"
out="$work/out"

nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill -QUIT "$nginx_pid"
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$out" "$work/launcher" "$work/game"
  [[ -n "${INSTALL_BENCH_WORK:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

# ---- the two builds ---------------------------------------------------------------
if [[ ! -f "$work/build1.layout" ]]; then
  rm -rf "$work/build1" "$work/build2"
  mkdir -p "$work/build1"
  openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
    -iv 00000000000000000000000000000000 </dev/zero 2>/dev/null |
    python3 "$root/bench/download/make_release.py" "$work/build1" || true
  [[ -f "$work/build1/layout.txt" ]] || { echo "build generation failed" >&2; exit 1; }
  mv "$work/build1/layout.txt" "$work/build1.layout"
fi
if [[ ! -d "$work/build2" ]]; then
  python3 "$here/change_build.py" "$work/build1" "$work/build2"
fi

# ---- CA, server certificate, nginx on a free port -------------------------------------
mkdir -p "$tls"
if [[ ! -f "$tls/server.pem" ]]; then
  ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 30 \
    -subj "/CN=kvx bench authority" 2>/dev/null
  openssl req "${ec[@]}" -keyout "$tls/server.key" -out "$tls/server.csr" \
    -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$tls/san.cnf"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
    -CAcreateserial -out "$tls/server.pem" -days 30 -extfile "$tls/san.cnf" 2>/dev/null
fi
chmod -R a+rX "$tls"
ca="$tls/ca.pem"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="https://127.0.0.1:$port/"

# ---- the releases (the gate answers name this run's port, so they are rewritten) ----
if [[ ! -f "$site/1_0_1/version_map.txt" ]]; then
  rm -rf "$site/1_0_1"
  mkdir -p "$site"
  "$ctl" release --new "$work/build1" --version 1_0_1 --out "$site/1_0_1" --quiet
fi
if [[ ! -f "$site/1_0_2/version_map.txt" ]]; then
  rm -rf "$site/1_0_2"
  echo "making release 1_0_2 with patches from 1_0_1 (takes a while once)" >&2
  "$ctl" release --new "$work/build2" --version 1_0_2 --out "$site/1_0_2" \
    --old "$work/build1" --old-version 1_0_1 --quiet
fi
gate() {  # VERSION PATCH_OPTION: the answer served at get/urls
  mkdir -p "$site/gate/get"
  python3 - "$base$1/" "$2" >"$site/gate/get/urls" <<'PY'
import json, sys
url, option = sys.argv[1], int(sys.argv[2])
others = {"DlcAddr": [url + "no-launcher/"], "PatchOption": option}
print(json.dumps({"DlcAddr": [url], "Others": json.dumps(others)}, indent="\t"))
PY
}
chmod -R a+rX "$site"

rm -rf "$ngx"
mkdir -p "$ngx/logs" "$ngx/temp"
cat >"$ngx/nginx.conf" <<CONF
worker_processes auto;
pid $ngx/nginx.pid;
error_log $ngx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $ngx/temp/body;
  proxy_temp_path $ngx/temp/proxy;
  fastcgi_temp_path $ngx/temp/fastcgi;
  uwsgi_temp_path $ngx/temp/uwsgi;
  scgi_temp_path $ngx/temp/scgi;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $tls/server.pem;
    ssl_certificate_key $tls/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $site;
  }
}
CONF
nginx -p "$ngx" -c "$ngx/nginx.conf"
for _ in $(seq 50); do [[ -s "$ngx/nginx.pid" ]] && break; sleep 0.1; done
nginx_pid=$(cat "$ngx/nginx.pid")
curl -sf --cacert "$ca" -o /dev/null "${base}1_0_1/version_map.txt" ||
  { echo "nginx does not answer over HTTPS" >&2; exit 1; }

# ---- timing ------------------------------------------------------------------------------
measure() {  # CMD...: prints "<wall s>" of CMD, fails when it fails
  local TIMEFORMAT='%R' status=0
  { time "$@" >"$work/last.out" 2>&1; } 2>"$work/last.time" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "failed ($status): $*" >&2
    tail -5 "$work/last.out" >&2
    return 1
  fi
  cat "$work/last.time"
}
declare -A best
keep() {  # NAME SECONDS
  if [[ -z "${best[$1]:-}" ]] || awk -v a="$2" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
    best[$1]="$2"
  fi
}
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# A launcher folder that knows only the gate and the CA.
fresh_launcher() {
  rm -rf "$work/launcher" "$work/game"
  mkdir -p "$work/launcher/save"
  printf '{"GateURLs": ["%sgate/"], "CaFile": "%s"}\n' "$base" "$ca" \
    >"$work/launcher/save/setting.json"
  sync
}
update() {
  /usr/bin/time -f %M -o "$work/last.rss" "$ctl" update --root "$work/launcher" --install-dir "$work/game"
}
declare -A peak_kib
peak() {  # NAME: keeps the largest peak resident size of the last update
  local kib
  kib=$(tail -1 "$work/last.rss")
  if [[ -z "${peak_kib[$1]:-}" ]] || ((kib > peak_kib[$1])); then peak_kib[$1]=$kib; fi
}
# Drops the installed files from the page cache (clean pages only: after a
# sync every page is clean).
drop_game_from_cache() {
  sync
  python3 - "$work/game" <<'PY'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}
check_install() {  # VERSION: every file matches that release's build
  local build="$1"
  (cd "$work/game" && md5sum -c --quiet "$work/$build.md5") ||
    { echo "installation differs from $build" >&2; exit 1; }
}
for build in build1 build2; do
  [[ -f "$work/$build.md5" ]] ||
    (cd "$work/$build" && find . -type f -printf '%P\n' | sort | xargs md5sum >"$work/$build.md5")
done

awk -v b="${base}1_0_1/" '{ print b $2; print "  out=" $2 }' "$work/build1.layout" >"$work/aria2.list"
awk -v b="${base}1_0_1/" -v o="$out" '{ print "url = \"" b $2 "\""; print "output = \"" o "/" $2 "\"" }' \
  "$work/build1.layout" >"$work/curl.list"
verify() { (cd "$out" && md5sum -c --quiet "$work/build1.md5"); }
run_peer() {  # NAME CMD...
  local name="$1" wall check
  shift
  rm -rf "$out"; sync; mkdir -p "$out"
  wall=$(measure "$@")
  check=$(measure verify) || { echo "$name: md5sum -c failed" >&2; exit 1; }
  keep "$name" "$(sum "$wall" "$check")"
}

for ((round = 1; round <= runs; round++)); do
  gate 1_0_1 2
  fresh_launcher
  keep install "$(measure update)"
  check_install build1

  gate 1_0_2 2
  keep "update by patches" "$(measure update)"
  peak "update by patches"
  check_install build2

  gate 1_0_1 2
  fresh_launcher
  update >/dev/null 2>&1
  gate 1_0_2 2
  drop_game_from_cache
  keep "update by patches, cold" "$(measure update)"
  peak "update by patches, cold"
  check_install build2

  gate 1_0_1 2
  fresh_launcher
  update >/dev/null 2>&1
  gate 1_0_2 0
  keep "update by whole files" "$(measure update)"
  peak "update by whole files"
  check_install build2

  run_peer aria2c aria2c -j5 -x5 -s5 -k32M -q --console-log-level=error --summary-interval=0 \
    --allow-overwrite=true --auto-file-renaming=false --file-allocation=falloc \
    --ca-certificate="$ca" -d "$out" -i "$work/aria2.list"
  run_peer curl curl -Z --parallel-max 5 -s -S -f --create-dirs --cacert "$ca" -K "$work/curl.list"
done

bytes=$(awk '{ s += $1 } END { print s }' "$work/build1.layout")
patch_bytes=$(du -sb "$site/1_0_2/patchs" | cut -f1)
echo "release: $(wc -l <"$work/build1.layout") files, $bytes bytes; patches to 1_0_2: $patch_bytes bytes; best of $runs rounds; $(nproc) cores"
printf '%-44s %8s %9s\n' run time_s MB/s
line() { awk -v l="$1" -v w="$2" -v b="$bytes" 'BEGIN { printf "%-44s %8.3f %9.1f\n", l, w, b / 1e6 / w }'; }
line "launcherctl update (fresh install)" "${best[install]}"
line "aria2c -j5 + md5sum -c" "${best[aria2c]}"
line "curl -Z --parallel-max 5 + md5sum -c" "${best[curl]}"
printf '%-44s %8.3f\n' "launcherctl update 1_0_1 -> 1_0_2, patches" "${best[update by patches]}"
printf '%-44s %8.3f\n' "launcherctl update 1_0_1 -> 1_0_2, patches, cold" \
  "${best[update by patches, cold]}"
printf '%-44s %8.3f\n' "launcherctl update 1_0_1 -> 1_0_2, whole" "${best[update by whole files]}"
for name in "update by patches" "update by patches, cold" "update by whole files"; do
  awk -v l="peak resident MiB, $name" -v k="${peak_kib[$name]}" \
    'BEGIN { printf "%-44s %8.1f\n", l, k / 1024 }'
done
awk -v w="${best[update by whole files]}" -v p="${best[update by patches, cold]}" \
  'BEGIN { printf "patch_update_cold_ratio_vs_whole=%.3f\n", w / p }'
awk -v w="${best[update by whole files]}" -v p="${best[update by patches]}" \
  'BEGIN { printf "patch_update_ratio_vs_whole=%.3f\n", w / p }'
best_peer=$(awk -v a="${best[aria2c]}" -v b="${best[curl]}" 'BEGIN { print (a < b ? a : b) }')
awk -v p="$best_peer" -v o="${best[install]}" 'BEGIN { printf "install_ratio_vs_best_peer=%.3f\n", p / o }'
