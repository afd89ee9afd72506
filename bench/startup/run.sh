#!/usr/bin/env bash
# The launcher's start-up, memory and idle cost, under Xvfb, in one run:
#   - time from exec to the end of the main window's first paint, for `launcher`
#     (without the web runtime) and for a bare Qt window of the same size
#     (median of STARTUP_BENCH_RUNS starts each, alternating, after one
#     warm-up start of each);
#   - resident memory of `launcher` two seconds after its first paint;
#   - CPU of an idle `launcher` over STARTUP_BENCH_IDLE_S seconds, resting
#     in its game-start state against a demo release served by nginx;
#   - the UI thread's longest stall while the launcher installs a game of
#     STARTUP_BENCH_INSTALL_MIB MiB (default 1024) from that server: a 10 ms
#     heartbeat timer on the UI thread measures how late it comes
#     ($KVX_UI_STALL_LOG); the goal is no stall over 50 ms.
#   - time to the first paint of the window's content (which the launcher
#     builds right after the window's own first paint) with a skin package
#     whose main window is filled (eight banners, three news tabs of six
#     entries, the link bar) and with the same package emptied of them
#     (both as a "resources.zip" beside the launcher, alternating, median).
# The last line is startup_ratio_vs_bare_qt = bare time / launcher time.
#
# Environment: KVX_BUILD_DIR          build folder (default: build/release, built when missing)
#              STARTUP_BENCH_RUNS     starts per program (default 7)
#              STARTUP_BENCH_IDLE_S   idle measuring time (default 60)
#              STARTUP_BENCH_INSTALL_MIB  size of the installed game (default 1024)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${KVX_BUILD_DIR:-$root/build/release}"
bin="$(cd "$build_dir" && pwd)/bin"
runs="${STARTUP_BENCH_RUNS:-7}"
idle_s="${STARTUP_BENCH_IDLE_S:-60}"
install_mib="${STARTUP_BENCH_INSTALL_MIB:-1024}"

if [[ -z "${KVX_BUILD_DIR:-}" ]]; then
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target launcher launcherctl startup_bare_window \
      startup_bench_driver >/dev/null)
fi
for program in launcher launcherctl startup_bare_window startup_bench_driver; do
  [[ -x "$bin/$program" ]] || { echo "no $program in $bin" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-startup-bench.XXXXXX")"
xvfb_pid=""
nginx_conf=""
cleanup() {
  [[ -n "$nginx_conf" ]] && nginx -c "$nginx_conf" -p "$work/nginx" -s stop 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Every per-user folder inside the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" KVX_RUNTIME_DIR="$work/runtime" XDG_RUNTIME_DIR="$work/xdg"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$KVX_RUNTIME_DIR" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$KVX_RUNTIME_DIR" "$XDG_RUNTIME_DIR"

# A display of our own.
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
sleep 1

# A demo release: a small game and a launcher release equal to this launcher.
port=$((18600 + RANDOM % 300))
mkdir -p "$work/build" "$work/launcher/save" "$work/launcher_release" "$work/nginx/logs"
printf '#!/bin/sh\necho game\n' >"$work/build/KORV" && chmod +x "$work/build/KORV"
head -c 1048576 /dev/zero >"$work/build/level.bin"
"$bin/launcherctl" release --quiet --new "$work/build" --version 1_0_0 --out "$work/www/game" \
  --gate-out "$work/www/get/urls" --dlc-addr "http://127.0.0.1:$port/game/" \
  --launcher-dlc-addr "http://127.0.0.1:$port/launcher/" >/dev/null
cp "$bin/launcher" "$work/launcher/launcher"
cp "$bin/launcher" "$work/launcher_release/launcher"
"$bin/launcherctl" release-launcher --quiet --dir "$work/launcher_release" --version 1_0_0 \
  --out "$work/www/launcher" >/dev/null
nginx_conf="$work/nginx/nginx.conf"
cat >"$nginx_conf" <<NGINX
daemon on;
master_process off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/www; }
}
NGINX
nginx -c "$nginx_conf" -p "$work/nginx"
printf '{ "GateURLs": [ "http://127.0.0.1:%s/" ] }\n' "$port" >"$work/launcher/save/setting.json"
"$bin/launcherctl" update --root "$work/launcher" >/dev/null
mkdir -p "$work/bare"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Warm-up: the first launcher start installs its fonts and unpacks its skin.
"$bin/startup_bench_driver" "$work/launcher" "$work/launcher/launcher" >/dev/null
"$bin/startup_bench_driver" "$work/bare" "$bin/startup_bare_window" >/dev/null
: >"$work/launcher.times"
: >"$work/bare.times"
for _ in $(seq "$runs"); do
  "$bin/startup_bench_driver" "$work/launcher" "$work/launcher/launcher" >>"$work/launcher.times"
  "$bin/startup_bench_driver" "$work/bare" "$bin/startup_bare_window" >>"$work/bare.times"
done
launcher_ns=$(median <"$work/launcher.times")
bare_ns=$(median <"$work/bare.times")

