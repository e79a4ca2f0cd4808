// The browser page's figures (bench/run.sh prints them when the page is
// built):
//   - one palette and both files' bytes in its WebAssembly core under
//     Node.js, per second shown (median of 9 rounds over the seeds
//     palette_bench uses), no target;
//   - the time from starting to open the page (file://) to the start of
//     the frame that shows its first full palette, against its static
//     copy, which the build makes from the page itself (the same markup and styles, one
//     second's colours written in, no script; src/web/make_static_page.mjs),
//     and against bench/bare_page.html, which draws 256 coloured squares
//     from a fixed array and nothing else: 30 openings of each, in turn, in
//     headless Chromium and Firefox ESR, medians and their ratios.
//   - with PICTURES=DIR (picture_bench's pictures there): the page's mapping
//     of photo_1mp.pam and photo_16mp.pam (given to it as PNG files) by each
//     method, from the choice of the method to the caption of the finished
//     picture, in each browser (photo_1mp: the mean of the middle 5 of 9,
//     as Firefox's clock gives whole milliseconds; photo_16mp: the median
//     of 3): "BROWSER page PICTURE METHOD
//     MS" lines; and the longest task of the page while it takes and maps
//     each (target 100 ms): "BROWSER page PICTURE longest task MS"; and its
//     search of a day (SEARCH_SECONDS) for photo_1mp's colours: "BROWSER
//     page search photo_1mp MS".
// Needs the web preset's page, Debian's chromium and firefox-esr, and
// tools/web installed.
// Usage: node bench/web_bench.mjs [PAGE.html]   (its static copy beside it)
//   (BROWSERS=chromium or firefox for one; LOADS=N openings, default 30;
//   EARLIER=OTHER.html: an earlier build of the page, its static copy
//   beside it, opened in the same turns and its own ratio printed)
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium, puppeteer } from '../src/web/chromium.mjs';
import { coreOf } from '../src/web/page_core.mjs';
import { encodePng } from '../src/web/png.mjs';

const root = new URL('..', import.meta.url).pathname;
const pagePath = resolve(process.argv[2] ?? `${root}/build/web/src/web/pal256.html`);
const barePath = `${root}/bench/bare_page.html`;
const staticCopy = (path) => path.replace(/\.html$/, '_static.html');
const staticPath = staticCopy(pagePath);
const earlierPath = process.env.EARLIER ? resolve(process.env.EARLIER) : null;
const loads = Number(process.env.LOADS ?? 30);
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
// The mean of the middle values, a quarter of them left off at each end
// (of 3, the median).
const middleMean = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.slice(values.length >> 2, values.length - (values.length >> 2));
  return middle.reduce((sum, v) => sum + v, 0) / middle.length;
};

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

const launchers = {
  chromium: () => launchChromium(),
  firefox: () => puppeteer.launch({
    headless: true, browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
  }),
};

// Milliseconds from the start of the navigation to the frame that first
// shows the palette: the first animation frame after the page marks it as
// shown (body[data-second], which the static copy has from the start).
// What follows in that frame (painting the same markup) costs both pages
// the same. (The frame after it, which an earlier version of this took,
// waits for the display's next frame and for whatever the page does once
// its palette is on screen.)
async function firstPalette(browser, path) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 900, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(() => {
    new MutationObserver((_, observer) => {
      if (document.body?.dataset.second) {
        observer.disconnect();
        requestAnimationFrame(() => {
          window.firstPalette = performance.now();
        });
      }
    }).observe(document, { attributes: true, childList: true, subtree: true });
  });
  await page.goto(pathToFileURL(path).href);
  await page.waitForFunction(() => window.firstPalette !== undefined);
  const ms = await page.evaluate(() => window.firstPalette);
  await page.close();
  return ms;
}

// The PNG of a PAM of picture_bench's (RGB), beside it.
function pngOf(pam) {
  const data = readFileSync(pam);
  const end = data.indexOf('ENDHDR\n') + 7;
  const [width, height] = ['WIDTH', 'HEIGHT'].map((key) =>
    Number(new RegExp(`${key} (\\d+)`).exec(data.toString('latin1', 0, end))[1]));
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) {
    data.copy(rgba, 4 * i, end + 3 * i, end + 3 * i + 3);
  }
  const png = pam.replace(/\.pam$/, '.png');
  writeFileSync(png, encodePng(width, height, rgba));
  return png;
}

