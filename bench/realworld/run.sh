#!/usr/bin/env bash
# Patches of a real program. Fetches two versions of one large package from
# Debian's archive (by default chromium: the two newest versions the
# configured suites hold, e.g. the release and the security suite), unpacks
# them with dpkg-deb -x, and on the files that differ between them prints,
# in one run:
#   release: `launcherctl release` with patches (time, patch bytes, peak
#            memory) against xdelta3 -e -9 and zstd -19 --long=31
#            --patch-from (each run over the files on all cores at once), and
#            bsdiff where it finishes within REALWORLD_BSDIFF_TIMEOUT
#   apply:   both of our appliers against xdelta3 -d and zstd -d
#            --patch-from (time, peak memory), every output checked
#   update:  `launcherctl update` of an installation of the old version by
#            patches against by whole files, over HTTPS from nginx, with the
#            bytes each moved: on loopback, and through a line of RATE bytes
#            per second (12.5 MB/s, a 100 Mbit/s home line) shared by all
#            connections. nginx's limit_rate holds per request, and the
#            launcher downloads ranges in parallel, so the line is a small
#            forwarder with one token bucket (rate_limited_proxy.py).
# Last line: real_patch_update_ratio_vs_whole=<whole-file update time /
# patch update time, streaming applier, through the line>.
#
# Environment: KVX_BUILD_DIR            build folder with bin/launcherctl
#                                       (default build/release, built when missing)
#              REALWORLD_PACKAGE        Debian package (default chromium)
#              REALWORLD_OLD, _NEW      its versions (default: the two newest)
#              REALWORLD_CACHE          downloads and unpacked trees, kept
#                                       (default build/realworld)
#              REALWORLD_BSDIFF_TIMEOUT seconds for bsdiff (default 600; 0 skips it)
#              REALWORLD_RATE           the line's bytes per second (default 12500000)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/bench/realworld"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
ctl="$build_dir/bin/launcherctl"
package="${REALWORLD_PACKAGE:-chromium}"
cache="${REALWORLD_CACHE:-$root/build/realworld}"
bsdiff_timeout="${REALWORLD_BSDIFF_TIMEOUT:-600}"
rate="${REALWORLD_RATE:-12500000}"

for tool in apt-get apt-cache dpkg-deb nginx openssl curl xdelta3 zstd bsdiff python3 \
  /usr/bin/time timeout; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup)" >&2; exit 1; }
done
if [[ ! -x "$ctl" ]]; then
  [[ -z "${KVX_BUILD_DIR:-}" ]] || { echo "no launcherctl at $ctl" >&2; exit 1; }
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target launcherctl >/dev/null)
fi

