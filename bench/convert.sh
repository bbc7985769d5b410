#!/usr/bin/env bash
# Batch conversion benchmark: the app's own drop path (offscreen, bench_convert drop)
# against mogrify, gm mogrify and one mogrify per file N at once (xargs -P N, N = cores),
# all on the same generated files in one run:
#
#   png      photos 2000x1500 JPEG -> PNG       Format, PNG row
#   tiff     photos -> TIFF                     Format, TIFF row
#   resize   photos -> 1000x750 PNG             Resize
#   rotate   photos -> turned 90 degrees, PNG   Flip/Rotate, no flipping
#   icons    icons 64x64 PNG -> PNG             Format, PNG row
#
# Each tool's time is the least of RUNS runs; within a run the tools take turns on each
# workload, starting with a different one each time, so a machine whose speed drifts
# weighs on all alike. The app's time is its batch, from the drop to the last file
# written (not its start-up). Our sips writes TIFF with LZW, so mogrify and gm are given
# -compress LZW for sizes that compare like for like.
#
#   bench/convert.sh                                   50 photos, 1000 icons, 3 runs
#   COUNT=8 ICONS=100 RUNS=1 bench/convert.sh          a quick run
#   WORKLOADS="png icons" bench/convert.sh             some workloads only
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
bench="$build/bin/bench_convert"
count="${COUNT:-50}"
icons="${ICONS:-1000}"
runs="${RUNS:-3}"
workloads=(${WORKLOADS:-png tiff resize rotate icons})
cores="$(nproc)"
tools=(tessarin mogrify gm xargs)

if [ ! -x "$bench" ]; then
    echo "convert.sh: $bench is missing; build it with scripts/build" >&2
    exit 1
fi

# The tools compared against, from Debian's packages when missing.
need=()
command -v mogrify >/dev/null || need+=(imagemagick)
command -v gm >/dev/null || need+=(graphicsmagick)
source "$root/bench/packages.sh"
install_packages convert.sh "${need[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessarin-bench-convert-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/icons" "$work/sizes" "$work/app"

# What each workload reads, the options mogrify and gm get, and the outputs' extension.
inputs() { case "$1" in icons) echo "$work/icons/*.png" ;; *) echo "$work/photos/*.jpg" ;; esac; }
options() {
    case "$1" in
        png | icons) echo "-format png" ;;
        tiff) echo "-format tif -compress LZW" ;;
        resize) echo "-resize 1000x750! -format png" ;;
        rotate) echo "-rotate 90 -format png" ;;
    esac
}
extension() { case "$1" in tiff) echo tif ;; *) echo png ;; esac; }
describe() {
    case "$1" in
        png) echo "$count photos 2000x1500 JPEG -> PNG (Format, PNG row)" ;;
        tiff) echo "$count photos -> TIFF LZW (Format, TIFF row; mogrify and gm with -compress LZW)" ;;
        resize) echo "$count photos -> 1000x750 PNG (Resize; mogrify -resize 1000x750!)" ;;
        rotate) echo "$count photos -> rotated 90, PNG (Flip/Rotate, no flipping; mogrify -rotate 90)" ;;
        icons) echo "$icons icons 64x64 PNG -> PNG (Format, PNG row)" ;;
    esac
}
photo_workload() { [ "$1" != icons ]; }

