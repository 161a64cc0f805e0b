// A gallery as a browser shows it. From its first page, at 1280 x 800 and each device pixel
// ratio given, follows rel="next" from page to page; on each, scrolls to the end so that every
// lazy image loads, and reports what the browser made of each picture. Then the first page at a
// narrow width, and the named colours of a list as the browser computes them. Lines, tab-separated:
//   PAGE <dpr> <url> <figures> <columns in the first row>
//   IMG <dpr> <url of page> <alt> <width attr> <height attr> <natural w> <natural h>
//       <rendered w> <rendered h> <currentSrc> <image link href> <caption link href>
//   NARROW <width> <columns in the first row>
//   COLOUR <name> <computed colour>
//   ERROR <text>
// then DONE.
//
// Usage: node gallery-in-browser.mjs TOOLS FIRST-PAGE DPR,DPR,... NARROW-WIDTH [COLOURS-FILE]
//   TOOLS: where scripts/ensure-test-tools installed; COLOURS-FILE: one colour name a line.
import { readFileSync } from 'node:fs';
import { launchOptions, toolsRequire } from './browser.mjs';

const [tools, first, ratios, narrow, coloursFile] = process.argv.slice(2);
const { chromium } = toolsRequire(tools)('playwright-core');
const out = (...fields) => process.stdout.write(fields.map((f) => String(f).replace(/[\t\n]/g, ' ')).join('\t') + '\n');

// The figures whose top is the first one's: the columns the grid made.
const columns = () => {
  const figures = [...document.querySelectorAll('.gallery > li')];
  if (figures.length === 0) return 0;
  const top = figures[0].getBoundingClientRect().top;
  return figures.filter((f) => Math.abs(f.getBoundingClientRect().top - top) < 1).length;
};

let browser;
try {
  browser = await chromium.launch(launchOptions());
} catch (e) {
  process.stderr.write(`the browser could not start: ${e.message}\n`);
  process.exit(2);
}
try {
  for (const dpr of ratios.split(',').map(Number)) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: dpr });
    const page = await context.newPage();
    let url = 'file://' + first;
    const seen = new Set();
    while (url && !seen.has(url)) {
      seen.add(url);
      await page.goto(url, { waitUntil: 'load' });
      out('PAGE', dpr, page.url(), await page.evaluate(() => document.querySelectorAll('figure').length),
        await page.evaluate(columns));
      // Down the page a screen at a time, so that each lazy image comes near and loads.
      const height = await page.evaluate(() => document.documentElement.scrollHeight);
      for (let y = 0; y <= height; y += 600) {
        await page.evaluate((y) => window.scrollTo(0, y), y);
        await page.waitForTimeout(20);
      }
      await page.waitForFunction(() => [...document.images].every((i) => i.complete), null, { timeout: 30000 });
      const images = await page.evaluate(() => [...document.images].map((i) => {
        const r = i.getBoundingClientRect();
        const caption = i.closest('figure')?.querySelector('figcaption a');
        return [i.alt, i.getAttribute('width'), i.getAttribute('height'), i.naturalWidth, i.naturalHeight,
          r.width, r.height, i.currentSrc, i.closest('a')?.href ?? '', caption?.href ?? ''];
      }));
      for (const fields of images) out('IMG', dpr, page.url(), ...fields);
      url = await page.evaluate(() => document.querySelector('a[rel="next"]')?.href ?? '');
    }
    await context.close();
  }

  const context = await browser.newContext({ viewport: { width: Number(narrow), height: 800 } });
  const page = await context.newPage();
  await page.goto('file://' + first, { waitUntil: 'load' });
  out('NARROW', narrow, await page.evaluate(columns));

  if (coloursFile) {
    const names = readFileSync(coloursFile, 'utf8').split('\n').filter(Boolean);
    const computed = await page.evaluate((names) => names.map((n) => {
      const probe = document.createElement('span');
      probe.style.color = 'transparent';
      probe.style.color = n;
      document.body.append(probe);
      const c = getComputedStyle(probe).color;
      probe.remove();
      return [n, c];
    }), names);
    for (const [n, c] of computed) out('COLOUR', n, c);
  }
  await context.close();
} catch (e) {
  out('ERROR', e.message);
}
await browser.close();
out('DONE');
