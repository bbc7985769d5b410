#!/usr/bin/env bash
# Format batch to PNG: the app's own drop path (offscreen, one process per round, our sips
# tool per file) against `mogrify -format png` on the same generated photographs, in one
# run. The files are split into rounds and the two take turns (alternating which goes
# first), so that a machine whose speed drifts during the run weighs on both alike.
# Prints both times, their ratio, the app's peak RSS and the output sizes.
#
#   bench/convert.sh                      50 pictures of 2000 x 1500 in 10 rounds
#   COUNT=10 ROUNDS=2 bench/convert.sh    fewer
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
bench="$build/bin/bench_convert"
count="${COUNT:-50}"
rounds="${ROUNDS:-10}"

if [ ! -x "$bench" ]; then
    echo "convert.sh: $bench is missing; build it with scripts/build" >&2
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

echo "Generating $count photo-like 2000x1500 JPEG files..."
"$bench" generate "$work/in" "$count" 2>/dev/null 2000 1500
i=0
for f in "$work/in"/*.jpg; do
    r=$((i % rounds + 1))
    mkdir -p "$work/in/r$r"
    mv "$f" "$work/in/r$r/"
    i=$((i + 1))
done
cat "$work/in"/r*/*.jpg >/dev/null   # both read from the page cache

mogrify_ns=0; app_ms=0; app_rss=0; written=0; mogrify_rss=0
run_mogrify() {
    local t0 t1
    t0=$(now)
    /usr/bin/time -f "%M" -o "$work/mogrify.time" mogrify -path "$work/mogrify" -format png "$1"/*.jpg
    t1=$(now)
    round_mogrify_ms=$(( (t1 - t0) / 1000000 ))
    mogrify_rss=$(( $(cat "$work/mogrify.time") > mogrify_rss ? $(cat "$work/mogrify.time") : mogrify_rss ))
}
run_app() {
    "$bench" drop "$1" "$work/app/$(basename "$1")" >"$work/app.txt" 2>/dev/null || true
    if grep -q '^message ' "$work/app.txt"; then
        grep '^message ' "$work/app.txt"
        exit 1
    fi
    value() { awk -v k="$1" '$1 == k { print $2 }' "$work/app.txt"; }
    round_app_ms=$(value batch_ms)
    local rss; rss=$(value app_peak_rss_kb)
    app_rss=$(( rss > app_rss ? rss : app_rss ))
    written=$(( written + $(value written) ))
}

echo "Rounds (mogrify -format png, then the app's Format batch; the order alternates):"
ratios=()
for r in $(seq 1 "$rounds"); do
    [ -d "$work/in/r$r" ] || continue
    if [ $((r % 2)) -eq 1 ]; then run_mogrify "$work/in/r$r"; run_app "$work/in/r$r"
    else run_app "$work/in/r$r"; run_mogrify "$work/in/r$r"; fi
    mogrify_ns=$(( mogrify_ns + round_mogrify_ms * 1000000 ))
    app_ms=$(( app_ms + round_app_ms ))
    ratio=$(awk -v a="$round_app_ms" -v m="$round_mogrify_ms" 'BEGIN { printf "%.3f", a / m }')
    ratios+=("$ratio")
    echo "  round $r: mogrify $round_mogrify_ms ms, app $round_app_ms ms, ratio $ratio"
done

app_bytes=$(cat "$work/app"/r*/*.png | wc -c)
mogrify_bytes=$(cat "$work/mogrify"/*.png | wc -c)
larger=0
for f in "$work/app"/r*/*.png; do
    m="$work/mogrify/$(basename "$f")"
    if [ "$(stat -c %s "$f")" -gt "$(stat -c %s "$m")" ]; then larger=$((larger + 1)); fi
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')

echo
echo "files:                 $count (written by the app: $written)"
echo "mogrify:               $(awk -v ns="$mogrify_ns" 'BEGIN { printf "%.3f", ns / 1e9 }') s, peak RSS $mogrify_rss KB"
echo "app batches:           $(awk -v ms="$app_ms" 'BEGIN { printf "%.3f", ms / 1000 }') s, peak RSS $app_rss KB (the app; each sips run is a process of its own)"
echo "ratio app / mogrify:   $(awk -v a="$app_ms" -v m="$mogrify_ns" 'BEGIN { printf "%.3f", a * 1e6 / m }') (median of rounds $median)"
echo "output bytes:          app $app_bytes, mogrify $mogrify_bytes ($larger app files larger than mogrify's)"
