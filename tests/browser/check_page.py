#!/usr/bin/python3
"""Opens a run's index.html in headless Chromium and fails unless the page works there.

    /usr/bin/python3 tests/browser/check_page.py OUT/index.html shot.png [--min-images N]
                                                 [--min-audio N] [--full-page]

Every picture must have loaded (an <img> with naturalWidth above 0, an <object> marked
loaded by its onload handler), every <audio> its metadata
(readyState 1 or more), and the browser console must hold no SEVERE entry (a file not
found, a decoding error). The page is then saved as a screenshot PNG: the first 1280 x 900
pixels, or with --full-page all of it (up to a height of 4000). Debian's packages:
chromium, chromium-driver and python3-selenium, run with Debian's Python.
"""

import argparse
import pathlib
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# How long the images and the players get to load, and how often they are looked at.
LOAD_SECONDS = 10
POLL_SECONDS = 0.2
# HTMLMediaElement.HAVE_METADATA
HAVE_METADATA = 1
WINDOW_WIDTH = 1280
WINDOW_HEIGHT = 900
# A screenshot of a long page stops here, so that the PNG stays small.
MAX_SHOT_HEIGHT = 4000

# What the page's elements say of themselves; the same script is asked until all have loaded
# or the time is up.
STATE_SCRIPT = """
return {
  ready: document.readyState,
  images: Array.from(document.images, i => ({src: i.getAttribute('src'),
      complete: i.complete, width: i.naturalWidth})).concat(
      Array.from(document.querySelectorAll('object'), o => ({src: o.getAttribute('data'),
      complete: o.dataset.loaded === '1', width: o.dataset.loaded === '1' ? 1 : 0}))),
  audio: Array.from(document.querySelectorAll('audio'), a => ({src: a.getAttribute('src'),
      state: a.readyState, error: a.error ? a.error.code : 0})),
};
"""


def loaded(state):
    return (state["ready"] == "complete"
            and all(i["complete"] for i in state["images"])
            and all(a["state"] >= HAVE_METADATA or a["error"] for a in state["audio"]))


def problems_of(state, logs, min_images, min_audio):
    problems = []
    if state["ready"] != "complete":
        problems.append(f"the page did not finish loading ({state['ready']})")
    for image in state["images"]:
        if not image["complete"] or image["width"] <= 0:
            problems.append(f"image not loaded: {image['src']}")
    for audio in state["audio"]:
        if audio["state"] < HAVE_METADATA:
            problems.append(f"audio metadata not loaded: {audio['src']} "
                            f"(readyState {audio['state']}, error {audio['error']})")
    if len(state["images"]) < min_images:
        problems.append(f"{len(state['images'])} images, fewer than {min_images}")
    if len(state["audio"]) < min_audio:
        problems.append(f"{len(state['audio'])} audio players, fewer than {min_audio}")
    for entry in logs:
        if entry.get("level") == "SEVERE":
            problems.append(f"console: {entry.get('message')}")
    return problems


def start_browser():
    options = Options()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--mute-audio",
                     f"--window-size={WINDOW_WIDTH},{WINDOW_HEIGHT}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", help="the index.html to open")
    parser.add_argument("screenshot", help="the PNG to write")
    parser.add_argument("--min-images", type=int, default=1,
                        help="fail with fewer images than this (default 1)")
    parser.add_argument("--min-audio", type=int, default=0,
                        help="fail with fewer audio players than this (default 0)")
    parser.add_argument("--full-page", action="store_true",
                        help="the whole page in the screenshot, not only its top")
    args = parser.parse_args()

    page = pathlib.Path(args.page).resolve()
    if not page.is_file():
        print(f"check_page: no page at {page}", file=sys.stderr)
        return 1
    browser = start_browser()
    try:
        browser.get(page.as_uri())
        deadline = time.monotonic() + LOAD_SECONDS
        state = browser.execute_script(STATE_SCRIPT)
        while not loaded(state) and time.monotonic() < deadline:
            time.sleep(POLL_SECONDS)
            state = browser.execute_script(STATE_SCRIPT)
        logs = browser.get_log("browser")
        if args.full_page:
            height = browser.execute_script("return document.documentElement.scrollHeight")
            browser.set_window_size(WINDOW_WIDTH,
                                    min(max(height, WINDOW_HEIGHT), MAX_SHOT_HEIGHT))
        shot_taken = browser.save_screenshot(str(pathlib.Path(args.screenshot).resolve()))
    finally:
        browser.quit()

    problems = problems_of(state, logs, args.min_images, args.min_audio)
    if not shot_taken:
        problems.append(f"no screenshot written to {args.screenshot}")
    print(f"check_page: {page}: {len(state['images'])} images, {len(state['audio'])} audio "
          f"players, {len(logs)} console entries")
    for problem in problems:
        print(f"check_page: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
