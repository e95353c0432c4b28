#!/usr/bin/env bash
# Measures voxpak against copying the same bytes, on data it makes itself:
#   1. a batch of 10,000 resources of 50 to 2,000 bytes: voxpak -b src out against cp -r;
#   2. one 100 MB resource without an end mark: voxpak big big.cc3 against cat;
#   3. the peak resident memory of both voxpak runs (GNU time).
# Each command runs RUNS times (default 5) on warm files, after a sync so that no run pays
# for writing back the one before; the median counts.
# Usage: bench/compare.sh [path/to/voxpak]   (default build/default/voxpak)
set -euo pipefail

voxpak=$(realpath "${1:-build/default/voxpak}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making the data in $work"
mkdir src
# Resources as a game has them: the voice right after an 8-byte header, random notes.
for i in $(seq 1 10000); do
    size=$((50 + (i * 7919) % 1951))
    { printf '\x08\x00'; head -c $((size - 2)) /dev/urandom; } >"src/sound.$i"
done
# 20 million notes of 12 ticks at divisor 0x30C, and no end mark.
{ printf '\x02\x00'; head -c 99999998 /dev/zero | tr '\0' '\014'; } >big

# The median wall time in seconds of running "$@" $runs times; `prepare` runs before each.
median() {
    local prepare=$1
    shift
    local times=()
    for _ in $(seq 1 "$runs"); do
        eval "$prepare"
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e6 }'
}

peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
    else
        echo "n/a"
    fi
}

batch=$(median 'rm -rf out; sync' "$voxpak" -b src out)
copy=$(median 'rm -rf out2; sync' cp -r src out2)
single=$(median 'rm -f big.cc3; sync' "$voxpak" big big.cc3)
cat_time=$(median 'rm -f big.copy; sync' sh -c 'cat big > big.copy')
rm -rf out && batch_mem=$(peak_kib "$voxpak" -b src out)
single_mem=$(peak_kib "$voxpak" big big.cc3)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "machine: $(nproc) cores, $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-44s %9s s  %9s s  ratio %s\n' "batch of 10,000 files (voxpak -b / cp -r)" "$batch" "$copy" "$(ratio "$batch" "$copy")"
printf '%-44s %9s s  %9s s  ratio %s\n' "100 MB resource (voxpak / cat)" "$single" "$cat_time" "$(ratio "$single" "$cat_time")"
echo "peak resident memory: batch ${batch_mem} KiB, 100 MB resource ${single_mem} KiB"
