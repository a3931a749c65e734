#!/usr/bin/env bash
# Whole-process time of one precise seek and grab: framelift-probe against
# ffmpeg, on a 1080p 25 fps H.264 file with 10-second GOPs and B-frames.
#
#   bench/seek_vs_ffmpeg.sh [PROBE] [RUNS]
#
# PROBE: the framelift-probe program (default: build/src/app/framelift-probe
# beside this script's repository, then the one on the PATH). RUNS: runs per
# position and tool, the median is kept (default 3). The video is generated
# once and cached in $FRAMELIFT_BENCH_DIR (default /tmp/framelift-bench).
# FRAMELIFT_PROBE_ARGS: further probe options (for example "--prepos 0").
#
# Both tools land on the requested frame: the probe decodes from the key
# frame before the target (precise navigation), ffmpeg's input seek does
# the same (-ss before -i, accurate seek by default).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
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

cache="${FRAMELIFT_BENCH_DIR:-/tmp/framelift-bench}"
mkdir -p "$cache"
video="$cache/seek-1080p25-gop250-60s.mp4"
if [[ ! -s "$video" ]]; then
    echo "generating $video (once) ..." >&2
    tmp="$video.part.mp4"
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 \
        -an "$tmp"
    mv "$tmp" "$video"
fi

read -r -a probe_args <<<"${FRAMELIFT_PROBE_ARGS:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seconds (floating point) taken by a command, its output discarded.
elapsed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Positions: near the start, just before and after key frames (every 10 s),
# in the middle of groups of pictures, near the end.
positions=(0:00:00:01 0:00:04:12 0:00:09:24 0:00:10:00 0:00:10:01 0:00:19:13
           0:00:25:07 0:00:33:18 0:00:39:24 0:00:47:02 0:00:55:11 0:00:59:20)

# ffmpeg's -ss takes seconds: H:MM:SS:FF at 25 fps.
seconds_of() {
    IFS=: read -r h m s f <<<"$1"
    printf '%.3f' "$(echo "$((10#$h * 3600 + 10#$m * 60 + 10#$s)) + $((10#$f)) / 25" | bc -l)"
}

echo "file: $video"
echo "probe: $probe ${FRAMELIFT_PROBE_ARGS:-}"
echo "runs per position and tool: $runs (median)"
printf '%-12s %10s %10s %8s\n' position probe_s ffmpeg_s ratio
total_probe=0
total_ffmpeg=0
for pos in "${positions[@]}"; do
    ss=$(seconds_of "$pos")
    p=() f=()
    for ((i = 0; i < runs; i++)); do
        p+=("$(elapsed "$probe" "${probe_args[@]}" --seek "$pos" --grab "$work/probe.bmp" "$video")")
        f+=("$(elapsed ffmpeg -v error -nostdin -ss "$ss" -i "$video" -frames:v 1 -y "$work/ffmpeg.bmp")")
    done
    mp=$(median "${p[@]}")
    mf=$(median "${f[@]}")
    printf '%-12s %10.3f %10.3f %8.2f\n' "$pos" "$mp" "$mf" "$(echo "$mp / $mf" | bc -l)"
    total_probe=$(echo "$total_probe + $mp" | bc -l)
    total_ffmpeg=$(echo "$total_ffmpeg + $mf" | bc -l)
done
printf '%-12s %10.3f %10.3f %8.2f\n' total "$total_probe" "$total_ffmpeg" "$(echo "$total_probe / $total_ffmpeg" | bc -l)"
echo "overall ratio (probe / ffmpeg): $(printf '%.2f' "$(echo "$total_probe / $total_ffmpeg" | bc -l)")"
