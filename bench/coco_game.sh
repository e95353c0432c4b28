#!/usr/bin/env bash
# Measures -c against copying the game: voxpak -v3 -c on a made-up version 3 game of 96 sounds
# (and 100 logics, pictures and views, in four VOL files; tests/support/make_game.cpp) against
# cp -r of that game. The runs are interleaved, voxpak's and the copy's in turn, RUNS times
# (default 21), each into a directory removed first and after a sync; the ratio is the median
# of the ratios of the pairs, the times the medians of each side.
# Usage: bench/coco_game.sh [path/to/voxpak] [path/to/voxpak_make_game]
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

coco=() copy=() ratios=()
for run in $(seq 1 "$runs"); do
    c=$(time_us out "$voxpak" -v3 -c game out)
    k=$(time_us copied cp -r game copied)
    coco+=("$c") copy+=("$k")
    ratios+=("$(awk -v a="$c" -v b="$k" 'BEGIN { print a / b }')")
done
echo "game: $(du -sb game | cut -f1) bytes in $(ls game | wc -l) files; out: $(du -sb out | cut -f1) bytes"
echo "medians of $runs interleaved runs"
printf 'voxpak -v3 -c %s ms, cp -r %s ms, ratio %s\n' \
    "$(printf '%s\n' "${coco[@]}" | median | awk '{ printf "%.2f", $1 / 1000 }')" \
    "$(printf '%s\n' "${copy[@]}" | median | awk '{ printf "%.2f", $1 / 1000 }')" \
    "$(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.2f", $1 }')"
