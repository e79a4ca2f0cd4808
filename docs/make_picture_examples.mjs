// Makes the pictures docs/page.md shows of "Try on a picture": a small scene
// (docs/picture.png, drawn here: a sky, a sun and two hills in smooth
// gradients, with a clear corner), and what the page of the web preset
// saves of it in the palette of 2026-12-11 14:40:00 UTC by each method
// (docs/picture_nearest.png, picture_floyd-steinberg.png,
// picture_ordered.png), in headless chromium: the page's own downloads.
// Needs Debian's chromium and tools/web installed (npm ci --prefix tools/web).
// Usage: node docs/make_picture_examples.mjs [PAGE.html]
import { copyFileSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../src/web/chromium.mjs';
import { encodePng } from '../src/web/png.mjs';

const root = new URL('..', import.meta.url).pathname;
const page = resolve(process.argv[2] ?? `${root}/build/web/src/web/pal256.html`);
const downloads = mkdtempSync(join(tmpdir(), 'pal256-pictures-'));

const [width, height] = [192, 128];
const rgba = Buffer.alloc(width * height * 4);
for (let y = 0; y < height; y++) {
  for (let x = 0; x < width; x++) {
    const sky = [70 + y, 130 + y / 2, 230 - y / 3];
    const sun = (x - 140) ** 2 + (y - 34) ** 2 < 400 ? [255, 214 - y, 90] : null;
    const far = y > 78 + 14 * Math.sin(x / 23) ? [90 - y / 4, 150 - y / 3, 110] : null;
    const near = y > 100 + 10 * Math.sin(x / 13 + 1) ? [60 + x / 6, 110 + x / 8, 40] : null;
    const colour = near ?? far ?? sun ?? sky;
    const clear = x < 24 && y < 16;
    rgba.set([...colour.map((c) => Math.max(0, Math.min(255, Math.round(c)))), clear ? 0 : 255],
      4 * (y * width + x));
  }
}
const original = join(downloads, 'picture.png');
writeFileSync(original, encodePng(width, height, rgba));
copyFileSync(original, `${root}/docs/picture.png`);

const browser = await launchChromium({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
try {
  const tab = await browser.newPage();
  await tab.goto(`${pathToFileURL(page).href}#t=1797000000`);
  await tab.waitForSelector('body[data-second] #grid [data-entry]');  // listening
  await (await tab.$('#picture-file')).uploadFile(original);
  await tab.waitForFunction(() => document.getElementById('original-caption').textContent !== '');
  for (const method of ['nearest', 'floyd-steinberg', 'ordered']) {
    await tab.select('#map', method);
    const before = new Set(readdirSync(downloads));
    await tab.click('#save-picture-png');
    let saved;
    while (!saved) {
      await new Promise((done) => setTimeout(done, 100));
      saved = readdirSync(downloads).find((f) => !before.has(f) && f.endsWith('_picture.png'));
    }
    await new Promise((done) => setTimeout(done, 300));  // the download's last bytes
    copyFileSync(join(downloads, saved), `${root}/docs/picture_${method}.png`);
    rmSync(join(downloads, saved));
  }
} finally {
  await browser.close();
  if (existsSync(downloads)) {
    rmSync(downloads, { recursive: true, force: true });
  }
}
