// The browser page's figures (no target; bench/run.sh prints them when the
// page is built):
//   - one palette and both files' bytes in its WebAssembly core under
//     Node.js, per second shown (median of 9 rounds over the seeds
//     palette_bench uses);
//   - time from opening the page (file://) to the first palette on screen
//     in headless Chromium, median of 15 openings.
// Needs the web preset's page, Debian's chromium and tools/web installed.
// Usage: node bench/web_bench.mjs [PAGE.html]
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../src/web/chromium.mjs';
import { coreOf } from '../src/web/page_core.mjs';

const root = new URL('..', import.meta.url).pathname;
const pagePath = resolve(process.argv[2] ?? `${root}/build/web/src/web/pal256.html`);
const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];

const core = await coreOf(readFileSync(pagePath, 'utf8'));
const kFirstSeed = 1765000000;  // and the 1000 seeds after it, as palette_bench
const rounds = [];
for (let round = 0; round < 9; round++) {
  const count = 20000;
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) {
    core.make(kFirstSeed + (i % 1000));
  }
  rounds.push(Number(process.hrtime.bigint() - start) / count);
}
console.log(`wasm palette and both files: ${median(rounds).toFixed(0)} ns`);

const browser = await launchChromium();
const openings = [];
try {
  for (let i = 0; i < 15; i++) {
    const page = await browser.newPage();
    // The moment the first palette is in the page, on the page's own clock,
    // which starts when its navigation does.
    await page.evaluateOnNewDocument(() => {
      new MutationObserver((_, observer) => {
        if (document.body?.dataset.second) {
          window.firstPalette = performance.now();
          observer.disconnect();
        }
      }).observe(document, { attributes: true, subtree: true });
    });
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForFunction(() => window.firstPalette !== undefined);
    // Painted: two frames after it.
    openings.push(await page.evaluate(() => new Promise((done) =>
      requestAnimationFrame(() => requestAnimationFrame(() => done(window.firstPalette))))));
    await page.close();
  }
} finally {
  await browser.close();
}
console.log(`chromium, opening to first palette: ${median(openings).toFixed(1)} ms`);
