// What the first load of each page costs a browser: the folder served over HTTP on the loopback
// address (file: URLs have no transfer sizes), each page opened once in a fresh context at
// 1280 x 800 and each device pixel ratio given, and once the network is idle the Performance
// API's count of requests (the page and every resource it asked for) and their transfer sizes
// added up, without scrolling, so that lazy images stay unloaded as they would. Lines, tab-separated:
//   LOAD <page> <dpr> <requests> <bytes> <images loaded>
//   ERROR <text>
// then DONE.
//
// Usage: node page-loads.mjs TOOLS FOLDER DPR,DPR,... PAGE...
//   TOOLS: where scripts/ensure-test-tools installed; each PAGE relative to FOLDER.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { launchOptions, toolsRequire } from './browser.mjs';

const [tools, given, ratios, ...pages] = process.argv.slice(2);
const folder = resolve(given);
const { chromium } = toolsRequire(tools)('playwright-core');
const out = (...fields) => process.stdout.write(fields.map((f) => String(f).replace(/[\t\n]/g, ' ')).join('\t') + '\n');

const types = { '.htm': 'text/html', '.html': 'text/html', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg',
  '.png': 'image/png', '.gif': 'image/gif', '.webp': 'image/webp' };

// The folder's files and nothing outside it, never kept in a cache.
const server = createServer((request, response) => {
  const path = normalize(join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
  let size = -1;
  try {
    if (path.startsWith(folder + sep)) size = statSync(path).isFile() ? statSync(path).size : -1;
  } catch {
    size = -1;
  }
  if (size < 0) {
    response.writeHead(404, { 'Cache-Control': 'no-store' }).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[extname(path).toLowerCase()] ?? 'application/octet-stream',
    'Content-Length': size, 'Cache-Control': 'no-store' });
  createReadStream(path).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

let browser;
try {
  browser = await chromium.launch(launchOptions());
} catch (e) {
  process.stderr.write(`the browser could not start: ${e.message}\n`);
  server.close();
  process.exit(2);
}
try {
  for (const dpr of ratios.split(',').map(Number)) {
    for (const page of pages) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: dpr });
      const tab = await context.newPage();
      await tab.goto(`${origin}/${page}`, { waitUntil: 'networkidle' });
      const [requests, bytes, images] = await tab.evaluate(() => {
        // The browser's own look for a favicon.ico is left out: it asks for one whatever the page.
        const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
          .filter((e) => new URL(e.name).pathname !== '/favicon.ico');
        return [entries.length, entries.reduce((sum, e) => sum + e.transferSize, 0),
          [...document.images].filter((i) => i.complete && i.naturalWidth > 0).length];
      });
      out('LOAD', page, dpr, requests, bytes, images);
      await context.close();
    }
  }
} catch (e) {
  out('ERROR', e.message);
}
await browser.close();
server.close();
out('DONE');
