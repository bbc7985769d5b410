#!/usr/bin/env bash
# The regression sweep: every tool row with its main options, through the app's own drop
# path (offscreen, bench_sweep), over a generated set of ordinary pictures (camera JPEGs
# of 12 and 48 MP in all eight EXIF orientations, with and without profiles, one with
# restart markers, one padded with 4, 16 and 64 zero bytes before its end; JPEGs of every
# kind the app's own decoding reads: progressive, arithmetic, each chroma subsampling,
# grey, CMYK and YCCK with the Adobe marker (YCCK with and without a print profile), a
# profile in several segments, EXIF with a thumbnail in each orientation, XMP before EXIF,
# a preview after the end; PNGs as
# ImageMagick, Pillow and Qt write them; 16-bit and CMYK pictures of 6 MP; transparent
# GIFs; multi-page TIFFs and a 32-bit floating-point one; PDFs of Pillow, Qt, Ghostscript
# (linearized) and pdfTeX (links), by hand and a form as LibreOffice writes it; BMP and
# TGA variants, 16-bit ones too; black-and-white photos with RGB profiles; TIFFs libtiff
# reads and Qt or ImageMagick read otherwise (16 bits with associated alpha, signed, in
# planes, min-is-white grey and alpha in planes, no Photometric, an Orientation of 0);
# TIFFs over all a page's reading branches on (tiffk-*, bench/tiff_kinds.py's pages,
# listed in .looks/tiffk.tsv): every Photometric (min-is-white and -black, RGB, palette,
# CMYK, YCbCr, CIELab, LogL and LogLuv, none), 1 to 32 bits, unsigned, signed and
# floating-point samples, extra samples (none, associated and unassociated alpha,
# of no stated kind (ExtraSamples 0), two, 300 and, in planes and side by side, 4000),
# contiguous and planar, strips with RowsPerStrip or without, tiles, Orientation 0 to 8 or
# none: every pair of values of those that tiff_kinds.py holds, each Photometric, bits and
# format in every layout and with every extra samples, and the kinds read wrong before;
# each with its look beside it (libtiff's tiff2rgba where libtiff says what the samples mean, else
# the picture they were made of); JPEG, PNG, TIFF, BMP and GIF pictures beside a profile
# of other samples than theirs (grey, Lab or CMYK beside RGB; RGB, Lab or CMYK beside
# grey; RGB or grey beside CMYK); squares for the icon tools), damaged ones that every
# tool should refuse (bad-*: PDFs poppler cannot draw whole, JPEGs with a bad Huffman
# code or coded data left over, after a progressive scan too, or after a stray byte that
# libjpeg names first) and whole ones made hard to read, to be written or refused with a
# reason (hostile-*: a 640x480 JPEG with 40000, 100000 and, but for SMALL, 500000 empty
# comment segments), on two commits side by side.
# Per case it lists written or refused on each side and why, the pixel difference
# between the two sides' outputs, each output's difference from its source as Pillow
# shows it with the tool's own change applied, and the time; then a summary: the cases
# written before and not now (REGRESSIONS; a refusal on purpose now is not one), the
# ordinary pictures not written now, the damaged pictures written on either side, the
# refusals on purpose, each hostile picture on each side with its longest time, outputs
# that differ, the slowest cases.
#
#   bench/sweep.sh                       BASE 30294c7 against this tree's build
#   bench/sweep.sh 30294c7 main          two commits, each built from `git archive`
#   SMALL=1 bench/sweep.sh               pictures a tenth a side: a quick run
#   ROWS="A-* C-45-*" SOURCES="cam12-*" bench/sweep.sh   some rows or pictures only
#   SMALL=1 SOURCES="tiffk-* *profile*" bench/sweep.sh 2d71143 main   the TIFF kinds and
#                                        the profile pairs only
#   GENERATE_ONLY=1 bench/sweep.sh       the pictures only, for a later run
#   BEFORE_BUILD_DIR=dir AFTER_BUILD_DIR=dir bench/sweep.sh   trees built already, with
#                                        bench_sweep in them
#   OUT=dir (default build/sweep/): the table (sweep.tsv), each side's outputs, the
#   pictures and the commits' trees (kept, so a second run builds only what changed).
#   JOBS=n drivers per side at once (default 3), CASE_SECONDS a case's longest time
#   (default 600: room for a build that reads the 500000 comments in its drop and again
#   in its job, up to six minutes a case), THRESHOLD the RMSE in levels above which the
#   sides' outputs are listed.
set -euo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARIN_BUILD_DIR:-$root/build}"
base="${1:-30294c7}"
other="${2:-}"
out="$(mkdir -p "${OUT:-$build/sweep}" && cd "${OUT:-$build/sweep}" && pwd)"
jobs="${JOBS:-3}"
python=/usr/bin/python3