# The same package with the window's content filled and emptied.
package_zip="$build_dir/src/ui/kit/embedded/resources.zip"
make_content_package() {  # out.zip filled|empty
  python3 - "$package_zip" "$1" "$2" <<'PY'
import json, re, sys, zipfile
source, target, mode = sys.argv[1:]
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if re.search(r"themes/default/common_config[^/]*\.json$", item.filename):
            config = json.loads(re.sub(r",(\s*[\]}])", r"\1", data.decode("utf-8")))
            if mode == "filled":
                images = ["main/banner_embers.png", "main/banner_coast.png"]
                config["Banners"] = {"en": [{"image": images[i % 2], "link": "Forum_news"}
                                            for i in range(8)]}
                config["News"] = {"en": [{"name": "Tab %d" % t, "items": [
                    {"content": "News entry %d of tab %d" % (e, t), "date": "06-1%d" % e,
                     "tooltip": "entry", "link": "Forum_news"} for e in range(6)]}
                    for t in range(3)]}
            else:
                for key in ("Banners", "News", "Forum", "FAQ"):
                    config.pop(key, None)
            data = json.dumps(config, ensure_ascii=False).encode("utf-8")
        zout.writestr(item, data)
PY
}
for variant in filled empty; do
  cp -a "$work/launcher" "$work/launcher_$variant"
  make_content_package "$work/launcher_$variant/resources.zip" "$variant"
  "$bin/startup_bench_driver" "$work/launcher_$variant" "$work/launcher_$variant/launcher" >/dev/null
done
: >"$work/filled.times"
: >"$work/empty.times"
for _ in $(seq "$runs"); do
  "$bin/startup_bench_driver" --content "$work/launcher_filled" "$work/launcher_filled/launcher" \
    >>"$work/filled.times"
  "$bin/startup_bench_driver" --content "$work/launcher_empty" "$work/launcher_empty/launcher" \
    >>"$work/empty.times"
done
filled_ns=$(median <"$work/filled.times")
empty_ns=$(median <"$work/empty.times")

# One launcher left running: memory after start, then CPU at rest.
(cd "$work/launcher" && exec ./launcher) >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 300); do
  ls "$KVX_RUNTIME_DIR"/_KVX_LAUNCHER_VN.[0-9]* >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 2
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$launcher_pid/status")
sleep 3  # the start-up check is done; the worker rests
ticks() { awk '{print $14 + $15}' "/proc/$launcher_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s%N)
sleep "$idle_s"
t1=$(ticks); s1=$(date +%s%N)
kill "$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true

# A big release of its own, installed by a launcher that finds the install
# unfinished (so it continues by itself) while its UI thread is watched.
mkdir -p "$work/big_build" "$work/stall/save" "$work/stall/Verdanor Game"
printf '#!/bin/sh\necho game\n' >"$work/big_build/KORV" && chmod +x "$work/big_build/KORV"
for i in $(seq 0 15); do
  head -c $((install_mib * 65536)) /dev/urandom >"$work/big_build/level$i.bin"
done
"$bin/launcherctl" release --quiet --new "$work/big_build" --version 2_0_0 --out "$work/www/big" \
  --gate-out "$work/www/big_gate/get/urls" --dlc-addr "http://127.0.0.1:$port/big/" >/dev/null
rm -rf "$work/big_build"
printf '{ "GateURLs": [ "http://127.0.0.1:%s/big_gate/" ] }\n' "$port" >"$work/stall/save/setting.json"
echo '{}' >"$work/stall/Verdanor Game/tmp_version_map.txt"
export KVX_UI_STALL_LOG="$work/stall.log"
cp "$bin/launcher" "$work/stall/launcher"
(cd "$work/stall" && exec ./launcher) >/dev/null 2>&1 &
stall_pid=$!
install_s0=$(date +%s%N)
for _ in $(seq 6000); do
  grep -q '"2_0_0"' "$work/stall/Verdanor Game/version_map.txt" 2>/dev/null && break
  sleep 0.1
done
install_s1=$(date +%s%N)
unset KVX_UI_STALL_LOG
kill "$stall_pid" 2>/dev/null || true
wait "$stall_pid" 2>/dev/null || true
installed=$(grep -c '"2_0_0"' "$work/stall/Verdanor Game/version_map.txt" 2>/dev/null || true)
stall_line=$(tr '\n' ' ' <"$work/stall.log" 2>/dev/null || echo "longest_stall_ms=nan beats=0")
printf 'ui_stall %s during a %d MiB install of %.1f s (installed=%s; goal: no stall over 50 ms)\n' \
  "$stall_line" "$install_mib" "$(awk -v a="$install_s0" -v b="$install_s1" 'BEGIN {print (b - a) / 1e9}')" \
  "$([[ "${installed:-0}" -gt 0 ]] && echo yes || echo no)"

awk -v l="$launcher_ns" -v b="$bare_ns" -v f="$filled_ns" -v e="$empty_ns" -v rss="$rss_kib" -v dt="$((t1 - t0))" -v hz="$hz" \
  -v ns="$((s1 - s0))" -v idle="$idle_s" 'BEGIN {
  printf "startup_ms launcher=%.1f bare_qt=%.1f (median of exec to first paint)\n", l / 1e6, b / 1e6
  printf "content_ms filled=%.1f empty=%.1f ratio=%.2f (exec to the content painted: 8 banners, 3 news tabs, link bar; median)\n", f / 1e6, e / 1e6, f / e
  printf "resident_memory_mib=%.1f (goal <= 80)\n", rss / 1024
  printf "idle_cpu_percent=%.3f over %d s (goal <= 0.5)\n", 100 * (dt / hz) / (ns / 1e9), idle
  printf "startup_ratio_vs_bare_qt=%.2f\n", b / l
}'
