#!/usr/bin/env bash
# Times "trevik-bench iso" against genisoimage -J -r and xorriso -as mkisofs -J -r,
# pair by pair in one run, on two trees made under /tmp: 20,000 small files
# and a few large files. Each tool runs ROUNDS times per tree, interleaved,
# over a warm page cache; the best time of each counts.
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

# Runs one build and prints its wall time in seconds.
run_tool() {
  local tool=$1 src=$2 out=$3 start end
  rm -f "$out"
  start=$(date +%s.%N)
  case $tool in
    trevik) "$bench" iso "$src" "$out" BENCH --alone >/dev/null ;;
    genisoimage) genisoimage -quiet -J -r -o "$out" "$src" 2>/dev/null ;;
    xorriso) xorriso -as mkisofs -quiet -J -r -o "$out" "$src" 2>/dev/null ;;
  esac
  end=$(date +%s.%N)
  rm -f "$out"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

make_trees
tools=(trevik genisoimage xorriso)
for tree in small large; do
  declare -A best=()
  run_tool trevik "$work/$tree" "$work/out.iso" >/dev/null  # warm the page cache
  for ((r = 0; r < rounds; r++)); do
    for tool in "${tools[@]}"; do
      t=$(run_tool "$tool" "$work/$tree" "$work/out.iso")
      if [ -z "${best[$tool]:-}" ] || awk -v t="$t" -v b="${best[$tool]}" 'BEGIN { exit !(t < b) }'; then best[$tool]=$t; fi
    done
  done
  echo "tree $tree ($(du -sh "$work/$tree" | cut -f1), $(find "$work/$tree" -type f | wc -l) files), best of $rounds:"
  for tool in "${tools[@]}"; do
    awk -v n="$tool" -v t="${best[$tool]}" -v r="${best[trevik]}" 'BEGIN { printf "  %-12s %8.3f s   %6.2f x trevik\n", n, t, t / r }'
  done
  "$bench" iso "$work/$tree" "$work/out.iso" BENCH --rounds "$rounds" | sed 's/^/  /'
  rm -f "$work/out.iso"
  unset best
done
