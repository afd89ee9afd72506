#!/usr/bin/env bash
# Downloads a deterministic release of about 1 GiB (one 600 MiB file, four
# 64 MiB files, 200 files of 1 MiB, 1000 files of 8 KiB) from nginx on
# 127.0.0.1, over HTTPS with HTTP/2 (a CA made here, handed to every client)
# and over plain HTTP/1.1, with:
#   - the launcher's engine (download_bench_driver: every file queued with
#     its MD5, all results awaited, so verification is included; also once
#     without the digests, for comparison with the peers' raw speed);
#   - aria2c -j5 -x5 -s5 -k32M, then md5sum -c of what it fetched;
#   - curl -Z --parallel-max 5, then md5sum -c.
# Prints wall time, MB/s and CPU seconds per GiB for each (peers also
# without the md5sum step), then
#   raw_ratio_vs_curl=<curl -Z time / our unverified time>, over HTTPS,
# and as the last line
#   ratio_vs_best_peer=<best verified peer time / our time>, both over HTTPS.
#
# Environment: KVX_BUILD_DIR  build folder holding bin/download_bench_driver
#                             (default: build/release, built when missing)
#              DL_BENCH_WORK  folder for the release and the downloads; kept
#                             and reused when given (default: a temporary
#                             folder, removed at the end)
#              DL_BENCH_RUNS  rounds, the best of which counts per tool
#                             (default 3)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/bench/download"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
driver="$build_dir/bin/download_bench_driver"
runs="${DL_BENCH_RUNS:-3}"

PATH="$PATH:/usr/sbin:/sbin"  # nginx lives there
for tool in nginx aria2c curl openssl md5sum python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

if [[ ! -x "$driver" ]]; then
  if [[ -n "${KVX_BUILD_DIR:-}" ]]; then
    echo "no driver at $driver" >&2
    exit 1
  fi
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target download_bench_driver >/dev/null)
fi

if [[ -n "${DL_BENCH_WORK:-}" ]]; then
  work="$DL_BENCH_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-download-bench.XXXXXX")"
fi
# nginx's workers may run as another user: they must be able to read.
chmod 755 "$work"
release="$work/release"
out="$work/out"
tls="$work/tls"
ngx="$work/nginx"

nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill -QUIT "$nginx_pid"
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$out"
  [[ -n "${DL_BENCH_WORK:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

# ---- the release: AES-CTR keystream cut into files, digests listed ----------
if [[ ! -f "$release/manifest.txt" ]]; then
  rm -rf "$release"
  mkdir -p "$release"
  openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
    -iv 00000000000000000000000000000000 </dev/zero 2>/dev/null |
    python3 "$here/make_release.py" "$release" || true
  [[ -f "$release/layout.txt" ]] || { echo "release generation failed" >&2; exit 1; }
  (cd "$release" && awk '{ print $2 }' layout.txt | xargs md5sum >MD5SUMS)
  # "<size> <md5> <path>" for the driver, in layout order.
  paste -d' ' <(awk '{ print $1 }' "$release/layout.txt") \
    <(awk '{ print $1, $2 }' "$release/MD5SUMS") >"$release/manifest.txt"
fi
chmod -R a+rX "$release"
files=$(wc -l <"$release/manifest.txt")
bytes=$(awk '{ s += $1 } END { print s }' "$release/manifest.txt")

# ---- a CA and a server certificate for 127.0.0.1 ------------------------------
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

# ---- nginx with its own prefix on two free ports -----------------------------------
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
https_port=$(free_port)
http_port=$(free_port)
while [[ "$http_port" == "$https_port" ]]; do http_port=$(free_port); done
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
    listen 127.0.0.1:$https_port ssl http2;
    ssl_certificate $tls/server.pem;
    ssl_certificate_key $tls/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $release;
  }
  server {
    listen 127.0.0.1:$http_port;
    root $release;
  }
}
CONF
nginx -p "$ngx" -c "$ngx/nginx.conf"
for _ in $(seq 50); do [[ -s "$ngx/nginx.pid" ]] && break; sleep 0.1; done
nginx_pid=$(cat "$ngx/nginx.pid")
https_base="https://127.0.0.1:$https_port/"
http_base="http://127.0.0.1:$http_port/"
curl -sf --cacert "$ca" -o /dev/null "${https_base}small/00/s0000.dat" || {
  echo "nginx does not serve the release over HTTPS (see $ngx/logs/error.log)" >&2
  exit 1
}

# ---- the peers' URL lists ------------------------------------------------------------
make_lists() {  # BASE -> $work/aria2.<tag>, $work/curl.<tag>
  local base="$1" tag="$2"
  awk -v b="$base" '{ print b $3; print "  out=" $3 }' "$release/manifest.txt" >"$work/aria2.$tag"
  awk -v b="$base" -v o="$out" '{ print "url = \"" b $3 "\""; print "output = \"" o "/" $3 "\"" }' \
    "$release/manifest.txt" >"$work/curl.$tag"
}
make_lists "$https_base" https
make_lists "$http_base" http

