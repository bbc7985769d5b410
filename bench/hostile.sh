#!/usr/bin/env bash
# Hostile inputs, measured through the app's own drop path (offscreen, bench_convert drop):
#
#   xtiff   one TIFF file of PAGES pages dropped on xTiff: the batch's time (each page is
#           its own tiffutil run; the cost of a run must not grow with the page's index)
#   bombs   BOMBS 35-byte GIF files dropped at once on Format (PNG row), each a 16 x 16
#           screen holding one SIDE x SIDE frame: the peak memory of the app and all its
#           tools together, against the batch's memory budget
#
#   bench/hostile.sh                              10000 pages, 8 bombs of 22000 pixels a side
#   PAGES=1000 BOMBS=2 SIDE=8000 bench/hostile.sh  a quick run
#   WORKLOADS=xtiff bench/hostile.sh               one workload only
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
bench="$build/bin/bench_convert"
pages="${PAGES:-10000}"
bombs="${BOMBS:-8}"
side="${SIDE:-22000}"
workloads=(${WORKLOADS:-xtiff bombs})

if [ ! -x "$bench" ]; then
    echo "hostile.sh: $bench is missing; build it with scripts/build" >&2
    exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarin-bench-hostile-XXXXXX")"
trap 'rm -rf "$work"' EXIT

value() { sed -n "s/^$1 //p" "$2"; }

for workload in "${workloads[@]}"; do
    case "$workload" in
    xtiff)
        mkdir -p "$work/xtiff/in" "$work/xtiff/out"
        "$bench" generate-tiff "$work/xtiff/in/scan.tif" "$pages"
        "$bench" drop xtiff "$work/xtiff/in" "$work/xtiff/out" >"$work/xtiff.txt" || true
        echo "xtiff: $pages pages, $(value written "$work/xtiff.txt") written in $(value batch_ms "$work/xtiff.txt") ms" \
             "(messages: $(value messages "$work/xtiff.txt"))"
        ;;
    bombs)
        mkdir -p "$work/bombs/in" "$work/bombs/out"
        "$bench" generate-gif "$work/bombs/in" "$bombs" "$side"
        "$bench" drop png "$work/bombs/in" "$work/bombs/out" >"$work/bombs.txt" || true
        echo "bombs: $bombs GIF files of $(stat -c %s "$work/bombs/in/bomb1.gif") bytes, frames $side x $side;" \
             "peak memory $(( $(value peak_rss_kb "$work/bombs.txt") / 1024 )) MB (PSS $(( $(value peak_pss_kb "$work/bombs.txt") / 1024 )) MB)" \
             "of a budget of $(( $(value budget_kb "$work/bombs.txt") / 1024 )) MB; $(value written "$work/bombs.txt") written" \
             "in $(value batch_ms "$work/bombs.txt") ms"
        sed -n 's/^message /  message: /p' "$work/bombs.txt"
        ;;
    *)
        echo "hostile.sh: unknown workload $workload" >&2
        exit 2
        ;;
    esac
done