now() { date +%s%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Tessarin batch conversion benchmark"
echo "machine: $cores cores, $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo);" \
     "load average at start: $(load)"
echo "compared: $(mogrify -version | head -1 | cut -d' ' -f2-3), $(gm -version | head -1 | cut -d' ' -f1-2)"
echo "Generating $count photo-like 2000x1500 JPEG files and $icons icon-like 64x64 PNG files..."
"$bench" generate "$work/photos" "$count" 2000 1500 photo 2>/dev/null
"$bench" generate "$work/icons" "$icons" 64 64 icon 2>/dev/null
cat "$work/photos"/* "$work/icons"/* >/dev/null   # every tool reads from the page cache

# Runs one tool on one workload into a fresh folder; sets ms. The app also leaves its
# report in $work/app/WORKLOAD.RUN.
run_tool() {
    local tool="$1" wl="$2" r="$3" out="$work/out" in t0 t1
    in="$(dirname "$(inputs "$wl")")"
    local pattern; pattern="$(basename "$(inputs "$wl")")"
    local opts; read -r -a opts <<<"$(options "$wl")"
    rm -rf "$out" && mkdir -p "$out"
    case "$tool" in
        tessarin)
            local report="$work/app/$wl.$r" mode="$wl"
            [ "$wl" = icons ] && mode=png
            if ! "$bench" drop "$mode" "$in" "$out" >"$report" 2>/dev/null || grep -q '^message ' "$report"; then
                echo "convert.sh: the app's $wl batch failed:" >&2
                cat "$report" >&2
                exit 1
            fi
            ms=$(value batch_ms "$report")
            ;;
        mogrify)
            t0=$(now)
            (cd "$in" && mogrify -path "$out" "${opts[@]}" $pattern)
            t1=$(now); ms=$(( (t1 - t0) / 1000000 ))
            ;;
        gm)
            t0=$(now)
            (cd "$in" && gm mogrify -output-directory "$out" "${opts[@]}" $pattern)
            t1=$(now); ms=$(( (t1 - t0) / 1000000 ))
            ;;
        xargs)
            t0=$(now)
            (cd "$in" && printf '%s\0' $pattern | xargs -0 -n1 -P"$cores" mogrify -path "$out" "${opts[@]}")
            t1=$(now); ms=$(( (t1 - t0) / 1000000 ))
            ;;
    esac
    local written; written=$(find "$out" -type f -name "*.$(extension "$wl")" | wc -l)
    local expected; expected=$(find "$in" -maxdepth 1 -type f -name "$pattern" | wc -l)
    if [ "$written" -ne "$expected" ]; then
        echo "convert.sh: $tool wrote $written of $expected files for $wl" >&2
        exit 1
    fi
    # The outputs are the same every run: their sizes are kept, the files are not.
    (cd "$out" && find . -type f -printf '%f %s\n' | sort) >"$work/sizes/$wl.$tool"
    rm -rf "$out"
}

declare -A best
for r in $(seq 1 "$runs"); do
    line="run $r/$runs (load $(load)):"
    for w in "${!workloads[@]}"; do
        wl="${workloads[$w]}"
        line+=" $wl"
        for k in 0 1 2 3; do
            tool="${tools[$(( (k + r + w) % 4 ))]}"
            run_tool "$tool" "$wl" "$r"
            line+=" $tool $(seconds "$ms")"
            key="$wl.$tool"
            if [ -z "${best[$key]:-}" ] || [ "$ms" -lt "${best[$key]}" ]; then best[$key]=$ms; fi
        done
        line+=";"
    done
    echo "$line"
done

# The app's figures over all runs of a workload: the highest peak and worst lateness.
app_max() { cat "$work/app/$1".* | awk -v k="$2" '$1 == k && $2 > m { m = $2 } END { print m + 0 }'; }
# How much of its worst wait the event loop's thread ran, in the run with the worst wait.
app_worst_ran() {
    local worst="" late=-1 f l
    for f in "$work/app/$1".*; do
        l=$(value loop_late_max_ms "$f")
        if awk -v a="$l" -v b="$late" 'BEGIN { exit !(a > b) }'; then late=$l; worst=$f; fi
    done
    value loop_late_max_ran_ms "$worst"
}

echo
printf '%-8s %10s %10s %10s %10s   %9s %9s %9s\n' "seconds" "tessarin" "mogrify" "gm" "xargs -P$cores" \
    "T/mogrify" "T/gm" "T/xargs"
for wl in "${workloads[@]}"; do
    t="${best[$wl.tessarin]}"
    printf '%-8s %10s %10s %10s %10s   %9s %9s %9s\n' "$wl" "$(seconds "$t")" "$(seconds "${best[$wl.mogrify]}")" \
        "$(seconds "${best[$wl.gm]}")" "$(seconds "${best[$wl.xargs]}")" \
        "$(ratio "$t" "${best[$wl.mogrify]}")" "$(ratio "$t" "${best[$wl.gm]}")" "$(ratio "$t" "${best[$wl.xargs]}")"
done

echo
printf '%-8s %12s %12s %12s %12s   %s\n' "bytes" "tessarin" "mogrify" "gm" "xargs -P$cores" "tessarin files larger than mogrify's"
bytes() { awk '{ s += $2 } END { print s + 0 }' "$work/sizes/$1"; }
for wl in "${workloads[@]}"; do
    larger=$(join "$work/sizes/$wl.tessarin" "$work/sizes/$wl.mogrify" | awk '$2 > $3 { n++ } END { print n + 0 }')
    printf '%-8s %12s %12s %12s %12s   %s of %s\n' "$wl" "$(bytes "$wl.tessarin")" "$(bytes "$wl.mogrify")" \
        "$(bytes "$wl.gm")" "$(bytes "$wl.xargs")" "$larger" "$(wc -l <"$work/sizes/$wl.tessarin")"
done

echo
echo "tessarin, worst of $runs runs: peak memory of the app and all its worker processes (sum of"
echo "VmRSS, sampled every 50 ms; PSS counts pages a server shares with its jobs once), how late"
echo "a 10 ms timer on the event loop fired during the batch, and how much of that wait the"
echo "loop's thread itself ran (the rest it waited: for the processor, or in a system call)"
printf '%-8s %12s %12s %10s %14s %12s\n' "" "peak RSS MB" "peak PSS MB" "processes" "loop late ms" "of it ran ms"
for wl in "${workloads[@]}"; do
    printf '%-8s %12s %12s %10s %14s %12s\n' "$wl" "$(( $(app_max "$wl" peak_rss_kb) / 1024 ))" \
        "$(( $(app_max "$wl" peak_pss_kb) / 1024 ))" "$(app_max "$wl" peak_processes)" \
        "$(app_max "$wl" loop_late_max_ms)" "$(app_worst_ran "$wl")"
done

echo
verdict() { if awk "BEGIN { exit !($1) }"; then echo "PASS $2"; else echo "FAIL $2"; fi; }
for wl in "${workloads[@]}"; do
    t="${best[$wl.tessarin]}"
    if photo_workload "$wl"; then
        verdict "$t <= 1.1 * ${best[$wl.xargs]}" \
            "$wl time: tessarin $(seconds "$t") s <= 1.1 x xargs -P$cores $(seconds "${best[$wl.xargs]}") s (ratio $(ratio "$t" "${best[$wl.xargs]}"))"
    else
        verdict "$t <= ${best[$wl.mogrify]}" \
            "$wl time: tessarin $(seconds "$t") s <= 1.0 x mogrify $(seconds "${best[$wl.mogrify]}") s (ratio $(ratio "$t" "${best[$wl.mogrify]}"))"
    fi
done
for wl in "${workloads[@]}"; do
    verdict "$(bytes "$wl.tessarin") <= $(bytes "$wl.mogrify")" \
        "$wl size: tessarin $(bytes "$wl.tessarin") bytes <= mogrify $(bytes "$wl.mogrify") bytes"
done
for wl in "${workloads[@]}"; do
    if photo_workload "$wl"; then
        peak=$(app_max "$wl" peak_rss_kb)
        verdict "$peak < 2 * 1024 * 1024" "$wl memory: peak $(( peak / 1024 )) MB < 2048 MB"
    fi
done
late=0
for wl in "${workloads[@]}"; do
    late=$(awk -v a="$late" -v b="$(app_max "$wl" loop_late_max_ms)" 'BEGIN { print (b > a) ? b : a }')
done
verdict "$late <= 100" "event loop: late by at most $late ms <= 100 ms"
echo
echo "load average at end: $(load)"
