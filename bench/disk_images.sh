#!/usr/bin/env bash
# Measures what -d adds to -c against writing the game's files once more: voxpak -v3 -c and
# voxpak -v3 -c -d on the made-up version 3 game of 96 sounds (tests/support/make_game.cpp),
# and cp -r of the game's files that -c wrote. The runs are interleaved, the three in turn,
# RUNS times (default 21), each into a directory removed first and after a sync; the ratio is
# the median of (-c -d less -c) / cp -r over the rounds, the times the medians of each.
# Usage: bench/disk_images.sh [path/to/voxpak] [path/to/voxpak_make_game]
#        (defaults build/default/voxpak and build/test/tests/voxpak_make_game)
set -euo pipefail
source "$(dirname "$(realpath "$0")")/timing.sh"

voxpak=$(realpath "${1:-build/default/voxpak}")
make_game=$(realpath "${2:-build/test/tests/voxpak_make_game}")
runs=${RUNS:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir game
"$make_game" game 96
"$voxpak" -v3 -c game files >/dev/null

plain=() images=() copy=() ratios=()
for run in $(seq 1 "$runs"); do
    p=$(time_us out "$voxpak" -v3 -c game out)
    d=$(time_us out "$voxpak" -v3 -c -d game out)
    k=$(time_us copied cp -r files copied)
    plain+=("$p") images+=("$d") copy+=("$k")
    ratios+=("$(awk -v a="$p" -v b="$d" -v c="$k" 'BEGIN { print (b - a) / c }')")
done

ms() { median | awk '{ printf "%.2f", $1 / 1000 }'; }
echo "game files: $(du -sb files | cut -f1) bytes in $(ls files | wc -l) files;" \
    "game.dsk: $(stat -c %s out/game.dsk) bytes"
echo "medians of $runs interleaved runs"
printf 'voxpak -v3 -c %s ms, -v3 -c -d %s ms, cp -r of the files %s ms, (-d - -c) / cp %s\n' \
    "$(printf '%s\n' "${plain[@]}" | ms)" "$(printf '%s\n' "${images[@]}" | ms)" \
    "$(printf '%s\n' "${copy[@]}" | ms)" \
    "$(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.2f", $1 }')"
