#!/usr/bin/env bash
# The cost of the sitemap and the feed: a no-change build of a generated site
# with a settings file that turns both on, against the same build of the
# same site without the file, in interleaved pairs (the order inside a pair
# alternating), on one site so both sides meet the same disk cache.
#
#   bench/settings_bench.sh [N ...]      (default: 10000)
#
# Environment: BUILD_DIR (default build/), TARNWELL (the tarnwell-build to
# time), ROUNDS (pairs, default 11), TMPDIR (where the site is generated).
# Prints the median time of each side, the median of the pair ratios of
# wall-clock and of CPU time (user + system), and the goal.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tarnwell=${TARNWELL:-$build/console/tarnwell-build}
make_site=$build/bench/make_site
rounds=${ROUNDS:-11}
if [ $# -eq 0 ]; then set -- 10000; fi
for tool in "$tarnwell" "$make_site"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-settings-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Sets $elapsed (microseconds) and $cpu (user + system seconds).
timed() {
  local start end user system
  start=${EPOCHREALTIME/./}
  /usr/bin/time -f '%U %S' -o "$work/times" "$@" > "$work/log" 2>&1 ||
    { echo "failed: $*" >&2; cat "$work/log" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  elapsed=$((end - start))
  read -r user system < <(tail -1 "$work/times")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print v[m] }'; }

settings='[site]
url = "https://example.org/bench/"
title = "Bench"
[feed]
entries = 20
[sitemap]
enabled = true
'

with_settings() {
  printf '%s' "$settings" > "$site/tarnwell.toml"
  timed "$tarnwell" -q -C "$site"
}
without_settings() {
  rm -f "$site/tarnwell.toml"
  timed "$tarnwell" -q -C "$site"
}

printf '%7s  %-22s %12s %12s  %7s  %7s\n' pages case settings none ratio cpu
for n in "$@"; do
  site=$work/site$n
  "$make_site" "$site" "$n"
  with_settings  # the full build, then both files exist
  [ -f "$site/output/sitemap.xml" ] && [ -f "$site/output/feed.xml" ] ||
    { echo "the settings wrote no sitemap or feed" >&2; exit 1; }
  without_settings  # warms the cache for both sides
  a_times=() b_times=() ratios=() cpu_ratios=()
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      with_settings; a=$elapsed; a_cpu=$cpu
      without_settings; b=$elapsed; b_cpu=$cpu
    else
      without_settings; b=$elapsed; b_cpu=$cpu
      with_settings; a=$elapsed; a_cpu=$cpu
    fi
    a_times+=("$a"); b_times+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    cpu_ratios+=("$(awk -v a="$a_cpu" -v b="$b_cpu" \
      'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
  done
  printf '%7d  %-22s %9.1f ms %9.1f ms  %6.3fx  %6.3fx  (goal <= 1.05x)\n' "$n" \
    "no change, both files" \
    "$(printf '%s\n' "${a_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${b_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${cpu_ratios[@]}" | median)"
  rm -rf "$site"
done
