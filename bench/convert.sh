#!/usr/bin/env bash
# Format batch to PNG: the app's own drop path (offscreen, one process, our sips tool per
# file) against `mogrify -format png` on the same generated photographs, in one run.
# Prints both wall times, their ratio, the app's peak RSS and the output sizes.
#
#   bench/convert.sh            50 pictures of 2000 x 1500
#   COUNT=10 bench/convert.sh   fewer
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
bench="$build/bin/bench_convert"
count="${COUNT:-50}"

if [ ! -x "$bench" ]; then
    echo "convert.sh: $bench is missing; build it with scripts/build (bench/ must be part of the build)" >&2
    exit 1
fi
if ! command -v mogrify >/dev/null; then
    echo "convert.sh: mogrify (ImageMagick) is not installed" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tessarin-bench-convert-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/app" "$work/mogrify"

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

echo "Generating $count photo-like 2000x1500 JPEG files..."
"$bench" generate "$work/in" "$count" 2000 1500
cat "$work/in"/*.jpg >/dev/null   # both runs read from the page cache

echo "mogrify -format png ..."
t0=$(now)
/usr/bin/time -f "%M %U %S" -o "$work/mogrify.time" mogrify -path "$work/mogrify" -format png "$work/in"/*.jpg
t1=$(now)
mogrify_ns=$((t1 - t0))

echo "Tessarin Format batch (drop on the Format tool, PNG) ..."
t0=$(now)
"$bench" drop "$work/in" "$work/app" >"$work/app.txt"
t1=$(now)
process_ns=$((t1 - t0))

value() { awk -v k="$1" '$1 == k { print $2 }' "$work/app.txt"; }
batch_ms=$(value batch_ms)
app_rss=$(value app_peak_rss_kb)
app_cpu_ms=$(( $(value batch_app_cpu_ms) + $(value batch_tool_cpu_ms) ))
read -r mogrify_rss mogrify_user mogrify_sys <"$work/mogrify.time"
mogrify_cpu_ms=$(awk -v u="$mogrify_user" -v s="$mogrify_sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
written=$(value written)

app_bytes=$(cat "$work/app"/*.png | wc -c)
mogrify_bytes=$(cat "$work/mogrify"/*.png | wc -c)
larger=0
for f in "$work/app"/*.png; do
    m="$work/mogrify/$(basename "$f")"
    if [ "$(stat -c %s "$f")" -gt "$(stat -c %s "$m")" ]; then larger=$((larger + 1)); fi
done

batch_s=$(awk -v ms="$batch_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
echo
echo "files:                    $count (written by the app: $written)"
echo "mogrify:                  $(seconds "$mogrify_ns") s, CPU $(awk -v c="$mogrify_cpu_ms" 'BEGIN { printf "%.3f", c / 1000 }') s, peak RSS $mogrify_rss KB"
echo "app batch (drop to end):  $batch_s s, CPU $(awk -v c="$app_cpu_ms" 'BEGIN { printf "%.3f", c / 1000 }') s (app and its sips runs)"
echo "app process (with start): $(seconds "$process_ns") s"
echo "ratio batch / mogrify:    $(awk -v a="$batch_ms" -v m="$mogrify_ns" 'BEGIN { printf "%.3f", a * 1e6 / m }')"
echo "ratio process / mogrify:  $(awk -v a="$process_ns" -v m="$mogrify_ns" 'BEGIN { printf "%.3f", a / m }')"
echo "ratio CPU batch / mogrify: $(awk -v a="$app_cpu_ms" -v m="$mogrify_cpu_ms" 'BEGIN { printf "%.3f", a / m }')"
echo "app peak RSS:             $app_rss KB (the app process; each sips run is a process of its own)"
echo "output bytes:             app $app_bytes, mogrify $mogrify_bytes ($larger app files larger than mogrify's)"
if grep -q '^message ' "$work/app.txt"; then
    grep '^message ' "$work/app.txt"
    exit 1
fi
