#!/usr/bin/env bash
# Measures voxpak against copying the same bytes, on data it makes itself:
#   1. a batch of 10,000 resources of 50 to 2,000 bytes: voxpak -b src out against cp -r;
#   2. one 100 MB resource without an end mark: voxpak big big.cc3 against cat;
#   3. the peak resident memory of the batch (GNU time).
# The runs are interleaved, voxpak's and the copy's in turn, RUNS times (default 11), each on
# warm files after a sync, so that no run pays for writing back the one before and a machine
# that slows down or speeds up midway weighs on both sides alike. Each ratio is the median
# of the ratios of the pairs; the times are the medians of each side.
# Usage: bench/compare.sh [path/to/voxpak]   (default build/default/voxpak)
set -euo pipefail
source "$(dirname "$(realpath "$0")")/timing.sh"

voxpak=$(realpath "${1:-build/default/voxpak}")
runs=${RUNS:-11}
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

batch=() copy=() batch_ratio=()
single=() cat_time=() single_ratio=()
memory=()
for run in $(seq 1 "$runs"); do
    printf '\rrun %d of %d' "$run" "$runs"
    b=$(time_us out "$voxpak" -b src out)
    c=$(time_us out2 cp -r src out2)
    s=$(time_us big.cc3 "$voxpak" big big.cc3)
    k=$(time_us big.copy sh -c 'cat big > big.copy')
    batch+=("$b") copy+=("$c") single+=("$s") cat_time+=("$k")
    batch_ratio+=("$(awk -v a="$b" -v b="$c" 'BEGIN { print a / b }')")
    single_ratio+=("$(awk -v a="$s" -v b="$k" 'BEGIN { print a / b }')")
    if [ -x /usr/bin/time ]; then
        rm -rf out
        memory+=("$(/usr/bin/time -f %M "$voxpak" -b src out 2>&1 >/dev/null | tail -n 1)")
    fi
done
echo

seconds() { printf '%s\n' "$@" | median | awk '{ printf "%.4f", $1 / 1e6 }'; }
ratio() { printf '%s\n' "$@" | median | awk '{ printf "%.2f", $1 }'; }
echo
echo "machine: $(nproc) cores, $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "medians of $runs interleaved runs"
printf '%-44s %9s s  %9s s  ratio %s\n' "batch of 10,000 files (voxpak -b / cp -r)" \
    "$(seconds "${batch[@]}")" "$(seconds "${copy[@]}")" "$(ratio "${batch_ratio[@]}")"
printf '%-44s %9s s  %9s s  ratio %s\n' "100 MB resource (voxpak / cat)" \
    "$(seconds "${single[@]}")" "$(seconds "${cat_time[@]}")" "$(ratio "${single_ratio[@]}")"
if [ ${#memory[@]} -gt 0 ]; then
    kib=$(printf '%s\n' "${memory[@]}" | median)
    echo "peak resident memory of the batch: $(awk -v k="$kib" 'BEGIN { printf "%.2f", k / 1024 }') MB ($kib KiB)"
else
    echo "peak resident memory of the batch: n/a (no GNU time)"
fi
