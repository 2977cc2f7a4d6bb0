// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's costs, measured in Debian's chromium (playwright-core
// from tests/web): from the controller's position reply to the value in the
// page, the page's weight, and kt90rotd's memory and CPU with PAGES pages
// watching the antenna move, beside the same station without the console.
//
//   node bench/web.js BIN_DIR [SECONDS] [PAGES]     (60 s, 20 pages)
//
// A proxy between kt90rotd and the simulator notes when each position reply
// leaves the simulator; the first page notes when its azimuth readout shows
// that reply's angle. Both clocks are this computer's.
'use strict';
const path = require('path');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'web', 'node_modules', 'playwright-core'));
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const { performance } = require('perf_hooks');

const bin = process.argv[2];
const seconds = Number(process.argv[3] || 60);
const pageCount = Number(process.argv[4] || 20);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kt90webbench-'));
const procs = [];
const now = () => performance.timeOrigin + performance.now();
const read = (f) => { try { return fs.readFileSync(f, 'utf8'); } catch (e) { return ''; } };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(ms, cond, what) {
  const end = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > end) throw new Error('timed out waiting for: ' + what);
    await sleep(50);
  }
}
function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}
function start(cmd, args, log) {
  const out = fs.openSync(log, 'a');
  const p = spawn(cmd, args, { stdio: ['ignore', out, out] });
  procs.push(p);
  return p;
}

// Position replies on their way from the simulator: [time, azimuth text].
function proxy(simPort, replies) {
  return new Promise((resolve) => {
    const server = net.createServer((client) => {
      const up = net.connect(Number(simPort), '127.0.0.1');
      client.on('data', (b) => up.write(b));
      up.on('data', (b) => {
        const t = now();
        for (let i = 0; i + 12 <= b.length; ++i) {
          if (b[i] !== 0x57 || b[i + 5] !== 0x0a || b[i + 10] !== 0x0a || b[i + 11] !== 0x20) continue;
          const d = [1, 2, 3, 4].map((k) => b[i + k]);
          if (d.some((x) => x > 9)) continue;
          replies.push([t, ((d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]) / 10 - 360).toFixed(1)]);
        }
        client.write(b);
      });
      const end = () => { client.destroy(); up.destroy(); };
      client.on('close', end); up.on('close', end); client.on('error', end); up.on('error', end);
    }).listen(0, '127.0.0.1', () => resolve(server));
  });
}

// kt90rotd's CPU (ticks of user and system time) and resident memory.
function usage(pid) {
  const stat = read(`/proc/${pid}/stat`).replace(/^.*\) /, '').split(' ');
  const rss = Number((/VmRSS:\s+(\d+)/.exec(read(`/proc/${pid}/status`)) || [0, 0])[1]);
  return { ticks: Number(stat[11]) + Number(stat[12]), rss };
}

async function station(name, webPort) {
  const simLog = path.join(work, name + '-sim.log'), log = path.join(work, name + '-rotd.log');
  const sim = start(bin + '/kt90sim', ['--tcp', '127.0.0.1:0'], simLog);
  await waitFor(10000, () => /listening on/.test(read(simLog)), 'the simulator');
  const simPort = /listening on 127\.0\.0\.1:(\d+)/.exec(read(simLog))[1];
  const replies = [];
  const px = await proxy(simPort, replies);
  const rotPort = await freePort();
  const ini = path.join(work, name + '.ini');
  fs.writeFileSync(ini, `[Options]\nPooling (ms)=250\nTimeout (ms)=500\n[Rotctld]\nPort=${rotPort}\n[Web]\nPort=${webPort}\n`);
  const rotd = start(bin + '/kt90rotd', ['--config', ini, '--tcp', '127.0.0.1:' + px.address().port], log);
  await waitFor(10000, () => /configuration read/.test(read(log)), "kt90rotd's link");
  // The antenna sweeps between 10° and 120° (6°/s), a new angle every poll.
  const rot = net.connect(rotPort, '127.0.0.1');
  rot.on('data', () => {});
  let flip = false;
  const sweep = () => { flip = !flip; rot.write(flip ? 'P 120 30\n' : 'P 10 30\n'); };
  sweep();
  const sweeping = setInterval(sweep, 19000);
  return { sim, rotd, px, rot, sweeping, replies, url: `http://127.0.0.1:${webPort}/`,
    stop() { clearInterval(this.sweeping); this.rot.destroy(); this.px.close(); this.rotd.kill(); this.sim.kill(); } };
}

