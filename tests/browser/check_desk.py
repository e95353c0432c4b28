#!/usr/bin/python3
"""Plays a game page's desk in headless Chromium and fails unless it works there.

    /usr/bin/python3 tests/browser/check_desk.py OUT/index.html PLAN-DIR

For every sound: the page's rendering of the conversion written is coco.wav sample by
sample, where -w wrote it; every conversion plays, the playhead moves with it and holds its place across a
switch to the original and back; the levels the page sets are matched. The table sorts by a
column of numbers, each row's anchor is its sound's section, and the plan has a line for
each sound. Then it picks, for each sound in turn, the next conversion after the suggested
one, and saves the plan by the page's link into PLAN-DIR/plan.txt, as a porter would.
"""

import pathlib
import struct
import sys
import time
import wave

from selenium.webdriver.common.by import By

from check_page import start_browser

PLAY_SECONDS = 0.4
# How far the position may move while the players switch.
SWITCH_SLACK = 0.15


def wav_samples(path):
    with wave.open(str(path)) as w:
        n = w.getnframes()
        return list(struct.unpack("<%dh" % n, w.readframes(n)))


def main():
    page = pathlib.Path(sys.argv[1]).resolve()
    problems = []
    browser = start_browser()
    try:
        browser.get(page.as_uri())
        time.sleep(0.5)
        ids = browser.execute_script(
            "return Array.from(document.querySelectorAll('section'), s => s.id)")
        for sid in ids:
            number = sid.split("-", 1)[1]
            written = browser.execute_script(
                f"const rows = Array.from(document.querySelectorAll('#{sid} tr[data-stream]'));"
                "const r = rows.find(r => r.cells[1].textContent.includes('the file written'));"
                "return voxpakPage.render(r.dataset.stream)")
            preview = page.parent / f"sound.{number}.coco.wav"
            if preview.exists() and written != wav_samples(preview):
                problems.append(f"{sid}: the page's rendering is not coco.wav")

            def state():
                return browser.execute_script(
                    f"const e = document.querySelector('#{sid} .desk');"
                    "return [e.dataset.playing, Number(e.dataset.position),"
                    " parseFloat(e.querySelector('.playhead').style.left)]")

            count = len(browser.find_elements(By.CSS_SELECTOR, f"#{sid} tr[data-stream]"))
            for i in range(count):
                browser.find_element(By.CSS_SELECTOR,
                                     f'#{sid} input.listen[value="{i}"]').click()
                seconds = browser.execute_script(
                    f"const d = voxpakPage.desk('{sid}');"
                    f"return d.rows[{i}] && voxpakPage.render(d.rows[{i}].dataset.stream).length"
                    " / 44100")
                if seconds < 3 * SWITCH_SLACK:
                    continue  # too short to catch playing: rendered and compared above
                browser.find_element(By.CSS_SELECTOR, f"#{sid} button.play").click()
                time.sleep(min(PLAY_SECONDS, seconds / 3))
                playing, position, left = state()
                browser.find_element(By.CSS_SELECTOR,
                                     f'#{sid} input.listen[value="original"]').click()
                after, held, _ = state()
                browser.find_element(By.CSS_SELECTOR, f"#{sid} button.play").click()
                if playing != str(i) or position <= 0 or left <= 0:
                    problems.append(f"{sid}: conversion {i} does not play ({playing}, {position})")
                if after != "original" or abs(held - position) > SWITCH_SLACK:
                    problems.append(f"{sid}: the switch to the original moved the playhead "
                                    f"from {position} to {held}")
                browser.execute_script(f"voxpakPage.desk('{sid}').position = 0")
            levels = browser.execute_script(
                f"const d = voxpakPage.desk('{sid}');"
                "const all = d.rows.map((_, i) => [String(i), d.buffers.get(String(i)).rms]);"
                "all.push(['original', d.originalRms]);"
                f"return all.map(([c, r]) => r * voxpakPage.gain('{sid}', c)).filter(l => l > 0)")
            if levels and max(levels) - min(levels) > 1e-6 * max(levels):
                problems.append(f"{sid}: the levels are not matched: {levels}")
        # Sorting by time, both ways.
        for direction in (1, -1):
            browser.find_element(By.XPATH, "//table[contains(@class,'sounds')]//th[.='Time (s)']"
                                 ).click()
            times = browser.execute_script(
                "return Array.from(document.querySelectorAll('table.sounds tbody tr'),"
                " r => Number(r.cells[2].dataset.value))")
            if times != sorted(times, reverse=direction < 0):
                problems.append(f"the table is not sorted by time: {times}")
        # Anchors: each row's link is its sound's section.
        for anchor, text in browser.execute_script(
                "return Array.from(document.querySelectorAll('table.sounds a'),"
                " a => [a.getAttribute('href'), a.textContent])"):
            found = browser.execute_script(
                f"const s = document.getElementById('{anchor[1:]}');"
                "return s ? s.querySelector('h2').textContent : null")
            if anchor != f"#sound-{text}" or found != f"Sound {text}":
                problems.append(f"the anchor {anchor} of sound {text} leads to {found}")
        plan = browser.execute_script("return document.getElementById('plan').value")
        lines = [line for line in plan.splitlines() if not line.startswith("#")]
        if len(lines) != len(ids):
            problems.append(f"the plan has {len(lines)} lines for {len(ids)} sounds")
        # Another pick for every sound, saved by the page's link.
        for sid in ids:
            picks = browser.find_elements(By.CSS_SELECTOR, f"#{sid} input.pick")
            chosen = next(i for i, p in enumerate(picks) if p.is_selected())
            picks[(chosen + 1) % len(picks)].click()
        saved = pathlib.Path(sys.argv[2]).resolve()
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": str(saved)})
        plan = browser.execute_script("return document.getElementById('plan').value")
        browser.find_element(By.ID, "save-plan").click()
        deadline = time.monotonic() + 10
        while not (saved / "plan.txt").exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)
        if not (saved / "plan.txt").exists() or (saved / "plan.txt").read_text() != plan:
            problems.append("the plan saved by the page's link is not the page's plan")
        logs = [e for e in browser.get_log("browser") if e.get("level") == "SEVERE"]
        problems += [f"console: {e.get('message')}" for e in logs]
    finally:
        browser.quit()
    for problem in problems:
        print(f"check_desk: {problem}", file=sys.stderr)
    print(plan, end="")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
