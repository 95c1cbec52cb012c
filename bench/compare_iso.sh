#!/usr/bin/env bash
# Times "trevik-bench iso" against genisoimage -J -r and xorriso -as mkisofs -J -r,
# pair by pair in one run, on two trees made under /tmp: 20,000 small files
# and a few large files. Each tool runs ROUNDS times per tree, interleaved,
# over a warm page cache, each round writing a new image; the best wall time
# and the least processor time (user and system) of each count, and the
# machine's load stands beside them.
#   usage: bench/compare_iso.sh [TREVIK_BENCH]   (env: ROUNDS, ISO_BENCH_DIR, LARGE_MIB)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/usage"
usage_on_help "$@"
[ $# -le 1 ] || wrong_usage "takes at most one argument, the trevik-bench program"
[[ ${1:-} == -* ]] && wrong_usage "no such option: $1"
bench=${1:-${TREVIK_BUILD_DIR:-$root/build}/bin/trevik-bench}
work=${ISO_BENCH_DIR:-/tmp/trevik-iso-bench}
rounds=${ROUNDS:-3}
large_mib=${LARGE_MIB:-512}
mkdir -p "$work"

make_trees() {
  if [ ! -f "$work/small.done" ]; then
    rm -rf "$work/small"
    python3 - "$work/small" <<'PY'
import os, sys, random
root = sys.argv[1]
random.seed(7)
for d in range(200):
    folder = os.path.join(root, "folder-%03d" % d, "sub")
    os.makedirs(folder)
    for f in range(100):
        size = random.randint(1, 8192)
        with open(os.path.join(folder, "small file %05d.dat" % (d * 100 + f)), "wb") as out:
            out.write(os.urandom(size))
PY
    touch "$work/small.done"
  fi
  if [ ! -f "$work/large.done" ]; then
    rm -rf "$work/large"
    mkdir -p "$work/large"
    for i in 1 2 3 4; do
      head -c $((large_mib * 1048576 + i * 777)) /dev/urandom >"$work/large/large-$i.bin"
    done
    touch "$work/large.done"
  fi
}

# Runs one build and prints its wall, user and system times in seconds.
run_tool() {
  local tool=$1 src=$2 out=$3 TIMEFORMAT='%R %U %S' times
  rm -f "$out"
  times=$({ time case $tool in
    trevik) "$bench" iso "$src" "$out" BENCH --alone >/dev/null ;;
    genisoimage) genisoimage -quiet -J -r -o "$out" "$src" 2>/dev/null ;;
    xorriso) xorriso -as mkisofs -quiet -J -r -o "$out" "$src" 2>/dev/null ;;
  esac; } 2>&1)
  rm -f "$out"
  echo "$times"
}

# The smaller of two numbers.
least() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

make_trees
tools=(trevik genisoimage xorriso)
for tree in small large; do
  declare -A wall=() cpu=() sys=()
  run_tool trevik "$work/$tree" "$work/out.iso" >/dev/null  # warm the page cache
  for ((r = 0; r < rounds; r++)); do
    for tool in "${tools[@]}"; do
      read -r real user system < <(run_tool "$tool" "$work/$tree" "$work/out.iso")
      wall[$tool]=$(least "$real" "${wall[$tool]:-}")
      cpu[$tool]=$(least "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "${cpu[$tool]:-}")
      sys[$tool]=$(least "$system" "${sys[$tool]:-}")
    done
  done
  echo "tree $tree ($(du -sh "$work/$tree" | cut -f1), $(find "$work/$tree" -type f | wc -l) files), best of $rounds, load$(uptime | sed 's/.*load average://'):"
  for tool in "${tools[@]}"; do
    awk -v n="$tool" -v t="${wall[$tool]}" -v c="${cpu[$tool]}" -v s="${sys[$tool]}" \
      -v rt="${wall[trevik]}" -v rc="${cpu[trevik]}" 'BEGIN {
        printf "  %-12s %8.3f s wall %8.3f s CPU (%.3f s system)", n, t, c, s
        if (n != "trevik") printf "   trevik takes %.2f x its time, %.2f x its CPU", rt / t, rc / c
        printf "\n" }'
  done
  "$bench" iso "$work/$tree" "$work/out.iso" BENCH --rounds "$rounds" | sed 's/^/  /'
  rm -f "$work/out.iso"
  unset wall cpu sys
done
