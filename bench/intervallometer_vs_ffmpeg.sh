#!/usr/bin/env bash
# A series of stills from the intervallometer against ffmpeg, whole process,
# on a 120 s 1080p 25 fps H.264 video with sound, key frames every 10 s and
# B-frames:
#   - every 25th frame to JPEG: framelift's series (delay 25 frames, quality
#     90) against ffmpeg's select filter writing the same frames
#     (-q:v 3), and against decoding the whole file with no output;
#   - every 250th frame (one per group of pictures): the series against
#     decoding the whole file.
# Every picture carries its frame index as a mark (16 blocks across the
# top); each still is read back and compared with the position in its name,
# so a series that saved a wrong frame is reported, not timed as a win.
#
#   bench/intervallometer_vs_ffmpeg.sh [FRAMELIFT] [RUNS]
#
# FRAMELIFT: the program (default: build/src/app/framelift beside this
# script's repository). RUNS: runs per measure, the median is kept
# (default 1). The video is generated once into $FRAMELIFT_BENCH_DIR
# (default /tmp/framelift-bench).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# mark_filter, elapsed, median
source "$here/bench_lib.sh"
program="${1:-$here/../build/src/app/framelift}"
runs="${2:-1}"
[[ -x "$program" ]] || { echo "framelift not found: give its path as the first argument" >&2; exit 2; }
for tool in ffmpeg python3 bc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

cache="${FRAMELIFT_BENCH_DIR:-/tmp/framelift-bench}"
mkdir -p "$cache"
video="$cache/series-1080p25-gop250-120s-marked.mp4"

if [[ ! -s "$video" ]]; then
    echo "generating $video (once) ..." >&2
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=120" \
        -f lavfi -i "sine=frequency=440:duration=120" -vf "$(mark_filter)" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 \
        -c:a aac -b:a 128k "${video%.mp4}.part.mp4"
    mv "${video%.mp4}.part.mp4" "$video"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Checks the stills of a series: prints "count wrong", where wrong counts the
# stills whose mark is not the frame of the position in their name
# (..._H.MM.SS.FF.jpg at 25 fps).
check_series() {
    python3 - "$1" <<'EOF'
import os, re, subprocess, sys
folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".jpg"))
wrong = 0
for name in names:
    m = re.search(r"(\d+)\.(\d+)\.(\d+)\.(\d+)\.jpg$", name, re.I)
    expected = ((int(m[1]) * 60 + int(m[2])) * 60 + int(m[3])) * 25 + int(m[4]) if m else -2
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, name), "-vf",
                          "scale=512:288,format=gray", "-f", "rawvideo", "-"], capture_output=True).stdout
    w, h = 512, 288
    band = h // 16
    value = 0
    for bit in range(16):
        x0, x1 = w * bit // 16 + 4, w * (bit + 1) // 16 - 4
        def luma(y0, y1):
            vals = [raw[y * w + x] for y in range(y0, y1) for x in range(x0, x1)]
            return sum(vals) / max(len(vals), 1)
        top = luma(band // 4, band * 3 // 4)
        bottom = luma(band + band // 4, band + band * 3 // 4)
        value = (value << 1) | (1 if top > bottom else 0)
    if value != expected:
        wrong += 1
        print(f"{name}: frame {value}, expected {expected}", file=sys.stderr)
print(len(names), wrong)
EOF
}

# One series by framelift: delay in frames, stills to $work/series.
series() {
    local delay="$1"
    rm -rf "$work/series" "$work/config"
    mkdir -p "$work/series" "$work/config"
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$program" "/o=$video" "/savfold=$work/series" \
        /ej /qual=90 /iunit=0 "/idelai=$delay" /si /inter /quit
}

ffmpeg_select() {
    rm -rf "$work/select"
    mkdir -p "$work/select"
    ffmpeg -v error -nostdin -y -i "$video" -vf "select=not(mod(n\,25))" -vsync 0 -q:v 3 "$work/select/out%04d.jpg"
}

decode_all() {
    ffmpeg -v error -nostdin -y -i "$video" -f null -
}

time_of() {
    local times=() i
    for ((i = 0; i < runs; i++)); do
        times+=("$(elapsed "$@")")
    done
    median "${times[@]}"
}

echo "program: $program"
echo "video: $video"
echo "runs per measure: $runs (median)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

t_decode=$(time_of decode_all)
t_select=$(time_of ffmpeg_select)
select_count=$(ls "$work/select" | wc -l)
t_25=$(time_of series 25)
read -r count_25 wrong_25 < <(check_series "$work/series")
t_250=$(time_of series 250)
read -r count_250 wrong_250 < <(check_series "$work/series")

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-44s %8s %8s %7s\n' "measure" "seconds" "stills" "wrong"
printf '%-44s %8.2f %8s %7s\n' "ffmpeg: decode the whole file (-f null)" "$t_decode" "-" "-"
printf '%-44s %8.2f %8d %7s\n' "ffmpeg: select every 25th frame to JPEG" "$t_select" "$select_count" "-"
printf '%-44s %8.2f %8d %7d\n' "framelift: series every 25 frames, JPEG q90" "$t_25" "$count_25" "$wrong_25"
printf '%-44s %8.2f %8d %7d\n' "framelift: series every 250 frames, JPEG q90" "$t_250" "$count_250" "$wrong_250"
echo
echo "every 25th:  stills per second framelift $(echo "$count_25 / $t_25" | bc -l | cut -c1-6)," \
    "ffmpeg select $(echo "$select_count / $t_select" | bc -l | cut -c1-6);" \
    "framelift / whole decode $(echo "$t_25 / $t_decode" | bc -l | cut -c1-5)"
echo "every 250th: framelift / whole decode $(echo "$t_250 / $t_decode" | bc -l | cut -c1-5)"
