// SPDX-License-Identifier: GPL-3.0-or-later
// The console's sky section in Chromium, for sky_console_test.py: loads the
// page on a phone-sized screen, reports what it shows as one JSON line, and
// clicks what it is told to. Usage: node sky_page.js URL SHOT [CLICK...]
// (CLICK: "untrack" or "track", each followed by a report).
'use strict';
const { chromium } = require('playwright-core');

async function report(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const small = [];
    for (const el of document.querySelectorAll('#sky button')) {
      const r = el.getBoundingClientRect();
      if (r.height < 44 || r.width < 44) small.push(el.id);
    }
    return {
      skyShown: !$('sky').hidden,
      passes: [...$('passes').tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)),
      track: $('sky-track').getAttribute('points') || '',
      plan: $('sky-plan').getAttribute('points') || '',
      actual: $('sky-actual').getAttribute('points') || '',
      moon: $('sky-moon').getAttribute('visibility'),
      pass: $('sky-pass').textContent,
      target: $('target-text').textContent,
      tracking: $('tracking').textContent,
      trackDisabled: $('track').disabled,
      untrackDisabled: $('untrack').disabled,
      width: document.documentElement.scrollWidth,
      screen: window.innerWidth,
      small,
    };
  });
}

(async () => {
  const [url, shot, ...clicks] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(url);
    // The passes' modes are planned off the event thread, a few hundred
    // milliseconds each; the page asks again every 10 s.
    await page.waitForFunction(() => {
      const rows = document.getElementById('passes').tBodies[0].rows;
      return !document.getElementById('sky').hidden && rows.length > 0 &&
        rows[0].cells[4].textContent !== '–' &&
        (document.getElementById('sky-plan').getAttribute('points') || '') !== '';
    }, null, { timeout: 40000 });
    console.log(JSON.stringify(await report(page)));
    await page.locator('#sky').screenshot({ path: shot });
    for (const c of clicks) {
      await page.click('#' + c);
      const want = c === 'track';
      await page.waitForFunction((w) => document.getElementById('track').disabled === w, want, { timeout: 10000 });
      console.log(JSON.stringify(await report(page)));
    }
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.message); process.exit(1); });
