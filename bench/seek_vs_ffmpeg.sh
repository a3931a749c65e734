#!/usr/bin/env bash
# Whole-process time of one precise seek and grab: framelift-probe against
# ffmpeg, on a 1080p 25 fps H.264 video with 10-second GOPs and B-frames,
# in MP4, in an MPEG-2 transport stream and in Matroska (the same stream
# copied into each container).
#
#   bench/seek_vs_ffmpeg.sh [PROBE] [RUNS]
#
# PROBE: the framelift-probe program (default: build/src/app/framelift-probe
# beside this script's repository, then the one on the PATH). RUNS: runs per
# position and tool, the median is kept (default 3). The videos are generated
# once and cached in $FRAMELIFT_BENCH_DIR (default /tmp/framelift-bench).
# FRAMELIFT_PROBE_ARGS: further probe options (for example "--prepos 0").
# FRAMELIFT_BENCH_FORMATS: the containers to time (default "mp4 ts mkv").
#
# Both tools are asked for the same frame: the probe lands on it by precise
# navigation, ffmpeg by its input seek (-ss before -i, accurate by default).
# Every picture carries its frame index as a mark (a row of 16 black and
# white blocks at the top, as the tests' videos), and each grab is read
# back: a tool that wrote another frame has missed. A position where ffmpeg
# missed is left out of the totals (a wrong frame is no win) and counted.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# mark_filter, elapsed, median
source "$here/bench_lib.sh"
probe="${1:-}"
runs="${2:-3}"
if [[ -z "$probe" ]]; then
    for candidate in "$here/../build/src/app/framelift-probe" "$(command -v framelift-probe || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            probe="$candidate"
            break
        fi
    done
fi
if [[ -z "$probe" || ! -x "$probe" ]]; then
    echo "framelift-probe not found: give its path as the first argument" >&2
    exit 2
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is needed (reads the frame marks)" >&2; exit 2; }

cache="${FRAMELIFT_BENCH_DIR:-/tmp/framelift-bench}"
mkdir -p "$cache"
base="$cache/seek-1080p25-gop250-60s-marked"

if [[ ! -s "$base.mp4" ]]; then
    echo "generating $base.mp4 (once) ..." >&2
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" -vf "$(mark_filter)" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 \
        -an "$base.part.mp4"
    mv "$base.part.mp4" "$base.mp4"
fi
for container in ts mkv; do
    if [[ ! -s "$base.$container" ]]; then
        echo "copying the stream into $base.$container (once) ..." >&2
        ffmpeg -v error -nostdin -y -i "$base.mp4" -c copy "$base.part.$container"
        mv "$base.part.$container" "$base.$container"
    fi
done

