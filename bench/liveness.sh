#!/usr/bin/env bash
# Whether the app's window stays live while it converts large pictures, on a real X
# server: Xvfb with a window manager (openbox), the app on xcb and pinned to two cores
# (taskset -c 0-1), each batch through the app's drop path (bench_convert drop). A 10 ms
# timer repaints the main window, or the stamp's batch window, at each tick; the table
# gives, per workload and picture set, the batch's time, how late the worst tick came and
# how many bytes the window's thread read from the drop to the batch's end (rchar), in how
# many read calls (syscr; its event loop's own, of the X server's connection and of its
# wake-ups, and our tools' answers count too: some 60 for a batch of one file), with the
# first message the app showed under it.
#
#   psd8     8000x6000 8-bit PSD        psd16    8000x6000 16-bit PSD
#   tif16    8000x6000 16-bit TIFF      grey     8000x8000 greyscale JPEG (smooth, small)
#   photo    6000x4000 colour JPEG (24 MP, photo-like)
# One file each, whatever COUNT, which may also be refused with a message that says why:
#   jpeg128  a 128 MB photo-like JPEG (12672x9504, quality 100, a high ISO's noise)
#   jpeg55   a 55 MB photo-like JPEG (8800x5864, the same)
#   com40k   a 640x480 JPEG with 40000 empty comment segments before its frame
#   com100k  the same with 100000
#   gif23    a 23 MB GIF of 264 photo-like frames of 320x240, its codes uncompressed
#   prof255  a 4000x3000 photo-like JPEG whose 16.5 MB colour profile fills 255 segments
#   pdf35    a 35 MB PDF of one 800x600 point page whose startxref is wrong (poppler
#            reads the whole file to size it)
# A batch fails when a file is neither written nor refused as allowed, when a file of the
# last five takes over a minute, or when the window's thread read over 1 MiB a file.
#
# Workloads as bench_convert names them: png (Format, PNG row), jpeg (Format, JPEG row),
# mask, crop, stamp...
#
#   bench/liveness.sh                                  COUNT=2 of each set, png jpeg mask crop stamp
#   WORKLOADS=jpeg SETS="psd8 grey" bench/liveness.sh  some workloads and sets only
#   BUILD=/path/to/other/build bench/liveness.sh       another commit's build tree
#   BUILDS="old/build build" bench/liveness.sh         several trees in turn, on the same pictures
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
builds=()
for b in ${BUILDS:-${BUILD:-$root/build}}; do builds+=("$(realpath -m "$b")"); done
count="${COUNT:-2}"
workloads=(${WORKLOADS:-png jpeg mask crop stamp})
sets=(${SETS:-psd8 psd16 tif16 grey photo jpeg128 jpeg55 com40k com100k gif23 prof255 pdf35})
single=" jpeg128 jpeg55 com40k com100k gif23 prof255 pdf35 "

for build in "${builds[@]}"; do
    if [ ! -x "$build/bin/bench_convert" ]; then
        echo "liveness.sh: $build/bin/bench_convert is missing; build it with scripts/build" >&2
        exit 1
    fi
done

# The X server, the window manager and ImageMagick, from Debian's packages when missing.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xauth >/dev/null || need+=(xauth)
command -v openbox >/dev/null || need+=(openbox)
command -v identify >/dev/null || need+=(imagemagick)
source "$root/bench/packages.sh"
install_packages liveness.sh "${need[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tessarin-bench-liveness-XXXXXX")"
xvfb="" wm=""
cleanup() {
    [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display with a cookie of our own, as xvfb-run makes one; then the window
# manager, which runs its --startup command once it manages the screen.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add ":$display" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
Xvfb ":$display" -auth "$XAUTHORITY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
    sleep 0.1
done
if ! kill -0 "$xvfb" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X$display" ]; then
    echo "liveness.sh: Xvfb did not start on :$display:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"
mkdir -p "$work/wm"
HOME="$work/wm" openbox --sm-disable --startup "touch '$work/wm/ready'" >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 100); do [ -e "$work/wm/ready" ] || ! kill -0 "$wm" 2>/dev/null && break; sleep 0.1; done
if [ ! -e "$work/wm/ready" ]; then
    echo "liveness.sh: the window manager did not start:" >&2
    cat "$work/wm.log" >&2
    exit 1
fi

# Pictures, COUNT of each set, each of its own (the seed); under our tools' ImageMagick
# ceilings, as the system policy's 256 MiB would send these pictures to disk.
export MAGICK_CONFIGURE_PATH="$root/src/platform/cli/magick"
photo() { convert -seed "$1" -size "$2" plasma:fractal -blur 0x2 -resize "$3!" -attenuate 0.3 +noise Gaussian "${@:4}"; }
# The last build's driver makes the files of one each.
maker="${builds[${#builds[@]} - 1]}/bin/bench_convert"
generate() {
    local set="$1" i="$2" out="$work/sets/$1/$1-$2"
    case "$set" in
        psd8) photo "$i" 400x300 8000x6000 -depth 8 "$out.psd" ;;
        psd16) photo "$i" 400x300 8000x6000 -depth 16 "$out.psd" ;;
        tif16) photo "$i" 400x300 8000x6000 -depth 16 "$out.tif" ;;
        grey) convert -size 8000x8000 "gradient:gray$((70 + i % 25))-gray$((5 + i % 15))" -colorspace Gray -quality 90 "$out.jpg" ;;
        photo) photo "$i" 300x200 6000x4000 -quality 90 "$out.jpg" ;;
        jpeg128|jpeg55)
            local size=(12672 9504)
            [ "$set" = jpeg55 ] && size=(8800 5864)
            "$maker" generate "$work/sets/$set" 1 "${size[@]}" photo 100 30
            mv "$work/sets/$set/photo01.jpg" "$out.jpg" ;;
        com40k) "$maker" generate-comments "$out.jpg" 40000 ;;
        com100k) "$maker" generate-comments "$out.jpg" 100000 ;;
        gif23) "$maker" generate-animation "$out.gif" 264 320 240 ;;
        prof255) "$maker" generate-profiled "$out.jpg" 4000 3000 ;;
        pdf35) "$maker" generate-pdf "$out.pdf" 35 ;;
        *) echo "liveness.sh: no set named $set" >&2; exit 1 ;;
    esac
}

