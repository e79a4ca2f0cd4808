// Makes docs/page.png, the browser page as the README shows it: the page of
// the web preset (cmake --workflow --preset web-test, or --preset web and a
// build), opened from the disk in headless chromium at one held second, with
// the Save buttons in view. Needs Debian's chromium and tools/web installed
// (npm ci --prefix tools/web).
// Usage: node docs/make_page_picture.mjs [PAGE.html]
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../src/web/chromium.mjs';

const root = new URL('..', import.meta.url).pathname;
const page = resolve(process.argv[2] ?? `${root}/build/web/src/web/pal256.html`);
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 760, height: 960, deviceScaleFactor: 1 });
  // A fixed second and time zone: the picture changes only with the page.
  await tab.emulateTimezone('UTC');
  await tab.goto(`${pathToFileURL(page).href}#t=1797000000`);
  await tab.waitForSelector('body[data-second]');
  await tab.focus('#grid li:nth-child(40)');
  await tab.screenshot({ path: `${root}/docs/page.png`, clip: { x: 0, y: 0, width: 760, height: 960 } });
} finally {
  await browser.close();
}
console.log('docs/page.png made');
