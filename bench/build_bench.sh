#!/usr/bin/env bash
# The build benchmark: Tarnwell's build against the floors of the same work,
# run side by side in interleaved pairs on a generated site.
#
#   bench/build_bench.sh [N ...]      (default: 10000 50000 100000)
#
# Environment: BUILD_DIR (default build/), TARNWELL (the tarnwell-build to
# time, default the one in BUILD_DIR), ROUNDS (pairs per case, default 5),
# CASES (the cases to run, default "full unchanged rebuild touched folders"),
# TMPDIR (where the sites are generated).
#
# For each N it prints the median time of each side, the median of the pair
# ratios and the goal:
#   full        build into an empty output/      against  cp -r input out
#   no change   build with nothing to do         against  find input output -type f -printf '%T@ %p\n'
#   rebuild all a page template touched          against  rename_floor (read each built page, write
#                                                         it to a temporary file, rename that over it)
#   one page    one source touched               against  the find floor
#   folders full / folders no change: the same pages in the folders layout,
#               spread over 400 nested folders   against  the flat layout's
#                                                         build of them
# and the build's peak resident memory (the largest of its full builds), in
# each layout.
# Beside the wall-clock ratio it prints the median ratio of CPU time (user +
# system): a rebuild over existing pages waits for the disk most of its
# time, and that wait varies between runs far more than the work does.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tarnwell=${TARNWELL:-$build/console/tarnwell-build}
make_site=$build/bench/make_site
rename_floor=$build/bench/rename_floor
rounds=${ROUNDS:-5}
cases=" ${CASES:-full unchanged rebuild touched folders} "
if [ $# -eq 0 ]; then set -- 10000 50000 100000; fi
for tool in "$tarnwell" "$make_site" "$rename_floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The build's own log goes to a file, or is silenced where the console can.
quiet=()
if "$tarnwell" --help 2>&1 | grep -q -- '-q'; then quiet=(-q); fi

warm() { find "$@" -type f -exec cat {} + > /dev/null; }

# Runs the command and sets $elapsed (microseconds), $cpu (user + system
# seconds) and $peak (KiB).
timed() {
  local start end user system
  start=${EPOCHREALTIME/./}
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" > "$work/log" 2>&1 ||
    { echo "failed: $*" >&2; cat "$work/log" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  elapsed=$((end - start))
  read -r peak user system < <(tail -1 "$work/rss")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print v[m] }'; }

site=""
build_site() { timed "$tarnwell" "${quiet[@]}" -C "$site"; }
cp_floor() { timed cp -r "$site/input" "$work/copy"; }
find_floor() { timed find "$site/input" "$site/output" -type f -printf '%T@ %p\n'; }
rename_floor() { timed "$rename_floor" "$site/output"; }

prepare_full() { rm -rf "$site/output" "$site/data.txt"; warm "$site/input" "$site/templates"; }
prepare_copy() { rm -rf "$work/copy"; warm "$site/input"; }
prepare_stat() { :; }
prepare_rebuild() { touch "$site/templates/header.html"; sync; warm "$site/input" "$site/templates"; }
prepare_rename() { sync; warm "$site/output"; }
prepare_touch() { touch "$site/input/Category7/page000007.html"; }
folders_site=""
build_folders() { timed "$tarnwell" "${quiet[@]}" -C "$folders_site"; }
prepare_folders_full() {
  rm -rf "$folders_site/output" "$folders_site/data.txt"
  warm "$folders_site/input" "$folders_site/templates"
}

max_peak=0
# pair LABEL GOAL PREPARE_A RUN_A PREPARE_B RUN_B: ROUNDS interleaved pairs,
# the order inside a pair alternating.
pair() {
  local label=$1 goal=$2 prep_a=$3 run_a=$4 prep_b=$5 run_b=$6 i
  local a_times=() b_times=() ratios=() cpu_ratios=()
  for ((i = 0; i < rounds; i++)); do
    local a b a_cpu b_cpu
    if ((i % 2 == 0)); then
      $prep_a; $run_a; a=$elapsed; a_cpu=$cpu; track_peak "$run_a"
      $prep_b; $run_b; b=$elapsed; b_cpu=$cpu; track_peak "$run_b"
    else
      $prep_b; $run_b; b=$elapsed; b_cpu=$cpu; track_peak "$run_b"
      $prep_a; $run_a; a=$elapsed; a_cpu=$cpu; track_peak "$run_a"
    fi
    a_times+=("$a"); b_times+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    cpu_ratios+=("$(awk -v a="$a_cpu" -v b="$b_cpu" \
      'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
  done
  local ma mb mr mc
  ma=$(printf '%s\n' "${a_times[@]}" | median)
  mb=$(printf '%s\n' "${b_times[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  mc=$(printf '%s\n' "${cpu_ratios[@]}" | median)
  printf '%7d  %-11s %9.1f ms %9.1f ms  %6.2fx  %6.2fx  (goal %s)\n' "$n" \
    "$label" "$(awk -v t="$ma" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$mb" 'BEGIN { print t / 1000 }')" "$mr" "$mc" "$goal"
}
# Keeps the peak of a build of either layout.
track_peak() {
  if [ "$1" = build_site ] && ((peak > max_peak)); then max_peak=$peak; fi
  if [ "$1" = build_folders ] && ((peak > folders_peak)); then
    folders_peak=$peak
  fi
}

printf '%7s  %-11s %12s %12s  %7s  %7s\n' pages case tarnwell floor ratio cpu
for n in "$@"; do
  site=$work/site$n
  "$make_site" "$site" "$n"
  max_peak=0
  folders_peak=0
  prepare_full; build_site; track_peak build_site  # every case but the first needs a built site
  if [[ $cases == *" full "* ]]; then
    pair full "<= 1.3x" prepare_full build_site prepare_copy cp_floor
    rm -rf "$work/copy"
  fi
  if [[ $cases == *" unchanged "* ]]; then
    pair "no change" "<= 1.5x" prepare_stat build_site prepare_stat find_floor
  fi
  if [[ $cases == *" rebuild "* ]]; then
    pair "rebuild all" "<= 1.1x" prepare_rebuild build_site prepare_rename rename_floor
  fi
  if [[ $cases == *" touched "* ]]; then
    pair "one page" "-" prepare_touch build_site prepare_stat find_floor
  fi
  if [[ $cases == *" folders "* ]]; then
    folders_site=$work/folders$n
    "$make_site" "$folders_site" "$n" --folders
    prepare_folders_full; build_folders; track_peak build_folders
    pair "folders full" "<= 1.05x" prepare_folders_full build_folders \
      prepare_full build_site
    pair "folders no change" "<= 1.05x" prepare_stat build_folders \
      prepare_stat build_site
    printf '%7d  %-11s %9.1f MB  (flat %.1f MB; goal <= 1.1x)\n' "$n" \
      "folders peak" "$(awk -v k="$folders_peak" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$max_peak" 'BEGIN { print k / 1024 }')"
    rm -rf "$folders_site"
  fi
  printf '%7d  %-11s %9.1f MB\n' "$n" "peak memory" \
    "$(awk -v k="$max_peak" 'BEGIN { print k / 1024 }')"
  rm -rf "$site"
done