# ---- the two versions, from the archive -------------------------------------------------
mkdir -p "$cache/debs"
versions() { apt-cache madison "$package" | awk -F'|' '/Packages/ { gsub(/ /, "", $2); print $2 }' | sort -uV; }
if [[ -z "${REALWORLD_OLD:-}" || -z "${REALWORLD_NEW:-}" ]]; then
  mapfile -t found < <(versions)
  if ((${#found[@]} < 2)); then
    apt-get update -qq >/dev/null 2>&1 || true
    mapfile -t found < <(versions)
  fi
  ((${#found[@]} >= 2)) || { echo "the archive holds fewer than two versions of $package" >&2; exit 1; }
fi
old_version="${REALWORLD_OLD:-${found[-2]}}"
new_version="${REALWORLD_NEW:-${found[-1]}}"
unpack() {  # VERSION FOLDER
  [[ -f "$2.done" ]] && return
  local deb
  deb=$(ls "$cache/debs/${package}_${1//:/%3a}_"*.deb 2>/dev/null | head -1 || true)
  if [[ -z "$deb" ]]; then
    (cd "$cache/debs" && apt-get download -qq "$package=$1" 2>/dev/null)
    deb=$(ls "$cache/debs/${package}_${1//:/%3a}_"*.deb | head -1)
  fi
  rm -rf "$2"
  dpkg-deb -x "$deb" "$2"
  touch "$2.done"
}
unpack "$old_version" "$cache/old"
unpack "$new_version" "$cache/new"
old="$cache/old"
new="$cache/new"

work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-realworld.XXXXXX")"
chmod 755 "$work"
nginx_pid=""
proxy_pid=""
cleanup() {
  [[ -n "$proxy_pid" ]] && kill "$proxy_pid" 2>/dev/null || true
  if [[ -n "$nginx_pid" ]] && kill -0 "$nginx_pid" 2>/dev/null; then kill -QUIT "$nginx_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The files both versions have and whose bytes differ.
(cd "$old" && find . -type f -printf '%P\n' | sort) >"$work/old.list"
(cd "$new" && find . -type f -printf '%P\n' | sort) >"$work/new.list"
comm -12 "$work/old.list" "$work/new.list" | while IFS= read -r f; do
  cmp -s "$old/$f" "$new/$f" || printf '%s\n' "$f"
done >"$work/changed.list"
changed_count=$(wc -l <"$work/changed.list")
changed_bytes=$(while IFS= read -r f; do stat -c %s "$new/$f"; done <"$work/changed.list" |
  awk '{ s += $1 } END { print s + 0 }')
echo "$package $old_version -> $new_version: $changed_count changed files, $changed_bytes bytes" \
  "(new version); $(nproc) cores"

# measure NAME CMD...: wall seconds and peak resident MiB of CMD (and all it starts).
declare -A wall rss
measure() {
  local name="$1"
  shift
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1; then
    echo "$name failed:" >&2
    tail -5 "$work/$name.log" >&2
    return 1
  fi
  wall[$name]=$(awk -F': ' '/Elapsed \(wall clock\)/ {
                  n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' \
                "$work/$name.time")
  rss[$name]=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/$name.time")
}
bytes_of() { find "$1" -type f -name "$2" -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
row() { printf '%-40s %9s s %8s MiB  %s\n' "$@"; }
export old new work

# ---- release: ours against the peers' diffs --------------------------------------------------
site="$work/site"
"$ctl" release --new "$old" --version 1_0_1 --out "$site/1_0_1" --quiet
find "$old" "$new" -type f -exec cat {} + >/dev/null  # into the page cache
measure release "$ctl" release --new "$new" --version 1_0_2 --out "$site/1_0_2" \
  --old "$old" --old-version 1_0_1 --quiet
patches="$site/1_0_2/patchs/1_0_1"
our_bytes=$(( $(bytes_of "$patches" '*.patch') + $(bytes_of "$patches" '*.qvdiff') ))
suffix=.qvdiff
find "$patches" -name '*.patch' | grep -q . && suffix=.patch
python3 -c 'import json, sys; print("\n".join(sorted(json.load(open(sys.argv[1])))))' \
  "$patches/patch_list.txt" >"$work/patched.list"

peer_diff() {  # TOOL FILE
  mkdir -p "$work/$1/$(dirname "$2")"
  case "$1" in
    xdelta) xdelta3 -e -9 -D -f -s "$old/$2" "$new/$2" "$work/xdelta/$2.vcdiff" ;;
    zstd) zstd -q -f -19 --long=31 --patch-from="$old/$2" "$new/$2" -o "$work/zstd/$2.zst" 2>/dev/null ;;
  esac
}
export -f peer_diff
measure xdelta_diff xargs -a "$work/changed.list" -d '\n' -P "$(nproc)" -I{} bash -c 'peer_diff xdelta "$1"' _ {}
measure zstd_diff xargs -a "$work/changed.list" -d '\n' -P "$(nproc)" -I{} bash -c 'peer_diff zstd "$1"' _ {}
bsdiff_all() {
  while IFS= read -r f; do
    mkdir -p "$work/bsdiff/$(dirname "$f")"
    bsdiff "$old/$f" "$new/$f" "$work/bsdiff/$f.bsdiff"
  done <"$work/changed.list"
}
export -f bsdiff_all
bsdiff_row="did not run (REALWORLD_BSDIFF_TIMEOUT=0)"
if ((bsdiff_timeout > 0)); then
  if measure bsdiff_diff timeout "$bsdiff_timeout" bash -c bsdiff_all 2>/dev/null; then
    bsdiff_row=$(row "bsdiff" "${wall[bsdiff_diff]}" "${rss[bsdiff_diff]}" "$(bytes_of "$work/bsdiff" '*') bytes")
  else
    bsdiff_row="bsdiff: did not finish within $bsdiff_timeout s"
  fi
fi

echo
echo "== release with patches (diffs of the $changed_count changed files)"
row "launcherctl release" "${wall[release]}" "${rss[release]}" "$our_bytes bytes"
row "xdelta3 -e -9" "${wall[xdelta_diff]}" "${rss[xdelta_diff]}" "$(bytes_of "$work/xdelta" '*') bytes"
row "zstd -19 --long=31 --patch-from" "${wall[zstd_diff]}" "${rss[zstd_diff]}" "$(bytes_of "$work/zstd" '*') bytes"
echo "$bsdiff_row"

# ---- apply: the files our release patches -----------------------------------------------------
apply_all() {  # TOOL
  while IFS= read -r f; do
    mkdir -p "$work/out-$1/$(dirname "$f")"
    local o="$work/out-$1/$f"
    case "$1" in
      streaming) "$ctl" apply "$old/$f" "$o" "$patches/$f$suffix" ;;
      in_memory) "$ctl" apply "$old/$f" "$o" "$patches/$f$suffix" --in-memory >/dev/null ;;
      xdelta) xdelta3 -d -D -R -f -s "$old/$f" "$work/xdelta/$f.vcdiff" "$o" ;;
      zstd) zstd -q -d -f --long=31 --patch-from="$old/$f" "$work/zstd/$f.zst" -o "$o" ;;
    esac
  done <"$work/patched.list"
}
export -f apply_all
export ctl patches suffix
echo
echo "== apply ($(wc -l <"$work/patched.list") patched files; old files in the page cache)"
for tool in streaming in_memory xdelta zstd; do
  measure "apply_$tool" bash -c "apply_all $tool"
  while IFS= read -r f; do
    cmp -s "$work/out-$tool/$f" "$new/$f" || { echo "$tool: $f differs from the new file" >&2; exit 1; }
  done <"$work/patched.list"
  rm -rf "$work/out-$tool"
done
row "launcherctl apply (streaming)" "${wall[apply_streaming]}" "${rss[apply_streaming]}" ""
row "launcherctl apply --in-memory" "${wall[apply_in_memory]}" "${rss[apply_in_memory]}" ""
row "xdelta3 -d" "${wall[apply_xdelta]}" "${rss[apply_xdelta]}" ""
row "zstd -d --patch-from --long=31" "${wall[apply_zstd]}" "${rss[apply_zstd]}" ""

# ---- update: by patches against by whole files, over HTTPS ----------------------------------------
tls="$work/tls"
mkdir -p "$tls"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
  -subj "/CN=kvx realworld bench" 2>/dev/null
openssl req "${ec[@]}" -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$tls/san.cnf"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
  -out "$tls/server.pem" -days 2 -extfile "$tls/san.cnf" 2>/dev/null
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
line_port=$(free_port)
ngx="$work/nginx"
mkdir -p "$ngx/logs" "$ngx/temp"
cat >"$ngx/nginx.conf" <<CONF
worker_processes auto;
pid $ngx/nginx.pid;
error_log $ngx/logs/error.log warn;
events { worker_connections 1024; }
http {
  log_format sent '\$bytes_sent';
  access_log $ngx/logs/sent.log sent;
  default_type application/octet-stream;
  sendfile on;
  client_body_temp_path $ngx/temp/body;
  proxy_temp_path $ngx/temp/proxy;
  fastcgi_temp_path $ngx/temp/fastcgi;
  uwsgi_temp_path $ngx/temp/uwsgi;
  scgi_temp_path $ngx/temp/scgi;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $tls/server.pem;
    ssl_certificate_key $tls/server.key;
    root $site;
  }
}
CONF
chmod -R a+rX "$work"
nginx -p "$ngx" -c "$ngx/nginx.conf"
for _ in $(seq 50); do [[ -s "$ngx/nginx.pid" ]] && break; sleep 0.1; done
nginx_pid=$(cat "$ngx/nginx.pid")
python3 "$here/rate_limited_proxy.py" "$line_port" "$port" "$rate" &
proxy_pid=$!
sleep 0.5

gate() {  # PORT VERSION PATCH_OPTION: the gate answer at <port>'s gate-<port>/get/urls
  local url="https://127.0.0.1:$1/$2/"
  mkdir -p "$site/gate-$1/get"
  python3 - "$url" "$3" >"$site/gate-$1/get/urls" <<'PY'
import json, sys
url, option = sys.argv[1], int(sys.argv[2])
others = {"DlcAddr": [url + "no-launcher/"], "PatchOption": option}
print(json.dumps({"DlcAddr": [url], "Others": json.dumps(others)}, indent="\t"))
PY
  chmod -R a+rX "$site/gate-$1"
}
use_gate() {  # PORT
  printf '{"GateURLs": ["https://127.0.0.1:%s/gate-%s/"], "CaFile": "%s"}\n' "$1" "$1" "$tls/ca.pem" \
    >"$work/launcher/save/setting.json"
}
# Installs 1_0_1 on loopback, then times the update to 1_0_2 through PORT.
update_run() {  # NAME PORT PATCH_OPTION
  rm -rf "$work/launcher" "$work/game"
  mkdir -p "$work/launcher/save"
  gate "$port" 1_0_1 2
  use_gate "$port"
  "$ctl" update --root "$work/launcher" --install-dir "$work/game" >/dev/null 2>&1
  gate "$2" 1_0_2 "$3"
  use_gate "$2"
  sync
  : >"$ngx/logs/sent.log"
  kill -USR1 "$nginx_pid"  # reopen the log
  sleep 0.2
  measure "$1" "$ctl" update --root "$work/launcher"
  sleep 0.2
  sent[$1]=$(awk '{ s += $1 } END { print s + 0 }' "$ngx/logs/sent.log")
  while IFS= read -r f; do
    cmp -s "$work/game/$f" "$new/$f" || { echo "$1: $f not updated" >&2; exit 1; }
  done <"$work/changed.list"
}
declare -A sent
# On loopback a run takes about a second, and one slow page fault or a busy
# neighbour moves it by a third: each loopback figure is the median of
# three runs, taken in turns.
for round in 1 2 3; do
  update_run "patches_loopback_$round" "$port" 2
  update_run "whole_loopback_$round" "$port" 0
done
median_run() {  # NAME: the run of the median wall time becomes NAME
  local pick
  pick=$(for round in 1 2 3; do echo "${wall[${1}_$round]} $round"; done | sort -n | sed -n 2p | cut -d' ' -f2)
  wall[$1]=${wall[${1}_$pick]}
  rss[$1]=${rss[${1}_$pick]}
  sent[$1]=${sent[${1}_$pick]}
}
median_run patches_loopback
median_run whole_loopback
update_run patches_line "$line_port" 2
update_run whole_line "$line_port" 0

echo
echo "== launcherctl update 1_0_1 -> 1_0_2 over HTTPS"
urow() { printf '%-40s %9s s %8s MiB  %s bytes sent\n' "$1" "${wall[$2]}" "${rss[$2]}" "${sent[$2]}"; }
urow "by patches, loopback" patches_loopback
urow "by whole files, loopback" whole_loopback
line_name="$(awk -v r="$rate" 'BEGIN { print r / 1e6 }') MB/s line"
urow "by patches, $line_name" patches_line
urow "by whole files, $line_name" whole_line

echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "release_time_ratio_vs_xdelta=$(ratio "${wall[xdelta_diff]}" "${wall[release]}")"
echo "patch_bytes_ratio_vs_xdelta=$(ratio "$our_bytes" "$(bytes_of "$work/xdelta" '*')")"
echo "streaming_apply_ratio_vs_in_memory=$(ratio "${wall[apply_streaming]}" "${wall[apply_in_memory]}")"
echo "streaming_apply_ratio_vs_xdelta=$(ratio "${wall[apply_streaming]}" "${wall[apply_xdelta]}")"
echo "loopback_patch_update_ratio_vs_whole=$(ratio "${wall[whole_loopback]}" "${wall[patches_loopback]}")"
echo "real_patch_update_ratio_vs_whole=$(ratio "${wall[whole_line]}" "${wall[patches_line]}")"
