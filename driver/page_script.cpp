#include "page_desk.hpp"

namespace voxpak {

// The page's own script. It sorts the table, and plays each sound's conversions from their
// streams as the Coco's player does: the DAC's writes at their cycles, sampled as band-limited
// steps through the coupling capacitor's high-pass, as coco.wav is made, with the numbers of
// the model the page gives it. One playhead follows whichever player plays; a switch keeps
// the position; every player of a sound is brought to the level of the quietest.
const std::string_view PAGE_SCRIPT = R"JS("use strict";
(() => {
  const M = JSON.parse(document.getElementById("coco-model").textContent);
  const TAPS = 2 * M.stepHalfWidth;

  // The step table, as the preview's.
  const bessel = (() => {
    const c = [];
    let factorial = 1;
    for (let k = 0; k < M.besselTerms; ++k) {
      factorial *= k === 0 ? 1 : k;
      c.push(1 / (factorial * factorial));
    }
    return (x) => {
      const y = x * x / 4;
      let sum = 0;
      for (let k = M.besselTerms; k-- > 0;) sum = sum * y + c[k];
      return sum;
    };
  })();
  let rows = null;
  function stepRows() {
    if (rows) return rows;
    const halfGrid = M.stepHalfWidth * M.stepPhases;
    const grid = 2 * halfGrid;
    const cutoff = M.stepCutoffHz / M.sampleRate;
    const kernel = (t) => {
      const sinc = t === 0 ? 2 * cutoff : Math.sin(2 * Math.PI * cutoff * t) / (Math.PI * t);
      const r = t / M.stepHalfWidth;
      return sinc * bessel(M.stepKaiserBeta * Math.sqrt(Math.max(0, 1 - r * r)));
    };
    const half = new Float64Array(halfGrid + 1);
    for (let m = 0; m <= halfGrid; ++m) half[m] = kernel(m / M.stepPhases);
    const at = (k) => {
      const m = Math.abs(k - halfGrid);
      return m <= halfGrid ? half[m] : 0;
    };
    const step = new Float64Array(grid + 1);
    for (let k = 0; k < grid; ++k) {
      step[k + 1] = step[k] + 13 * (at(k) + at(k + 1)) - at(k - 1) - at(k + 2);
    }
    const whole = step[grid];
    rows = new Float64Array((M.stepPhases + 1) * TAPS);
    for (let p = 0; p <= M.stepPhases; ++p) {
      for (let j = 0; j < TAPS; ++j) {
        const plain = j >= M.stepHalfWidth ? 1 : 0;
        rows[p * TAPS + j] = step[(j + 1) * M.stepPhases - p] / whole - plain;
      }
    }
    return rows;
  }
  const pole = (() => {
    const x = 2 * Math.PI * M.couplingCornerHz / M.sampleRate;
    let sum = 1;
    let term = 1;
    for (let k = 1; k < 40; ++k) {
      term *= -x / k;
      if (sum + term === sum) break;
      sum += term;
    }
    return sum;
  })();
  const ROUNDER = 6755399441055744;
  const sampleOf = (y) => Math.min(32767, Math.max(-32768, (y + ROUNDER) - ROUNDER));
  const pairSamples = 2 * M.sampleRate;
  const sampleAt = (cycle) => {
    const rest = (cycle % M.cpuHzTimes2) * pairSamples;
    return [Math.floor(cycle / M.cpuHzTimes2) * pairSamples + Math.floor(rest / M.cpuHzTimes2),
            rest % M.cpuHzTimes2];
  };

  // The samples of a stream's records, 16-bit, as the Coco plays them.
  function render(bytes, v3) {
    const wcount = v3 ? M.wcountV2072 : M.wcountV2023;
    const index = (b) => Math.min(b & M.indexMask, M.ndelay.length - 1);
    const records = [];
    let cycles = 0;
    for (let at = 0; at + 4 <= bytes.length && bytes[at] !== M.endMark; at += 4) {
      const i = index(bytes[at]);
      const half = M.delayCyclesPerCount * M.ndelay[i] + M.halfPeriodExtra;
      const count = (bytes[at + 2] << 8) | bytes[at + 3];
      const units = count === 0 ? M.zeroCountUnits : count;
      records.push({half, perUnit: wcount[i], units, volume: bytes[at + 1]});
      cycles += units * (wcount[i] * half + M.unitExtra) + M.recordCycles;
    }
    const [s, part] = sampleAt(M.leadCycles + cycles + M.tailCycles);
    const sound = s + (2 * part >= M.cpuHzTimes2 ? 1 : 0);
    // A tail for the capacitor to settle, or a sound too long cut and faded out.
    const cut = sound > M.cutSamples;
    const length = cut ? M.cutSamples : sound + M.tailSamples;
    const hw = M.stepHalfWidth;
    const table = stepRows();
    const ripple = new Float64Array(length + hw + TAPS + 1);
    const jumps = new Float64Array(length + hw + 2);
    let level = 0;
    const write = (cycle, to) => {
      if (to === level) return;
      const height = (to - level) * M.dacStep;
      level = to;
      const [sample, rest] = sampleAt(cycle);
      if (sample >= length + hw) return;
      const at = (rest / M.cpuHzTimes2) * M.stepPhases;
      const phase = Math.floor(at);
      const later = (at - phase) * height;
      const earlier = height - later;
      const first = phase * TAPS;
      for (let j = 0; j < TAPS; ++j) {
        ripple[sample + 1 + j] += earlier * table[first + j] + later * table[first + TAPS + j];
      }
      jumps[sample + 1] += height;
    };
    let end = M.leadCycles;
    for (const r of records) {
      let at = end + M.byteWriteCycle;
      let l = r.volume >> M.dacShift;
      write(at, l);
      at += M.firstComplementExtra - M.halfPeriodExtra;
      if (r.volume > M.portInputBit) {
        for (let u = 0; u < r.units; ++u) {
          for (let h = 0; h < r.perUnit; ++h) {
            at += r.half;
            l = M.dacTop - l;
            write(at, l);
          }
          at += M.unitExtra;
        }
      }
      end += r.units * (r.perUnit * r.half + M.unitExtra) + M.recordCycles;
    }
    write(end, 0);
    const out = new Int16Array(length);
    let value = (0 - M.dacTop / 2) * M.dacStep;
    let charge = value;
    for (let i = 0; i < length; ++i) {
      value += jumps[i];
      const x = value + ripple[hw + i];
      const y = pole * (x - charge);
      charge = x - y;
      out[i] = sampleOf(y);
    }
    if (cut) {
      for (let at = length - M.fadeSamples; at < length; ++at) {
        const g = Math.cos(Math.PI / 2 * ((at + 1 - (length - M.fadeSamples)) / M.fadeSamples));
        const v = out[at] * g * g;
        out[at] = Math.sign(v) * Math.round(Math.abs(v));
      }
    }
    return out;
  }
  const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const rms = (samples) => {
    let sum = 0;
    for (const s of samples) sum += s * s;
    return samples.length ? Math.sqrt(sum / samples.length) : 0;
  };
  const v3 = document.body.dataset.interpreter === "v2.072";

  // Sorting: a click on a heading sorts the table by its column, again the other way.
  for (const table of document.querySelectorAll("table.sortable")) {
    const body = table.tBodies[0];
    table.querySelectorAll("th").forEach((th, column) => {
      th.addEventListener("click", () => {
        const up = th.dataset.sorted !== "up";
        table.querySelectorAll("th").forEach((h) => delete h.dataset.sorted);
        th.dataset.sorted = up ? "up" : "down";
        const key = (row) => {
          const cell = row.cells[column];
          return cell.dataset.value !== undefined ? Number(cell.dataset.value) : cell.textContent;
        };
        const sorted = Array.from(body.rows).sort((a, b) => {
          const x = key(a);
          const y = key(b);
          const order = typeof x === "number" ? x - y : String(x).localeCompare(String(y));
          return up ? order : -order;
        });
        for (const row of sorted) body.appendChild(row);
      });
    });
  }

  // The players.
  let context = null;
  let playing = null;
  const desks = new Map();
  function deskOf(element) {
    if (desks.has(element)) return desks.get(element);
    const rowsOf = Array.from(element.querySelectorAll("tr[data-stream]"));
    const original = element.querySelector("audio.original");
    const d = {
      element, original, position: 0, choice: original ? "original" : "0", source: null,
      started: 0, buffers: new Map(), rows: rowsOf,
      head: element.querySelector(".playhead"),
      left: Number(element.dataset.left), perSecond: Number(element.dataset.pxPerSecond),
      originalRms: Number(element.dataset.originalRms),
    };
    desks.set(element, d);
    return d;
  }
  function buffer(d, choice) {
    if (!d.buffers.has(choice)) {
      const samples = render(decode(d.rows[Number(choice)].dataset.stream), v3);
      d.buffers.set(choice, {samples, rms: rms(samples), audio: null});
    }
    return d.buffers.get(choice);
  }
  // Every player of a sound at the level of its quietest that is heard.
  function gain(d, choice) {
    const levels = d.rows.map((_, i) => buffer(d, String(i)).rms);
    if (d.original) levels.push(d.originalRms);
    const heard = levels.filter((l) => l > 0);
    const quietest = heard.length ? Math.min(...heard) : 0;
    const own = choice === "original" ? d.originalRms : buffer(d, choice).rms;
    return own > 0 ? Math.min(1, quietest / own) : 1;
  }
  function duration(d) {
    if (d.choice === "original") return d.original.duration || 0;
    return buffer(d, d.choice).samples.length / M.sampleRate;
  }
  function now(d) {
    if (d.choice === "original") return d.original.currentTime;
    return context.currentTime - d.started;
  }
  function stop(d) {
    if (playing !== d) return;
    d.position = Math.min(now(d), duration(d));
    if (d.source) {
      d.source.onended = null;
      d.source.stop();
      d.source = null;
    }
    if (d.original) d.original.pause();
    playing = null;
    d.element.dataset.playing = "";
  }
  function play(d) {
    if (playing) stop(playing);
    if (d.position >= duration(d)) d.position = 0;
    if (d.choice === "original") {
      d.original.volume = gain(d, "original");
      d.original.currentTime = d.position;
      d.original.play().catch(() => stop(d));
    } else {
      context = context || new AudioContext({sampleRate: M.sampleRate});
      context.resume();
      const b = buffer(d, d.choice);
      if (!b.audio) {
        b.audio = context.createBuffer(1, Math.max(1, b.samples.length), M.sampleRate);
        const data = b.audio.getChannelData(0);
        b.samples.forEach((s, i) => { data[i] = s / 32768; });
      }
      const level = context.createGain();
      level.gain.value = gain(d, d.choice);
      level.connect(context.destination);
      d.source = context.createBufferSource();
      d.source.buffer = b.audio;
      d.source.connect(level);
      d.source.onended = () => { if (playing === d) stop(d); };
      d.started = context.currentTime - d.position;
      d.source.start(0, d.position);
    }
    playing = d;
    d.element.dataset.playing = d.choice;
  }
  function choose(d, choice) {
    const was = playing === d;
    if (was) stop(d);
    d.choice = choice;
    if (was) play(d);
  }
  function draw() {
    for (const d of desks.values()) {
      if (playing === d) {
        d.position = Math.min(now(d), duration(d));
        if (d.choice === "original" && d.original.ended) stop(d);
      }
      d.head.style.left = (d.left + d.position * d.perSecond) + "px";
      d.element.dataset.position = d.position.toFixed(3);
      d.element.querySelector(".position").textContent = d.position.toFixed(2) + " s";
    }
    requestAnimationFrame(draw);
  }
  for (const element of document.querySelectorAll(".desk")) {
    const d = deskOf(element);
    element.querySelectorAll("input.listen").forEach((input) => {
      input.checked = input.value === d.choice;
      input.addEventListener("change", () => choose(d, input.value));
    });
    element.querySelector("button.play").addEventListener("click",
      () => (playing === d ? stop(d) : play(d)));
  }
  requestAnimationFrame(draw);

  // The plan: a line for each sound of the game, its number and the options of its pick.
  const plan = document.getElementById("plan");
  function writePlan() {
    const lines = [plan.dataset.head];
    for (const input of document.querySelectorAll("input.pick:checked")) {
      lines.push((input.dataset.sound + " " + input.value).trim());
    }
    plan.value = lines.join("\n") + "\n";
    document.getElementById("save-plan").href =
      "data:text/plain;charset=utf-8," + encodeURIComponent(plan.value);
  }
  if (plan) {
    document.querySelectorAll("input.pick").forEach((i) => i.addEventListener("change", writePlan));
    writePlan();
  }
  window.voxpakPage = {
    render: (text) => Array.from(render(decode(text), v3)),
    desk: (id) => deskOf(document.querySelector("#" + id + " .desk")),
    gain: (id, choice) => gain(deskOf(document.querySelector("#" + id + " .desk")), choice),
  };
})();
)JS";

} // namespace voxpak
