#!/usr/bin/env bash
# The browser check of the run pages: converts a fixture game (several sounds, one bad
# entry) and a batch with a hostile file name with -p -w -i, then opens each run's
# index.html in headless Chromium, which must load every picture and every preview. On the
# game's page it plays every conversion (check_desk.py), saves a plan by the page's link and
# ports the game with it; and it holds the page of a made-up 96-sound game to its size.
#
#     bash tests/browser/run.sh path/to/voxpak [screenshot-dir]
#
# The screenshots game.png and batch.png go to screenshot-dir when it is given.
# Needs Debian's chromium, chromium-driver and python3-selenium (run by /usr/bin/python3).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 path/to/voxpak [screenshot-dir]" >&2
    exit 2
fi
voxpak=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots=${2:-$work}
mkdir -p "$shots"
shots=$(realpath "$shots")

/usr/bin/python3 "$here/make_fixtures.py" "$work"
cd "$work"

fail() {
    echo "browser check: $*" >&2
    exit 1
}

# The bad entry makes the game run end with 1; the page is written all the same.
status=0
"$voxpak" -g -p -w -i game game_out >game.log 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat game.log; fail "the game run ended with $status, not 1"; }
"$voxpak" -b -p -w -i batch batch_out >batch.log 2>&1 || { cat batch.log; fail "the batch run failed"; }

# What the pages must say, beyond loading: the skipped entry, and the hostile name as text.
grep -qF 'Skipping sound 3: ' game_out/index.html || fail "the game page does not list sound 3"
grep -qF 'sound.&lt;q-probe&gt;&amp;&quot;x&#39; #%?.1' batch_out/index.html ||
    fail "the batch page does not show the hostile name as text"

# Game: sounds 0, 2, 4 and 5, a picture and two previews each; batch: two files.
/usr/bin/python3 "$here/check_page.py" --min-images 4 --min-audio 8 \
    game_out/index.html "$shots/game.png"
/usr/bin/python3 "$here/check_page.py" --min-images 2 --min-audio 4 \
    batch_out/index.html "$shots/batch.png"

# The desk: every conversion plays, the playhead follows, and the plan saved from the page
# converts each sound as its line says, the others as the command does.
mkdir plan coco
/usr/bin/python3 "$here/check_desk.py" game_out/index.html plan >desk.log ||
    { cat desk.log; fail "the game page's desk does not work"; }
cp plan/plan.txt coco/
status=0
"$voxpak" -a -c -p game coco >coco.log 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat coco.log; fail "-a -c ended with $status, not 1 (sound 3)"; }
"$voxpak" -c -p game plain >/dev/null 2>&1 || true
while read -r number options; do
    case "$number" in '#'* | '') continue ;; esac
    ref="ref${options// /}"
    [ -d "$ref" ] || "$voxpak" $options -c -p game "$ref" >/dev/null 2>&1 || true
    cmp -s "coco/look/sound.$number" "$ref/look/sound.$number" ||
        fail "sound $number is not converted with '$options', as the plan says"
    if [ -n "$options" ] && cmp -s "coco/look/sound.$number" "plain/look/sound.$number"; then
        fail "sound $number is converted as without the plan"
    fi
done <plan/plan.txt
# The page of -c, whose originals are compact and in the page itself, plays as well.
mkdir plan2
/usr/bin/python3 "$here/check_desk.py" coco/look/index.html plan2 >desk2.log ||
    { cat desk2.log; fail "the -c page's desk does not work"; }

# The page of a made-up 96-sound game with every conversion, and the files it plays.
make_game=$(dirname "$voxpak")/tests/voxpak_make_game
if [ -x "$make_game" ]; then
    mkdir -p big/game
    "$make_game" big/game 96
    "$voxpak" -v3 -c -t -p big/game big/coco >big.log 2>&1 || { cat big.log; fail "the 96 sounds"; }
    size=$(du -sb big/coco/look | cut -f1)
    echo "browser check: the page of 96 sounds and its files take $size bytes"
    [ "$size" -le $((50 * 1000 * 1000)) ] || fail "the page of 96 sounds takes $size bytes"
    /usr/bin/python3 "$here/check_page.py" --min-images 96 big/coco/look/index.html \
        "$work/big.png"
fi
echo "browser check: both pages load in Chromium, the desk plays and its plan ports"