read -r -a probe_args <<<"${FRAMELIFT_PROBE_ARGS:-}"
read -r -a formats <<<"${FRAMELIFT_BENCH_FORMATS:-mp4 ts mkv}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Frame index read from the mark of a 24- or 32-bit BMP; -1 when unreadable.
frame_of() {
    python3 - "$1" <<'EOF'
import struct, sys
try:
    data = open(sys.argv[1], "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bpp, = struct.unpack_from("<H", data, 28)
    step = bpp // 8
    stride = (width * step + 3) & ~3
    rows = abs(height)
    def luma(x0, x1, y0, y1):
        total = count = 0
        for y in range(y0, y1, 2):
            row = (rows - 1 - y) if height > 0 else y
            at = offset + row * stride
            for x in range(x0, x1, 4):
                b, g, r = data[at + x * step], data[at + x * step + 1], data[at + x * step + 2]
                total += 0.299 * r + 0.587 * g + 0.114 * b
                count += 1
        return total / max(count, 1)
    value = 0
    band = rows // 16
    for bit in range(16):
        x0, x1 = width * bit // 16 + width // 64, width * (bit + 1) // 16 - width // 64
        top = luma(x0, x1, band // 4, band * 3 // 4)
        bottom = luma(x0, x1, band + band // 4, band + band * 3 // 4)
        if abs(top - bottom) < 60:
            print(-1)
            sys.exit(0)
        value = (value << 1) | (1 if top > bottom else 0)
    print(value)
except Exception:
    print(-1)
EOF
}

# Positions: near the start, just before and after key frames (every 10 s),
# in the middle of groups of pictures, near the end.
positions=(0:00:00:01 0:00:04:12 0:00:09:24 0:00:10:00 0:00:10:01 0:00:19:13
           0:00:25:07 0:00:33:18 0:00:39:24 0:00:47:02 0:00:55:11 0:00:59:20)

# Frame index of H:MM:SS:FF at 25 fps; ffmpeg's -ss takes seconds.
frame_index() {
    IFS=: read -r h m s f <<<"$1"
    echo $(((10#$h * 3600 + 10#$m * 60 + 10#$s) * 25 + 10#$f))
}
seconds_of() {
    printf '%.3f' "$(echo "$(frame_index "$1") / 25" | bc -l)"
}

echo "probe: $probe ${FRAMELIFT_PROBE_ARGS:-}"
echo "runs per position and tool: $runs (median)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
summary=()
for format in "${formats[@]}"; do
    video="$base.$format"
    echo
    echo "file: $video"
    printf '%-12s %10s %10s %8s %6s %6s\n' position probe_s ffmpeg_s ratio probe ffmpeg
    total_probe=0
    total_ffmpeg=0
    probe_misses=0
    ffmpeg_misses=0
    for pos in "${positions[@]}"; do
        ss=$(seconds_of "$pos")
        want=$(frame_index "$pos")
        p=() f=()
        for ((i = 0; i < runs; i++)); do
            p+=("$(elapsed "$probe" "${probe_args[@]}" --seek "$pos" --grab "$work/probe.bmp" "$video")")
            f+=("$(elapsed ffmpeg -v error -nostdin -ss "$ss" -i "$video" -frames:v 1 -y "$work/ffmpeg.bmp")")
        done
        got_probe=$(frame_of "$work/probe.bmp")
        got_ffmpeg=$(frame_of "$work/ffmpeg.bmp")
        mark_probe=ok mark_ffmpeg=ok
        if [[ "$got_probe" != "$want" ]]; then
            mark_probe="$got_probe"
            probe_misses=$((probe_misses + 1))
        fi
        mp=$(median "${p[@]}")
        mf=$(median "${f[@]}")
        if [[ "$got_ffmpeg" != "$want" ]]; then
            mark_ffmpeg="$got_ffmpeg"
            ffmpeg_misses=$((ffmpeg_misses + 1))
        else
            total_probe=$(echo "$total_probe + $mp" | bc -l)
            total_ffmpeg=$(echo "$total_ffmpeg + $mf" | bc -l)
        fi
        printf '%-12s %10.3f %10.3f %8.2f %6s %6s\n' "$pos" "$mp" "$mf" "$(echo "$mp / $mf" | bc -l)" \
            "$mark_probe" "$mark_ffmpeg"
    done
    ratio=$(printf '%.2f' "$(echo "$total_probe / $total_ffmpeg" | bc -l)")
    printf '%-12s %10.3f %10.3f %8.2f\n' total "$total_probe" "$total_ffmpeg" "$ratio"
    echo "wrong frames: probe $probe_misses, ffmpeg $ffmpeg_misses (positions where ffmpeg missed are not in the totals)"
    summary+=("$(printf '%-4s ratio %s  probe %.3f s  ffmpeg %.3f s  wrong frames: probe %d, ffmpeg %d' \
        "$format" "$ratio" "$total_probe" "$total_ffmpeg" "$probe_misses" "$ffmpeg_misses")")
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "overall (probe / ffmpeg, summed over the positions where ffmpeg gave the right frame):"
printf '  %s\n' "${summary[@]}"
