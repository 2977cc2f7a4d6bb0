// SPDX-License-Identifier: GPL-3.0-or-later
// The web console in a real browser: Debian's chromium driven by
// playwright-core, against kt90rotd on the simulator. What the page shows
// is checked against the simulator, and what a tap, a click or a held
// button does against the frames that reach it.
// Usage: node browser_test.js BIN_DIR [SHOTS_DIR]
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const bin = process.argv[2];
const shots = process.argv[3] || fs.mkdtempSync(path.join(os.tmpdir(), 'kt90shots-'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kt90web-'));
const procs = [];
const failures = [];

function check(cond, what) {
  if (!cond) {
    failures.push(what);
    console.error('FAIL: ' + what);
  }
}
const read = (f) => { try { return fs.readFileSync(f, 'utf8'); } catch (e) { return ''; } };
// Polls a condition until it holds or the deadline passes.
async function waitFor(ms, cond, what) {
  const end = Date.now() + ms;
  for (;;) {
    if (await cond()) return;
    if (Date.now() > end) throw new Error('timed out waiting for: ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}
function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}
function start(cmd, args, log) {
  const out = fs.openSync(log, 'a');
  const p = spawn(cmd, args, { stdio: ['ignore', out, out] });
  procs.push(p);
  return p;
}

class Station {
  constructor(name, web) { this.name = name; this.web = web; }
  async up() {
    this.simLog = path.join(work, this.name + '-sim.log');
    this.log = path.join(work, this.name + '-rotd.log');
    this.ini = path.join(work, this.name + '.ini');
    this.sim = start(bin + '/kt90sim', ['--tcp', '127.0.0.1:0'], this.simLog);
    await waitFor(10000, () => /listening on/.test(read(this.simLog)), 'the simulator');
    this.simPort = /listening on 127\.0\.0\.1:(\d+)/.exec(read(this.simLog))[1];
    this.port = await freePort();
    fs.writeFileSync(this.ini, '[Options]\nPooling (ms)=200\nTimeout (ms)=200\nReconnect (s)=1\n' +
      '[Rotctld]\nPort=0\n[Web]\nPort=' + this.port + '\n' + this.web);
    await this.startRotd();
    this.url = 'http://127.0.0.1:' + this.port + '/';
  }
  async startRotd() {
    const before = (read(this.log).match(/configuration read/g) || []).length;
    this.rotd = start(bin + '/kt90rotd', ['--config', this.ini, '--tcp', '127.0.0.1:' + this.simPort], this.log);
    await waitFor(10000, () => (read(this.log).match(/configuration read/g) || []).length > before,
      "kt90rotd's link");
  }
  frames(name) {
    return read(this.simLog).split('\n').filter((l) => l.startsWith('<- ') && l.includes('  ' + name)).length;
  }
  saw(name, n, ms) {
    return waitFor(ms || 5000, () => this.frames(name) >= (n || 1), `${n || 1} x "${name}" at the simulator`);
  }
  async state() {
    const r = await fetch(this.url + 'api/state');
    return r.json();
  }
}

// The page's WebSocket is open: its commands reach the station.
async function connected(page) {
  return (await page.evaluate(() => document.body.dataset.socket)) === 'open';
}

async function shownAngles(page) {
  return page.evaluate(() => ({
    az: document.getElementById('az').textContent,
    el: document.getElementById('el').textContent,
    stale: document.getElementById('az').classList.contains('stale'),
    message: document.getElementById('message').textContent,
  }));
}

// What a page shows of the layout: the widest thing, the smallest tap
// target, and whether STOP is on screen once scrolled to the bottom.
async function layout(page) {
  return page.evaluate(() => {
    const small = [];
    for (const el of document.querySelectorAll('#console button, #console input, #console label')) {
      const r = el.getBoundingClientRect();
      if (el.offsetParent && (el.tagName !== 'INPUT' || el.type !== 'checkbox') && (r.height < 44 || r.width < 44))
        small.push(`${el.id || el.textContent.trim() || el.tagName} ${Math.round(r.width)}x${Math.round(r.height)}`);
    }
    window.scrollTo(0, document.documentElement.scrollHeight);
    const stop = document.getElementById('stop').getBoundingClientRect();
    return {
      width: document.documentElement.scrollWidth, screen: window.innerWidth, small,
      stopOnScreen: stop.top >= 0 && stop.bottom <= window.innerHeight && stop.height > 0,
    };
  });
}

// The console as a phone uses it all day: every width of preset name on a
// narrow screen, reloads, other clients' targets, and no reading at all.
async function dailyUse(browser) {
  const s = new Station('daily', '');
  await s.up();
  const phone = await browser.newContext({ viewport: { width: 360, height: 640 }, hasTouch: true, isMobile: true });
  const page = await phone.newPage();
  await page.goto(s.url);
  await waitFor(5000, async () => !(await shownAngles(page)).stale && (await connected(page)), 'the phone page live');

  // Reloaded twice as often as the console has places: each reload's page
  // gives its place back, and the page after them works.
  for (let i = 0; i < 130; ++i) {
    await page.reload();
    await waitFor(5000, () => connected(page), `the page's WebSocket after reload ${i + 1}`);
  }
  const stops = s.frames('stop');
  await page.locator('#stop').tap();
  await s.saw('stop', stops + 1);

  // Presets of every width the name field allows (40 characters), on the
  // narrowest phones: nothing wider than the screen, every tap target at
  // least 44 px, STOP on screen wherever the page is scrolled.
  const names = ['T', 'Tower', 'W'.repeat(20), 'W'.repeat(39), 'W'.repeat(40), 'Ｗ'.repeat(40),
    'Beacon on the hill behind the old mill 1'];
  for (const name of names) {
    const r = await fetch(s.url + 'api/presets', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ action: 'add', name, az: 10, el: 5 }) });
    check(r.ok, `preset ${name.length} characters: ${r.status}`);
  }
  await waitFor(5000, async () => (await page.locator('#presets li').count()) === names.length, 'the presets listed');
  for (const width of [360, 390]) {
    await page.setViewportSize({ width, height: 640 });
    const l = await layout(page);
    // (A phone's browser widens its layout to what overflows, innerWidth too.)
    check(l.width <= width && l.screen <= width, `at ${width} px the page is ${l.width} px wide`);
    check(l.small.length === 0, `at ${width} px tap targets below 44 px: ${l.small.join(', ')}`);
    check(l.stopOnScreen, `at ${width} px, scrolled to the bottom, STOP is off the screen`);
    await page.screenshot({ path: path.join(shots, `phone-${width}-presets.png`), fullPage: true });
  }

  // The red mark of the azimuth's stop leaves the dial's letters readable.
  const overlap = await page.evaluate(() => {
    const m = document.getElementById('stop-mark').getBBox();
    return [...document.querySelectorAll('#dial text')].filter((t) => {
      const b = t.getBBox();
      return m.x < b.x + b.width && b.x < m.x + m.width && m.y < b.y + b.height && b.y < m.y + m.height;
    }).map((t) => t.textContent);
  });
  check(overlap.length === 0, `the limit mark covers the dial's ${overlap.join(', ')}`);

  // A hamlib client's target is drawn, with who set it; its stop clears it.
  const server = /rotctld: 127\.0\.0\.1:(\d+)/.exec(read(s.log))[1];
  execFileSync('rotctl', ['-m', '2', '-r', '127.0.0.1:' + server, 'P', '120', '30']);
  await waitFor(5000, async () => /^target 120\.0°, 30\.0° set by rotctl 127\.0\.0\.1:\d+$/.test(
    await page.locator('#target-text').textContent()), "the hamlib client's target on the page");
  check(await page.locator('#target').getAttribute('visibility') === 'visible', 'the target line hidden');
  execFileSync('rotctl', ['-m', '2', '-r', '127.0.0.1:' + server, 'S']);
  await waitFor(5000, async () => (await page.locator('#target').getAttribute('visibility')) === 'hidden' &&
    (await page.locator('#target-text').textContent()) === '', "the target gone after the client's stop");
  await phone.close();

  // A station that has never read a position: no needle on the dial or the
  // gauge (one at N or 0° would read as a position).
  const port = await freePort();
  const ini = path.join(work, 'unread.ini');
  fs.writeFileSync(ini, '[Rotctld]\nPort=0\n[Web]\nPort=' + port + '\n');
  const log = path.join(work, 'unread-rotd.log');
  start(bin + '/kt90rotd', ['--config', ini, '--tcp', '127.0.0.1:' + await freePort()], log);
  await waitFor(10000, () => /web console: http/.test(read(log)), 'the station without a controller');
  const none = await browser.newPage();
  await none.goto('http://127.0.0.1:' + port + '/');
  await waitFor(5000, () => connected(none), 'the page of the station without a controller');
  for (const id of ['needle', 'el-needle'])
    check(await none.locator('#' + id).getAttribute('visibility') === 'hidden', `#${id} shown without a reading`);
  await none.close();
}

async function main() {
  const s = new Station('station', '');
  await s.up();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    // A phone: the simulator's angles, live.
    const phone = await browser.newContext({ viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true });
    const page = await phone.newPage();
    await page.goto(s.url);
    await waitFor(5000, async () => {
      const shown = await shownAngles(page), st = await s.state();
      return st.current && !shown.stale && shown.az === st.az.toFixed(1) && shown.el === st.el.toFixed(1);
    }, "the simulator's angles on the page");
    await waitFor(5000, () => connected(page), "the page's WebSocket");

    // A tap on the dial at 90°: the set-position frame for 90°.
    const dial = await page.locator('#dial').boundingBox();
    await page.touchscreen.tap(dial.x + dial.width * (100 + 70) / 200, dial.y + dial.height / 2);
    await s.saw('set position 4500 ');
    // STOP from the phone.
    const stops = s.frames('stop');
    await page.locator('#stop').tap();
    await s.saw('stop', stops + 1);
    await page.screenshot({ path: path.join(shots, 'phone.png'), fullPage: true });

    // A preset added on the page, kept in the settings file.
    await page.locator('#preset-name').fill('Beacon');
    await page.locator('#preset-add').tap();
    await waitFor(5000, () => /^Beacon=/m.test(read(s.ini)), 'the preset in the settings file');
    await waitFor(5000, async () => (await page.locator('#presets li').count()) === 1, 'the preset listed');

    // The simulator stopped: the page says so and greys the numbers.
    process.kill(s.sim.pid, 'SIGSTOP');
    const stopped = Date.now();
    await waitFor(5000, async () => {
      const shown = await shownAngles(page);
      return shown.stale && shown.message === 'No reply from KT90';
    }, 'the link state on the page');
    console.log(`greyed ${Date.now() - stopped} ms after the simulator stopped (poll 200 ms, time-out 200 ms)`);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(shots, 'phone-no-reply.png') });
    process.kill(s.sim.pid, 'SIGCONT');
    await waitFor(10000, async () => !(await shownAngles(page)).stale, 'live again');

    // The preset survives a restart of kt90rotd; the page finds it again.
    s.rotd.kill('SIGTERM');
    await new Promise((r) => s.rotd.once('exit', r));
    await s.startRotd();
    await page.reload();
    await waitFor(5000, () => connected(page), "the page's WebSocket after the restart");
    await waitFor(5000, async () => (await page.locator('#presets li span').count()) === 1 &&
      /Beacon/.test(await page.locator('#presets li span').first().textContent()), 'the preset after the restart');
    // Go to it from the page.
    const sets = s.frames('set position');
    await page.locator('#presets li button', { hasText: 'Go' }).first().tap();
    await s.saw('set position', sets + 1);

    // A desktop: a jog button held with the mouse runs while held ...
    const desk = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    const tab = await desk.newPage();
    await tab.goto(s.url);
    await waitFor(5000, async () => !(await shownAngles(tab)).stale && (await connected(tab)), 'the desktop page live');
    await tab.screenshot({ path: path.join(shots, 'desktop.png') });
    const releases = s.frames('jog mask 0');
    const cw = await tab.locator('#jog-cw').boundingBox();
    await tab.mouse.move(cw.x + cw.width / 2, cw.y + cw.height / 2);
    await tab.mouse.down();
    await s.saw('jog mask 2');
    await tab.waitForTimeout(1500); // held: the page keeps saying so
    check(s.frames('jog mask 0') === releases, 'a held jog ended while the page held it');
    // ... and ends when the tab is closed while held.
    const closed = Date.now();
    await tab.close();
    await s.saw('jog mask 0', releases + 1, 1500);
    console.log(`a held jog ended ${Date.now() - closed} ms after its tab was closed`);

    // An arrow key held: the same dead-man's move; let go, it ends.
    const keys = await desk.newPage();
    await keys.goto(s.url);
    await waitFor(5000, async () => !(await shownAngles(keys)).stale && (await connected(keys)), 'the page live');
    await keys.keyboard.down('ArrowLeft');
    await s.saw('jog mask 1');
    await keys.keyboard.up('ArrowLeft');
    await s.saw('jog mask 0', releases + 2, 1500);
    await desk.close();
    await phone.close();
    await dailyUse(browser);
  } finally {
    await browser.close();
  }

  // With a password: a wrong one is refused, the right one opens the console.
  const hashed = execFileSync(bin + '/kt90rotd', ['--hash-password'], { input: 'pa55word\n' }).toString();
  const p = new Station('login', 'Password=' + /Password=(\S+)/.exec(hashed)[1] + '\n');
  await p.up();
  const b2 = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const page = await b2.newPage({ viewport: { width: 360, height: 740 } });
    await page.goto(p.url);
    await page.locator('#password').waitFor();
    check(await page.locator('#console').isHidden(), 'the console shown before a login');
    await page.locator('#password').fill('wrong');
    await page.locator('#login-go').click();
    await waitFor(5000, async () => (await page.locator('#login-note').textContent()) === 'wrong password', 'the refusal');
    check(await page.locator('#console').isHidden(), 'the console shown after a wrong password');
    await page.screenshot({ path: path.join(shots, 'phone-login.png') });
    await page.locator('#password').fill('pa55word');
    await page.locator('#login-go').click();
    await waitFor(5000, async () => !(await shownAngles(page)).stale && (await page.locator('#console').isVisible()),
      'the console after the login');
    const cookies = await page.context().cookies();
    const session = cookies.find((c) => c.name === 'kt90session');
    check(session && session.httpOnly && session.sameSite === 'Strict', 'the session cookie: ' + JSON.stringify(cookies));
    check(!(await page.evaluate(() => document.cookie)).includes('kt90session'), 'the page can read its session');
    // A browser outside Allow gets nothing, one on loopback the page.
    const own = Object.values(os.networkInterfaces()).flat()
      .find((i) => i.family === 'IPv4' && !i.internal);
    if (own) {
      const a = new Station('allow', 'Bind=0.0.0.0\nAllow=198.51.100.0/24\nPassword=' +
        /Password=(\S+)/.exec(hashed)[1] + '\n');
      await a.up();
      const outside = await b2.newPage();
      let refused = false;
      try {
        await outside.goto(`http://${own.address}:${a.port}/`, { timeout: 5000 });
      } catch (e) {
        refused = /ERR_EMPTY_RESPONSE|ERR_SOCKET_NOT_CONNECTED|ERR_CONNECTION_(RESET|CLOSED|REFUSED)/.test(e.message);
        if (!refused) console.error(e.message);
      }
      check(refused, `a browser at ${own.address}, outside Allow, was served`);
      await waitFor(5000, () => read(a.log).includes(`browser ${own.address} refused: not in [Web] Allow`),
        'the refusal in the log');
      const inside = await b2.newPage();
      await inside.goto(a.url);
      await inside.locator('#password').waitFor();
    } else {
      console.log('no address beyond loopback here: web_outside_allow tries a browser outside Allow in a namespace');
    }
  } finally {
    await b2.close();
  }
}

main().catch((e) => { failures.push(e.message); console.error('FAIL: ' + e.stack); }).finally(() => {
  for (const p of procs) { try { p.kill('SIGCONT'); p.kill('SIGKILL'); } catch (e) { /* gone */ } }
  if (failures.length) {
    for (const f of fs.readdirSync(work).filter((f) => f.endsWith('.log')))
      console.error(`--- ${f}\n` + read(path.join(work, f)).slice(-3000));
  } else {
    console.log('screenshots in ' + shots);
  }
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(failures.length ? 1 : 0);
});
