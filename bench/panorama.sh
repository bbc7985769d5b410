#!/usr/bin/env bash
# A 24000 x 6000 panorama (144 megapixels) through Format's JPEG row, which the app
# decodes and encodes itself, against mogrify under our tools' ImageMagick ceilings (the
# system policy refuses pictures over 16000 pixels a side): the batch's time, and the
# peak memory of the app and all its worker processes (sum of VmRSS, sampled every
# 50 ms) and of mogrify (its maximum resident set).
#
#   bench/panorama.sh              3 runs
#   RUNS=1 bench/panorama.sh       a quick run
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
bench="$build/bin/bench_convert"
runs="${RUNS:-3}"
width=24000
height=6000

if [ ! -x "$bench" ]; then
    echo "panorama.sh: $bench is missing; build it with scripts/build" >&2
    exit 1
fi
command -v mogrify >/dev/null || { echo "panorama.sh: mogrify is missing (scripts/deps --test)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "panorama.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tessarin-bench-panorama-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

echo "Tessarin panorama benchmark"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo);" \
     "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Generating a photo-like ${width}x${height} JPEG..."
"$bench" generate "$work/in" 1 "$width" "$height" photo 2>/dev/null
echo "source: $(stat -c %s "$work/in"/*.jpg) bytes"
cat "$work/in"/* >/dev/null

best_app="" best_mogrify="" peak_app=0 peak_app_self=0 peak_mogrify=0
for r in $(seq 1 "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    if ! "$bench" drop jpeg "$work/in" "$work/out" >"$work/report" 2>/dev/null || grep -q '^message ' "$work/report"; then
        echo "panorama.sh: the app's batch failed:" >&2
        cat "$work/report" >&2
        exit 1
    fi
    ms=$(value batch_ms "$work/report")
    rss=$(value peak_rss_kb "$work/report")
    self=$(value app_peak_rss_kb "$work/report")
    out_bytes=$(stat -c %s "$work/out"/*)
    [ -z "$best_app" ] || [ "$ms" -lt "$best_app" ] && best_app=$ms
    [ "$rss" -gt "$peak_app" ] && peak_app=$rss
    [ "$self" -gt "$peak_app_self" ] && peak_app_self=$self

    rm -rf "$work/out" && mkdir -p "$work/out"
    MAGICK_CONFIGURE_PATH="$build/tools/magick" /usr/bin/time -f "%e %M" -o "$work/time" \
        mogrify -path "$work/out" -format jpg -quality 86 "$work/in"/*.jpg
    read -r seconds kb <"$work/time"
    mms=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 }')
    [ -z "$best_mogrify" ] || [ "$mms" -lt "$best_mogrify" ] && best_mogrify=$mms
    [ "$kb" -gt "$peak_mogrify" ] && peak_mogrify=$kb
    echo "run $r/$runs: tessarin $ms ms, peak $((rss / 1024)) MB; mogrify $mms ms, peak $((kb / 1024)) MB"
done

echo
echo "output: $out_bytes bytes ($(( width )) x $(( height )))"
printf '%-10s %10s %22s\n' "" "best s" "worst peak memory MB"
printf '%-10s %10.3f %22s\n' tessarin "$(awk -v m="$best_app" 'BEGIN { print m / 1000 }')" \
    "$((peak_app / 1024)) (app alone $((peak_app_self / 1024)))"
printf '%-10s %10.3f %22s\n' mogrify "$(awk -v m="$best_mogrify" 'BEGIN { print m / 1000 }')" "$((peak_mogrify / 1024))"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
