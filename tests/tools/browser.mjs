// How the test scripts start the browser: Debian's chromium found on PATH (CORVIK_CHROMIUM
// overrides), never one of playwright's own downloads, with no network of its own. Playwright
// gives every launch a fresh profile folder of its own (--user-data-dir), removed at close. The
// sandbox stays on unless we run as root, where chromium will not start with it.
import { accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, join } from 'node:path';

// require() for the packages installed in `tools` (its node_modules), outside the source tree.
export function toolsRequire(tools) {
  return createRequire(join(tools, 'package.json'));
}

export function chromiumPath() {
  if (process.env.CORVIK_CHROMIUM) return process.env.CORVIK_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir || '.', 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('chromium is not on PATH: install Debian\'s chromium');
}

export function launchOptions() {
  return {
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  };
}
