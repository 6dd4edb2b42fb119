#!/usr/bin/env bash
# The static files benchmark: publishing static/ against its floors, run
# side by side in interleaved pairs.
#
#   bench/static_bench.sh [PAGES [FILES]]     (default: 10000 5000)
#
# Environment: BUILD_DIR (default build/), TARNWELL (the tarnwell-build to
# time, default the one in BUILD_DIR), ROUNDS (pairs per case, default 5),
# TMPDIR (where the sites are generated).
#
# Two sites of PAGES pages each are generated, one of them with FILES files
# in static/ (sizes from 1 KB to 1 MB, most of them small), and both built.
# Then, for each case, the median time of each side, the median of the pair
# ratios and the goal:
#   no change    the site with static/, nothing to do    against  the site without
#                                                                 it, nothing to do,
#                                                                 then a stat of
#                                                                 each static file
#                                                                 and of its copy
#   first publish the site with static/, every file      against  the site without
#                to publish (no copy, no list)                    it, nothing to do,
#                                                                 then cp -r static/
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tarnwell=${TARNWELL:-$build/console/tarnwell-build}
make_site=$build/bench/make_site
rounds=${ROUNDS:-5}
pages=${1:-10000}
files=${2:-5000}
for tool in "$tarnwell" "$make_site"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-static-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command and sets $elapsed (microseconds).
timed() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" > "$work/log" 2>&1 || { echo "failed: $*" >&2; cat "$work/log" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  elapsed=$((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print v[m] }'; }

with=$work/with
without=$work/without
"$make_site" "$with" "$pages"
"$make_site" "$without" "$pages"

# FILES files in 50 folders: 70% of 1-16 KB, 25% of 16-256 KB, 5% of
# 256 KB-1 MB, cut from one random megabyte.
head -c 1048576 /dev/urandom > "$work/seed"
RANDOM=7
for ((i = 0; i < files; i++)); do
  folder=$with/static/assets/d$((i % 50))
  [ -d "$folder" ] || mkdir -p "$folder"
  pick=$((RANDOM % 100))
  if ((pick < 70)); then
    size=$((1024 + (RANDOM * 32768 + RANDOM) % 15360))
  elif ((pick < 95)); then
    size=$((16384 + (RANDOM * 32768 + RANDOM) % 245760))
  else
    size=$((262144 + (RANDOM * 32768 + RANDOM) % 786432))
  fi
  head -c "$size" "$work/seed" > "$folder/file$i.bin"
done
echo "static/: $(find "$with/static" -type f | wc -l) files, $(du -sh "$with/static" | cut -f1)"

quiet_build() { "$tarnwell" -q -C "$1"; }
quiet_build "$with"
quiet_build "$without"

no_change() { quiet_build "$with"; }
no_change_floor() {
  quiet_build "$without"
  # output/assets/ holds only the copies.
  find "$with/static" "$with/output/assets" -type f -printf '%s %T@\n' > /dev/null
}
unpublish() { rm -rf "$with/output/assets" "$with/published.txt"; sync; }
first_publish() { quiet_build "$with"; }
copy_floor() {
  quiet_build "$without"
  cp -r "$with/static/." "$work/copy"
}
uncopy() { rm -rf "$work/copy"; sync; }
none() { :; }

# pair LABEL GOAL PREPARE_A RUN_A PREPARE_B RUN_B: ROUNDS interleaved pairs,
# the order inside a pair alternating.
pair() {
  local label=$1 goal=$2 prep_a=$3 run_a=$4 prep_b=$5 run_b=$6 i
  local a_times=() b_times=() ratios=()
  for ((i = 0; i < rounds; i++)); do
    local a b
    if ((i % 2 == 0)); then
      $prep_a; timed $run_a; a=$elapsed
      $prep_b; timed $run_b; b=$elapsed
    else
      $prep_b; timed $run_b; b=$elapsed
      $prep_a; timed $run_a; a=$elapsed
    fi
    a_times+=("$a"); b_times+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
  done
  printf '%-14s %9.1f ms %9.1f ms  %6.2fx  (goal %s)  ratios: %s\n' "$label" \
    "$(printf '%s\n' "${a_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${b_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$goal" "${ratios[*]}"
}

printf '%-14s %12s %12s  %7s\n' case tarnwell floor ratio
pair "no change" "<= 1.15x" none no_change none no_change_floor
pair "first publish" "<= 1.2x" unpublish first_publish uncopy copy_floor
