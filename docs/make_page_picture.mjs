// Makes the pictures of the browser page that the README and docs/page.md show, from the page
// of the web preset (cmake --workflow --preset web-test, or --preset web and
// a build), opened from the disk in headless chromium at one held second
// with entry 39 chosen (its mark, its ramp outlined, its preview):
//   docs/page.png        a laptop's window, 1280 x 800 CSS px;
//   docs/page_phone.png  a phone's, 375 x 812 CSS px, at twice the pixels,
//                        scrolled to the grid;
//   docs/find.png        the search of the next day for three colours.
// Needs Debian's chromium and tools/web installed (npm ci --prefix tools/web).
// Usage: node docs/make_page_picture.mjs [PAGE.html]
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../src/web/chromium.mjs';

const root = new URL('..', import.meta.url).pathname;
const page = resolve(process.argv[2] ?? `${root}/build/web/src/web/pal256.html`);
const browser = await launchChromium();
try {
  for (const [name, width, height, scale] of [['page', 1280, 800, 1], ['page_phone', 375, 812, 2]]) {
    const tab = await browser.newPage();
    await tab.setViewport({ width, height, deviceScaleFactor: scale });
    // A fixed second and time zone: the picture changes only with the page.
    await tab.emulateTimezone('UTC');
    await tab.goto(`${pathToFileURL(page).href}#t=1797000000`);
    await tab.waitForSelector('#local-line output');
    await tab.click('[role="gridcell"][data-entry="39"]');
    await tab.mouse.move(width - 1, height - 1);  // off the grid: the chosen entry named
    if (name === 'page_phone') {  // the grid, the line and the preview
      await tab.evaluate(() => window.scrollTo(0, document.getElementById('grid').offsetTop - 8));
    }
    // The window as it is: on the phone, the chosen colour's bar at its foot.
    await tab.screenshot({ path: `${root}/docs/${name}.png` });
    await tab.close();
  }
  // The search: the 12 palettes of the next day nearest three colours.
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
  await tab.emulateTimezone('UTC');
  await tab.goto(`${pathToFileURL(page).href}#t=1797000000`);
  await tab.waitForSelector('#local-line output');
  await tab.type('#find-colours', '#d04030, #f0c060, #305080');
  await tab.click('#find-these');
  await tab.waitForFunction(() => document.getElementById('said').textContent.startsWith('Search done'),
    { timeout: 120000 });
  await (await tab.$('#find')).screenshot({ path: `${root}/docs/find.png` });
  await tab.close();
} finally {
  await browser.close();
}
console.log('docs/page.png, docs/page_phone.png and docs/find.png made');