async function measure(pid, ms) {
  const a = usage(pid), t0 = Date.now();
  let peak = a.rss;
  while (Date.now() - t0 < ms) {
    await sleep(500);
    peak = Math.max(peak, usage(pid).rss);
  }
  const b = usage(pid);
  const tick = 100; // USER_HZ
  return { cpu: ((b.ticks - a.ticks) / tick) / ((Date.now() - t0) / 1000) * 100, rss: peak };
}

function pct(sorted, p) { return sorted[Math.min(sorted.length - 1, Math.floor(p / 100 * sorted.length))]; }

async function main() {
  // Without the console: the baseline.
  const base = await station('base', 0);
  await sleep(3000);
  const without = await measure(base.rotd.pid, seconds * 1000);
  base.stop();

  const s = await station('web', await freePort());
  const weight = (await (await fetch(s.url)).arrayBuffer()).byteLength;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const pages = [];
  for (let i = 0; i < pageCount; ++i) {
    const p = await browser.newPage({ viewport: { width: 360, height: 740 } });
    await p.goto(s.url);
    pages.push(p);
  }
  await waitFor(10000, async () => (await pages[0].evaluate(() => document.body.dataset.socket)) === 'open', 'the pages');
  await pages[0].evaluate(() => {
    window.changes = [];
    const az = document.getElementById('az');
    new MutationObserver(() => window.changes.push([performance.timeOrigin + performance.now(), az.textContent]))
      .observe(az, { childList: true, characterData: true, subtree: true });
  });
  await sleep(3000);
  const from = now();
  const withWeb = await measure(s.rotd.pid, seconds * 1000);
  const until = now() - 1000; // a reply later than this may not have reached the page yet
  const changes = await pages[0].evaluate(() => window.changes);
  await browser.close();
  s.stop();

  // Each reply whose angle differs from the one before, to the page's first
  // showing of that angle after it.
  const lat = [];
  let last = null, missed = 0;
  for (const [t, az] of s.replies.filter(([t]) => t >= from && t < until)) {
    if (az === last) continue;
    last = az;
    const shown = changes.find(([ct, text]) => ct >= t && text === az);
    if (shown && shown[0] - t < 5000) lat.push(shown[0] - t);
    else { ++missed; if (process.env.KT90_BENCH_DEBUG) console.error("missed", az, t - from, JSON.stringify(changes.filter(([ct]) => Math.abs(ct - t) < 600).map(([ct, x]) => [Math.round(ct - t), x]))); }
  }
  lat.sort((x, y) => x - y);
  const f = (x) => x.toFixed(1);
  console.log(`| measure | figure | target |`);
  console.log(`|---|---|---|`);
  console.log(`| position reply to the page's readout, median / p99 (${lat.length} new angles, ${missed} not shown) | ${f(pct(lat, 50))} / ${f(pct(lat, 99))} ms | ≤ 50 ms median |`);
  console.log(`| page weight (the page with everything it needs) | ${(weight / 1024).toFixed(1)} KiB | ≤ 150 KiB |`);
  console.log(`| kt90rotd resident memory, peak: ${pageCount} pages watching / no console | ${(withWeb.rss / 1024).toFixed(1)} / ${(without.rss / 1024).toFixed(1)} MiB | ≤ 40 MiB |`);
  console.log(`| kt90rotd CPU over ${seconds} s at a 250 ms poll, antenna moving: ${pageCount} pages / no console | ${f(withWeb.cpu)} / ${f(without.cpu)} % of a core | ≤ 2 % |`);
}

main().catch((e) => { console.error(e); process.exitCode = 1; }).finally(() => {
  for (const p of procs) { try { p.kill('SIGKILL'); } catch (e) { /* gone */ } }
  fs.rmSync(work, { recursive: true, force: true });
});
