#!/usr/bin/env bash
# How far each export's output is from its source's look, for wide-gamut, CMYK,
# CMYK+alpha, grey+alpha and fax pictures: RMSE (0..1) of the output decoded as a
# colour-managed viewer shows it against the source likewise, before (BASE, main by
# default) and after (this tree), beside ImageMagick's own result for the same export
# (given the sRGB profile where the output cannot carry the source's). The pictures and
# the measuring are those of tests/test_colour_exports.cpp (TESSARIN_COLOUR_REPORT).
#
#   bench/colour_rmse.sh                 BASE = main, built into a temporary folder
#   bench/colour_rmse.sh 444216a         another base
#   BEFORE_BUILD_DIR=dir bench/colour_rmse.sh   a base already built with this test in it
set -euo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
base="${1:-main}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bin/test_colour_exports" ]; then
    echo "colour_rmse.sh: $build/bin/test_colour_exports is missing; build it with scripts/build" >&2
    exit 1
fi

before="${BEFORE_BUILD_DIR:-}"
if [ -z "$before" ]; then
    # The base's code with this tree's measuring test in it.
    mkdir -p "$work/src"
    git -C "$root" archive "$base" | tar -x -C "$work/src"
    cp "$root/tests/test_colour_exports.cpp" "$root/tests/CMakeLists.txt" "$work/src/tests/"
    cp "$root/tests/support/ColourPictures.h" "$work/src/tests/support/"
    grep -q 'LCMS2' "$work/src/CMakeLists.txt" \
        || sed -i 's/^pkg_check_modules(LIBJPEG .*/&\npkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)/' \
            "$work/src/CMakeLists.txt"
    before="$work/build"
    cmake -S "$work/src" -B "$before" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$before" --parallel 4 --target tessarin test_colour_exports >/dev/null
fi

measure() {
    TESSARIN_COLOUR_REPORT="$2" "$1/bin/test_colour_exports" everyExportLooksAsItsSource >/dev/null 2>&1 || true
    touch "$2"
}
measure "$before" "$work/before.tsv"
measure "$build" "$work/after.tsv"

# One line per kind and export; "fails" where the export wrote nothing readable.
awk -F'\t' '
    FNR == NR { before[$1 FS $2] = $3; next }
    { key = $1 FS $2; b = (key in before) ? before[key] : "fails"
      printf "%-16s %-16s %8s %8s %12s\n", $1, $2, b, $3, $4 }
    BEGIN { printf "%-16s %-16s %8s %8s %12s\n", "picture", "export", "before", "after", "ImageMagick" }
' "$work/before.tsv" "$work/after.tsv"
