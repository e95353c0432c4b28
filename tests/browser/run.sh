#!/usr/bin/env bash
# The browser check of the run pages: converts a fixture game (several sounds, one bad
# entry) and a batch with a hostile file name with -p -w -i, then opens each run's
# index.html in headless Chromium, which must load every picture and every preview.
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
echo "browser check: both pages load in Chromium"