// The page's mapping of each picture by each method, in milliseconds.
async function pictureTimes(browser, name, pictures) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
  await page.goto(`${pathToFileURL(pagePath).href}#t=1797000000`);
  await page.waitForSelector('body[data-second] #grid [data-entry]');  // listening
  for (const picture of ['photo_1mp', 'photo_16mp']) {
    const png = pngOf(join(pictures, `${picture}.pam`));
    // The longest the page's thread is busy while it takes the picture and
    // maps it: the longest wait of a timer that asks to run at once, over
    // and over.
    await page.evaluate(() => {
      window.longest = 0;
      window.beating = true;
      let last = performance.now();
      const beat = () => {
        const now = performance.now();
        window.longest = Math.max(window.longest, now - last);
        last = now;
        if (window.beating) {
          setTimeout(beat, 0);
        }
      };
      beat();
    });
    await (await page.$('#picture-file')).uploadFile(png);
    await page.waitForFunction((p) => document.getElementById('mapped').getAttribute('aria-label')
      ?.startsWith(p), { timeout: 120000 }, picture);
    const longest = await page.evaluate(() => {
      window.beating = false;
      return window.longest;
    });
    console.log(`${name} page ${picture} longest task ${longest.toFixed(0)}`);
    // Each a change from the one before, the first from nearest.
    const times = { 'floyd-steinberg': [], ordered: [], nearest: [] };
    const rounds = picture === 'photo_1mp' ? 9 : 3;
    for (let round = 0; round < rounds; round++) {
      for (const method of Object.keys(times)) {
        times[method].push(await page.evaluate((m) => new Promise((done) => {
          const start = performance.now();
          new MutationObserver((_, observer) => {
            observer.disconnect();
            done(performance.now() - start);
          }).observe(document.getElementById('mapped-caption'), { childList: true, characterData: true, subtree: true });
          const select = document.getElementById('map');
          select.value = m;
          select.dispatchEvent(new Event('change'));
        }), method));
      }
    }
    for (const [method, values] of Object.entries(times)) {
      console.log(`${name} page ${picture} ${method} ${middleMean(values).toFixed(2)}`);
    }
    if (picture === 'photo_1mp') {
      // The search of a day (SEARCH_SECONDS, as picture_bench's) for it,
      // from the press to the words that say it is done.
      const seconds = process.env.SEARCH_SECONDS ?? '86400';
      await page.evaluate((n) => {
        const range = document.getElementById('find-range');
        range.querySelector('option').value = n;
        range.value = n;
      }, seconds);
      const ms = await page.evaluate(() => new Promise((done) => {
        const start = performance.now();
        new MutationObserver((_, observer) => {
          if (document.getElementById('said').textContent.startsWith('Search done')) {
            observer.disconnect();
            done(performance.now() - start);
          }
        }).observe(document.getElementById('said'), { childList: true, characterData: true, subtree: true });
        document.getElementById('find-picture').click();
      }));
      console.log(`${name} page search ${picture} ${ms.toFixed(0)}`);
    }
  }
  await page.close();
}

const chosen = (process.env.BROWSERS ?? 'chromium firefox').split(' ');
for (const [name, launch] of Object.entries(launchers).filter(([n]) => chosen.includes(n))) {
  const browser = await launch();
  const paths = { bare: barePath, static: staticPath, page: pagePath };
  if (earlierPath) {
    Object.assign(paths, { earlierStatic: staticCopy(earlierPath), earlier: earlierPath });
  }
  const times = Object.fromEntries(Object.keys(paths).map((what) => [what, []]));
  try {
    for (const path of Object.values(paths)) {
      await firstPalette(browser, path);  // the browser's own first start
    }
    for (let i = 0; i < loads; i++) {
      for (const [what, path] of Object.entries(paths)) {
        times[what].push(await firstPalette(browser, path));
      }
    }
    if (process.env.PICTURES) {
      await pictureTimes(browser, name, process.env.PICTURES);
    }
  } finally {
    await browser.close();
  }
  const [bare, copy, page] = [median(times.bare), median(times.static), median(times.page)];
  console.log(`${name}, opening to first palette: page ${page.toFixed(1)} ms, ` +
    `static copy ${copy.toFixed(1)} ms, bare page ${bare.toFixed(1)} ms, ` +
    `ratio to the static copy ${(page / copy).toFixed(3)}, to the bare page ${(page / bare).toFixed(3)}`);
  if (earlierPath) {
    const [earlierCopy, earlier] = [median(times.earlierStatic), median(times.earlier)];
    console.log(`${name}, opening to first palette: earlier page ${earlier.toFixed(1)} ms, ` +
      `its static copy ${earlierCopy.toFixed(1)} ms, ratio ${(earlier / earlierCopy).toFixed(3)}`);
  }
}
