// Opens each page given in headless Chromium (Debian's, never a browser of the tool's own) and
// reports, one line each, tab-separated:
//   PAGE <path>
//   AXE <rule id> <impact> <target> <help>     a violation of axe-core's WCAG 2 A and AA rules
//   FOCUS <href> <what is wrong>               a link whose keyboard focus shows no outline
//   LINKS <n>                                  the links Tab reached
//   ERROR <text>                               the page could not be checked
// then DONE. Exit status 0 when it ran (whatever it found), 2 when it could not run at all.
//
// Usage: node check-pages.mjs TOOLS PAGE...   (TOOLS: where scripts/ensure-test-tools installed)
import { readFileSync } from 'node:fs';
import { launchOptions, toolsRequire } from './browser.mjs';

const [tools, ...pages] = process.argv.slice(2);
const require = toolsRequire(tools);
const { chromium } = require('playwright-core');
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const out = (...fields) => process.stdout.write(fields.map((f) => String(f).replace(/[\t\n]/g, ' ')).join('\t') + '\n');

let browser;
try {
  browser = await chromium.launch(launchOptions());
} catch (e) {
  process.stderr.write(`the browser could not start: ${e.message}\n`);
  process.exit(2);
}
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
for (const file of pages) {
  out('PAGE', file);
  try {
    await page.goto('file://' + file, { waitUntil: 'load' });
    await page.addScriptTag({ content: axeSource });
    const result = await page.evaluate(async () =>
      // eslint-disable-next-line no-undef
      axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } }));
    for (const v of result.violations)
      for (const node of v.nodes) out('AXE', v.id, v.impact, node.target.join(' '), v.help);

    // Tab from the top through every link: each must take the focus in turn and show an outline.
    const links = await page.evaluate(() => document.links.length);
    await page.evaluate(() => {
      document.activeElement?.blur();
      window.scrollTo(0, 0);
    });
    let reached = 0;
    for (let i = 0; i < links; i++) {
      await page.keyboard.press('Tab');
      const seen = await page.evaluate((i) => {
        const a = document.activeElement;
        const expected = document.links[i];
        if (a !== expected) return { href: expected.getAttribute('href'), wrong: 'Tab did not reach it in order' };
        const s = getComputedStyle(a);
        const width = parseFloat(s.outlineWidth);
        if (!a.matches(':focus-visible')) return { href: a.getAttribute('href'), wrong: 'not :focus-visible' };
        if (s.outlineStyle === 'none' || !(width >= 1))
          return { href: a.getAttribute('href'), wrong: `outline ${s.outlineStyle} ${s.outlineWidth}` };
        const r = a.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) return { href: a.getAttribute('href'), wrong: 'has no box' };
        return null;
      }, i);
      if (seen) out('FOCUS', seen.href, seen.wrong);
      else reached++;
    }
    out('LINKS', reached);
  } catch (e) {
    out('ERROR', e.message);
  }
}
await browser.close();
out('DONE');