echo "Tessarin liveness benchmark: ${builds[*]}"
echo "machine: $(nproc) cores (the app on 0-1), $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo);" \
     "X server :$display (Xvfb, openbox); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in "${sets[@]}"; do
    n="$count"
    [[ "$single" == *" $set "* ]] && n=1
    echo "Generating $n pictures: $set..."
    mkdir -p "$work/sets/$set"
    for i in $(seq 1 "$n"); do generate "$set" "$i"; done
done

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
failed=0
echo
row='%-6s %-7s %5s %7s %9s %13s %10s %6s %11s %6s  %s\n'
printf "$row" workload set files written batch_ms "worst late ms" "over 100ms" ticks "window read" reads build
for wl in "${workloads[@]}"; do
    for set in "${sets[@]}"; do
      for build in "${builds[@]}"; do
        cat "$work/sets/$set"/* >/dev/null   # read from the page cache
        rm -rf "$work/out"
        report="$work/report"
        QT_QPA_PLATFORM=xcb taskset -c 0-1 "$build/bin/bench_convert" drop "$wl" "$work/sets/$set" "$work/out" >"$report" 2>"$work/stderr" || true
        files="$(value files "$report")" written="$(value written "$report")"
        read_bytes="$(value window_thread_read_bytes "$report")" ms="$(value batch_ms "$report")"
        reads="$(value window_thread_reads "$report")"
        printf "$row" "$wl" "$set" "$files" "$written" "$ms" "$(value loop_late_max_ms "$report")" \
            "$(value loop_late_over_100ms "$report")" "$(value loop_ticks "$report")" \
            "${read_bytes:+$(( (read_bytes + 1023) / 1024 )) KiB}" "${reads:--}" "$build"
        said="$(sed -n 's/^message //p' "$report" | head -1)"
        [ -z "$said" ] || echo "         said: ${said:0:200}"
        beeps="$(value beeps "$report")"
        [ -n "$said" ] || [ "${beeps:-0}" = 0 ] || echo "         a beep alone"
        if [ -z "$files" ]; then
            echo "liveness.sh: the $wl batch on $set did not run:" >&2
            cat "$work/stderr" >&2
            failed=1
        elif [[ "$single" == *" $set "* ]]; then
            if [ "$written" != "$files" ] && [ -z "$said" ]; then
                echo "liveness.sh: the $wl batch on $set neither wrote its file nor said why" >&2
                failed=1
            fi
            if [ "${ms:-0}" -gt 60000 ]; then
                echo "liveness.sh: the $wl batch on $set took over a minute" >&2
                failed=1
            fi
        elif [ "$written" != "$files" ] || [ -n "$said" ]; then
            echo "liveness.sh: the $wl batch on $set did not write every file:" >&2
            grep '^message ' "$report" >&2 || cat "$work/stderr" >&2
            failed=1
        fi
        if [ -n "$read_bytes" ] && [ "$read_bytes" -gt $(( files * 1048576 )) ]; then
            echo "liveness.sh: the window's thread read $read_bytes bytes for the $wl batch on $set" >&2
            failed=1
        fi
      done
    done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
