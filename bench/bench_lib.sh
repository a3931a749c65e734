# Shell functions shared by the benchmarks (sourced, not run).

# The frame index n as 16 blocks across the top eighth of the picture, most
# significant bit on the left: bit 1 white over black, bit 0 black over white.
mark_filter() {
    local parts="drawbox=x=0:y=0:w=iw:h=ih/16:color=black:t=fill,drawbox=x=0:y=ih/16:w=iw:h=ih/16:color=white:t=fill"
    local b weight enable
    for ((b = 0; b < 16; b++)); do
        weight=$((1 << (15 - b)))
        enable="enable='mod(floor(n/$weight),2)'"
        parts+=",drawbox=x=iw*$b/16:y=0:w=iw/16+1:h=ih/16:color=white:t=fill:$enable"
        parts+=",drawbox=x=iw*$b/16:y=ih/16:w=iw/16+1:h=ih/16:color=black:t=fill:$enable"
    done
    echo "$parts"
}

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