# What the sweep needs, from Debian's packages when missing.
need=()
$python -c 'import PIL' 2>/dev/null || need+=(python3-pil)
$python -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
command -v convert >/dev/null || need+=(imagemagick)
command -v pdftoppm >/dev/null || need+=(poppler-utils)
[ -e /usr/include/lcms2.h ] || need+=(liblcms2-dev)
[ -e /usr/include/jpeglib.h ] || need+=(libjpeg-dev)
# Writers of some of the pictures: a picture whose writer is missing is left out.
command -v jpegtran >/dev/null || need+=(libjpeg-turbo-progs)
command -v tiffcp >/dev/null || need+=(libtiff-tools)
command -v gs >/dev/null || need+=(ghostscript)
{ command -v pdftex && kpsewhich -engine=pdftex pdftex.fmt; } >/dev/null 2>&1 || need+=(texlive-binaries texlive-base)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! { $sudo apt-get update -q >/dev/null && $sudo apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null; }; then
        command -v pdftoppm >/dev/null || echo "sweep.sh: no pdftoppm: PDF outputs are not compared with their source" >&2
        $python -c 'import PIL, numpy' && command -v convert >/dev/null && [ -e /usr/include/lcms2.h ] \
            && [ -e /usr/include/jpeglib.h ] \
            || { echo "sweep.sh: please install: ${need[*]}" >&2; exit 1; }
    fi
fi

# A commit's tree with the sweep's driver in it, built under OUT/trees; prints its build.
tree_of() {
    local sha dir
    sha="$(git -C "$root" rev-parse --short=12 "$1^{commit}")"
    dir="$out/trees/$sha"
    if [ ! -e "$dir/src/CMakeLists.txt" ]; then
        mkdir -p "$dir/src"
        git -C "$root" archive "$sha" | tar -x -C "$dir/src"
    fi
    # The same driver (and its header) on both sides; copied only when changed, so a built tree stays built.
    for file in bench_sweep.cpp BenchApp.h; do
        cmp -s "$root/bench/$file" "$dir/src/bench/$file" || cp "$root/bench/$file" "$dir/src/bench/"
    done
    grep -q bench_sweep "$dir/src/bench/CMakeLists.txt" \
        || sed -n '/^# The sweep.s driver/,$p' "$root/bench/CMakeLists.txt" >>"$dir/src/bench/CMakeLists.txt"
    driver_in "$dir/src" "$dir/build"
}
# The sweep's driver built from the tree SOURCE in BUILD, configured first where it never
# was (a fresh clone has no build yet); prints BUILD.
driver_in() {
    [ -e "$2/build.ninja" ] \
        || cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                 -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" \
                 -DCMAKE_C_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
    cmake --build "$2" --parallel "${BUILD_JOBS:-4}" --target bench_sweep >&2
    echo "$2"
}
this_tree() {
    driver_in "$root" "$build"
}

echo "Building both sides (the sweep's driver in each)..."
before="${BEFORE_BUILD_DIR:-$(tree_of "$base")}"
if [ -n "${AFTER_BUILD_DIR:-}" ]; then after="$AFTER_BUILD_DIR"
elif [ -n "$other" ]; then after="$(tree_of "$other")"
else after="$(this_tree)"; fi
for side in "$before" "$after"; do
    [ -x "$side/bin/bench_sweep" ] || { echo "sweep.sh: $side/bin/bench_sweep is missing" >&2; exit 1; }
done
before_name="$base"
after_name="${other:-this tree ($(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- src || echo '+changes'))}"

pictures="$out/pictures"
[ -n "${SMALL:-}" ] && [ "$SMALL" != 0 ] && pictures+="-small"
# Made again when the code that makes them changed (sweep.py up to its cases, tiff_kinds.py,
# the C tools).
made_by="$({ sed '/^# -* cases$/q' "$root/bench/sweep.py"; cat "$root/bench/tiff_kinds.py" \
             "$root/bench/sweep_profiles.c" "$root/bench/sweep_jpeg_warnings.c"; } | sha1sum | cut -d' ' -f1)"
if [ "$(cat "$pictures/.done" 2>/dev/null)" != "$made_by" ]; then
    echo "Generating the pictures in $pictures..."
    rm -rf "$pictures" && mkdir -p "$pictures/.profiles"
    cc -O2 -o "$out/sweep_profiles" "$root/bench/sweep_profiles.c" -llcms2 -lm
    cc -O2 -o "$out/sweep_jpeg_warnings" "$root/bench/sweep_jpeg_warnings.c" -ljpeg
    "$out/sweep_profiles" "$pictures/.profiles"
    $python "$root/bench/sweep.py" generate "$pictures" "$after/bin/bench_sweep" "$pictures/.profiles" \
        "$out/sweep_jpeg_warnings" >/dev/null
    echo "$made_by" >"$pictures/.done"
fi
[ -n "${GENERATE_ONLY:-}" ] && [ "$GENERATE_ONLY" != 0 ] && { echo "Pictures in $pictures"; exit 0; }

rm -rf "$out/before" "$out/after" "$out/before.tsv" "$out/after.tsv"
$python "$root/bench/sweep.py" cases "$pictures" "$out"
echo "Running: before = $before_name, after = $after_name; $jobs drivers each, both at once (load $(cut -d' ' -f1-3 /proc/loadavg))"
start=$(date +%s)
$python "$root/bench/sweep.py" run before "$before/bin/bench_sweep" "$out" "$jobs" "${CASE_SECONDS:-600}" &
first=$!
$python "$root/bench/sweep.py" run after "$after/bin/bench_sweep" "$out" "$jobs" "${CASE_SECONDS:-600}"
wait "$first"
echo "Ran in $(( $(date +%s) - start )) s; comparing..."
$python "$root/bench/sweep.py" compare "$out" before after "$(nproc)"
echo "(before = $before_name, after = $after_name)"
