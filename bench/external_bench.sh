#!/usr/bin/env bash
# Times --check --external on a generated site whose pages link to many web
# hosts on loopback (bench/web_hosts: 127.0.0.2 and up, each answering after
# a fixed delay), against the floor its politeness allows: for each host, its
# addresses / per_host x (delay + interval_ms), the largest over the hosts
# (and, where the limit on connections binds, every address x delay /
# connections). Then linkchecker --check-extern (Debian's) on the same built
# site and hosts, when it is installed. Peak memory from /usr/bin/time.
#   bench/external_bench.sh [PAGES] [ADDRESSES] [HOSTS] [DELAY_MS]
#   (2000 10000 200 50 by default; needs a build in build-release/ with
#   the benchmarks, or in BUILD; LINKCHECKER_ONLY=1 runs only linkchecker,
#   which the script installs from Debian when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-2000}
addresses=${2:-10000}
hosts=${3:-200}
delay=${4:-50}
build=${BUILD:-$PWD/build-release}
tarnwell=$build/console/tarnwell-build
work=$(mktemp -d /tmp/external-bench-XXXXXX)
chmod 755 "$work"  # linkchecker run as root reads as nobody
exec 3> >(true)  # replaced below by the hosts' standard input
hosts_pid=
cleanup() {
  exec 3>&-
  [ -n "$hosts_pid" ] && wait "$hosts_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The site: --init's, and PAGES pages sharing ADDRESSES links to the hosts,
# address k on host k % HOSTS.
"$tarnwell" --init "$work/site" -q >/dev/null
/usr/bin/python3 - "$work/site/input/Notes" "$pages" "$addresses" "$hosts" <<'PY'
import sys
folder, pages, addresses, hosts = sys.argv[1], *map(int, sys.argv[2:])
per_page = -(-addresses // pages)
for p in range(pages):
    links = "".join(
        f'<li><a href="http://127.0.0.{2 + k % hosts}:{{port}}/page/{k}">link {k}</a></li>\n'
        for k in range(p * per_page, min((p + 1) * per_page, addresses)))
    with open(f"{folder}/page{p:05}.html", "w") as f:
        f.write(f'<html><head><title>Page {p}</title></head><body>\n<ul>\n{links}</ul>\n</body></html>\n')
PY
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -i "s/{port}/$port/g" "$work"/site/input/Notes/page*.html

exec 3> >("$build/bench/web_hosts" "$hosts" "$delay" "$port" > "$work/hosts.out")
hosts_pid=$!
for _ in $(seq 100); do grep -q ready "$work/hosts.out" 2>/dev/null && break; sleep 0.1; done
echo "site: $pages pages, $addresses addresses on $hosts hosts, each answering after $delay ms"

floor() {  # per_host interval_ms connections
  awk -v a="$addresses" -v h="$hosts" -v c="$1" -v i="$2" -v d="$delay" -v n="$3" 'BEGIN {
    per_host = int((a + h - 1) / h);
    polite = int((per_host + c - 1) / c) * (d + i) / 1000;
    limit = a * d / n / 1000;
    printf "%.2f", (polite > limit ? polite : limit) }'
}

run_check() {  # label per_host interval_ms connections
  printf '[check]\ninclude_private = true\ncache_age = 0\nper_host = %s\ninterval_ms = %s\nconnections = %s\n' \
    "$2" "$3" "$4" > "$work/site/tarnwell.toml"
  local f
  f=$(floor "$2" "$3" "$4")
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$tarnwell" -C "$work/site" --check --external -q \
      > "$work/findings" 2>/dev/null || true
    read -r seconds kb < <(tail -1 "$work/time")
    awk -v l="$1" -v s="$seconds" -v f="$f" -v kb="$kb" -v n="$(wc -l < "$work/findings")" -v r="$run" \
      'BEGIN { printf "%-34s run %d: %6.2f s, floor %5.2f s, %.2fx, peak %5.1f MB, %d findings\n", l, r, s, f, s / f, kb / 1024, n }'
  done
}

if [ -z "${LINKCHECKER_ONLY:-}" ]; then
  run_check "per_host 2, 100 ms, 400 connections" 2 100 400
  run_check "defaults (64 connections)" 2 100 64
fi

if ! command -v linkchecker >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends linkchecker >/dev/null 2>&1 || true
fi
if command -v linkchecker >/dev/null; then
  "$tarnwell" -C "$work/site" -q
    /usr/bin/time -f "%e %M" -o "$work/time" \
    linkchecker --check-extern --no-status -o none "$work/site/output/index.html" >/dev/null 2>&1 || true
  read -r seconds kb < <(tail -1 "$work/time")
  echo "linkchecker --check-extern: $seconds s, peak $((kb / 1024)) MB"
else
  echo "linkchecker could not be installed: not compared"
fi
