# The timing of the bench scripts, sourced by each.

# The wall time in microseconds of running "$@" once, its stdout dropped, after removing the
# output `out` (a file or a directory) and a sync, so that no run pays for writing back the
# one before.
time_us() {
    local out=$1
    shift
    rm -rf "$out"
    sync
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

# The median of the numbers on stdin, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