# ---- timing ---------------------------------------------------------------------------------
# measure CMD...: runs CMD (output discarded); prints "<wall s> <cpu s>" of it
# and its children, or fails when CMD fails.
measure() {
  local TIMEFORMAT='%R %U %S' status=0
  { time "$@" >/dev/null 2>"$work/last.err"; } 2>"$work/last.time" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "failed ($status): $*" >&2
    tail -5 "$work/last.err" >&2
    return 1
  fi
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/last.time"
}
verify() { (cd "$out" && md5sum -c --quiet "$release/MD5SUMS"); }
fresh_out() { rm -rf "$out"; sync; mkdir -p "$out"; }

declare -A best_wall best_cpu
keep() {  # NAME WALL CPU: keeps the fastest round
  local name="$1" wall="$2" cpu="$3"
  if [[ -z "${best_wall[$name]:-}" ]] ||
    awk -v a="$wall" -v b="${best_wall[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_wall[$name]="$wall"
    best_cpu[$name]="$cpu"
  fi
}

run_ours() {  # PROTO BASE CA|"" [--no-verify]
  local proto="$1" base="$2" ca_arg="$3" mode="${4:-}"
  fresh_out
  local args=()
  [[ -n "$mode" ]] && args+=("$mode")
  args+=("$release/manifest.txt" "$base" "$out")
  [[ -n "$ca_arg" ]] && args+=("$ca_arg")
  local result
  result=$(measure "$driver" "${args[@]}") || return 1
  read -r wall cpu <<<"$result"
  keep "ours:$proto${mode:+:raw}" "$wall" "$cpu"
  # Our figure already includes verification; md5sum here only confirms
  # that the files are right.
  verify >/dev/null || { echo "ours ($proto): md5sum -c failed" >&2; return 1; }
}
run_peer() {  # NAME PROTO CMD...
  local name="$1" proto="$2"
  shift 2
  fresh_out
  local result check
  result=$(measure "$@") || return 1
  read -r wall cpu <<<"$result"
  check=$(measure verify) || { echo "$name ($proto): md5sum -c failed" >&2; return 1; }
  read -r vwall vcpu <<<"$check"
  keep "$name:$proto:raw" "$wall" "$cpu"
  keep "$name:$proto:verified" "$(awk -v a="$wall" -v b="$vwall" 'BEGIN { printf "%.3f", a + b }')" \
    "$(awk -v a="$cpu" -v b="$vcpu" 'BEGIN { printf "%.3f", a + b }')"
}

aria2_flags=(-j5 -x5 -s5 -k32M -q --console-log-level=error --summary-interval=0
  --allow-overwrite=true --auto-file-renaming=false --file-allocation=falloc)
curl_flags=(-Z --parallel-max 5 -s -S -f --create-dirs)

for ((round = 1; round <= runs; round++)); do
  run_ours https "$https_base" "$ca"
  run_ours https "$https_base" "$ca" --no-verify
  run_ours http "$http_base" ""
  run_ours http "$http_base" "" --no-verify
  run_peer aria2c https aria2c "${aria2_flags[@]}" --ca-certificate="$ca" -d "$out" -i "$work/aria2.https"
  run_peer aria2c http aria2c "${aria2_flags[@]}" -d "$out" -i "$work/aria2.http"
  run_peer curl https curl "${curl_flags[@]}" --cacert "$ca" -K "$work/curl.https"
  run_peer curl http curl "${curl_flags[@]}" -K "$work/curl.http"
done

# ---- report -------------------------------------------------------------------------------
echo "release: $files files, $bytes bytes; best of $runs rounds; $(nproc) cores"
printf '%-34s %-6s %8s %9s %11s\n' tool proto time_s MB/s cpu_s/GiB
line() {  # LABEL PROTO KEY
  local wall="${best_wall[$3]}" cpu="${best_cpu[$3]}"
  awk -v l="$1" -v p="$2" -v w="$wall" -v c="$cpu" -v b="$bytes" \
    'BEGIN { printf "%-34s %-6s %8.3f %9.1f %11.3f\n", l, p, w, b / 1e6 / w, c / (b / 1073741824) }'
}
for proto in https http; do
  line "download_bench_driver (verified)" "$proto" "ours:$proto"
  line "download_bench_driver (unverified)" "$proto" "ours:$proto:raw"
  line "aria2c + md5sum -c" "$proto" "aria2c:$proto:verified"
  line "curl -Z + md5sum -c" "$proto" "curl:$proto:verified"
  line "aria2c (unverified)" "$proto" "aria2c:$proto:raw"
  line "curl -Z (unverified)" "$proto" "curl:$proto:raw"
done
awk -v c="${best_wall[curl:https:raw]}" -v o="${best_wall[ours:https:raw]}" \
  'BEGIN { printf "raw_ratio_vs_curl=%.3f\n", c / o }'
best_peer=$(awk -v a="${best_wall[aria2c:https:verified]}" -v b="${best_wall[curl:https:verified]}" \
  'BEGIN { print (a < b ? a : b) }')
awk -v p="$best_peer" -v o="${best_wall[ours:https]}" 'BEGIN { printf "ratio_vs_best_peer=%.3f\n", p / o }'
