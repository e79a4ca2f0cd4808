// The page in a real browser, headless, opened from the disk (file://):
// Debian's chromium or firefox-esr, driven by puppeteer-core (tools/web).
//   - With the clock frozen at a few seconds (2038-01-19 03:14:08 and
//     2106-02-07 06:28:16 UTC among them), Save gives exactly the files the
//     command saves at that second, names and bytes, as real downloads; the
//     GIMP palette holds the same 256 colours.
//   - A screenshot shows each entry's colour at the centre of its swatch.
//   - Space, the arrow keys, the date field and #t= show the seconds they
//     name.
//   - No request leaves the page, nothing is logged to its console, and its
//     Content-Security-Policy reports no violation.
//
// Usage: node page_test.mjs chromium|firefox PAGE.html REFERENCE
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { strict as assert } from 'node:assert';
import { launchChromium, puppeteer } from './chromium.mjs';
import { decodePng } from './png.mjs';

const [browserName, pagePath, referencePath] = process.argv.slice(2);
const reference = resolve(referencePath);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const scratch = mkdtempSync(join(tmpdir(), `pal256-web-${browserName}-`));
const downloads = join(scratch, 'downloads');

// The seconds Save is checked at: one of this year, the first past a signed
// 32-bit count, and the wrap of the seed to 0.
const FROZEN = [1797000000, 2 ** 31, 2 ** 32];

// What the command saves at `second`: file name -> bytes.
function nativeFiles(second) {
  const dir = mkdtempSync(join(scratch, 'native-'));
  execFileSync(reference, ['--files', String(second)], { cwd: dir });
  return new Map(readdirSync(dir).map((name) => [name, readFileSync(join(dir, name))]));
}

// The run number and ACT bytes of `second`, from the native build.
function nativePalette(second) {
  const record = execFileSync(reference, [String(second >>> 0), '1']);
  return { number: record.readUInt16LE(0), act: record.subarray(2, 2 + 768) };
}

async function launch() {
  const common = { headless: true, downloadBehavior: { policy: 'allow', downloadPath: downloads } };
  if (browserName === 'chromium') {
    return launchChromium(common, [`--user-data-dir=${join(scratch, 'profile')}`]);
  }
  return puppeteer.launch({
    ...common,
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'gfx.color_management.mode': 0,
    },
  });
}

const browser = await launch();
const problems = [];

// Opens the page with Date.now() stopped at `second` (null: the real clock)
// and `hash` in its address.
async function open(second, hash = '') {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 900, deviceScaleFactor: 1 });
  page.on('request', (request) => {
    const url = request.url();
    if (url.split('#')[0] !== pageUrl && !/^(blob|data):/.test(url)) {
      problems.push(`request: ${url}`);
    }
  });
  page.on('console', (message) => problems.push(`console ${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`error: ${error.message}`));
  await page.evaluateOnNewDocument((frozen) => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
    if (frozen !== null) {
      Date.now = () => frozen * 1000;
    }
  }, second);
  await page.goto(pageUrl + hash);
  await page.waitForSelector('body[data-second]');
  return page;
}

// Closes `page`, keeping what its policy reported.
async function close(page) {
  const violations = await page.evaluate(() => window.violations);
  problems.push(...violations.map((v) => `policy violation: ${v}`));
  await page.close();
}

// What the page shows: the second, the run number, both names, the colours.
const shown = (page) => page.evaluate(() => ({
  second: Number(document.body.dataset.second),
  number: Number(document.getElementById('number').value),
  names: [document.getElementById('pcx-name').textContent,
    document.getElementById('act-name').textContent],
  colours: Array.from(document.querySelectorAll('#grid li'), (cell) =>
    getComputedStyle(cell).backgroundColor.match(/\d+/g).map(Number)),
}));

function assertShows(view, second) {
  const { number, act } = nativePalette(second);
  assert.equal(view.second, second);
  assert.equal(view.number, number, `run number at ${second}`);
  assert.deepEqual(view.names, [`pal256_${number}.pcx`, `act256_${number}.act`]);
  assert.deepEqual(view.colours.flat(), Array.from(act), `colours at ${second}`);
}

// Clicks `button` and waits for the download of `name`.
async function save(page, button, name) {
  const path = join(downloads, name);
  rmSync(path, { force: true });
  await page.click(button);
  for (let waited = 0; waited < 10000; waited += 50) {
    // Each browser writes to a partial name first and renames when done.
    if (existsSync(path) && readdirSync(downloads).every((f) => !/\.(part|crdownload)$/.test(f))) {
      return readFileSync(path);
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  throw new Error(`no download of ${name} from ${button}`);
}

function checkGimpPalette(text, act, number) {
  const lines = text.trimEnd().split('\n');
  assert.deepEqual(lines.slice(0, 4), ['GIMP Palette', `Name: pal256_${number}`, 'Columns: 16', '#']);
  const entries = lines.slice(4).map((line) => line.split('\t')[0].trim().split(/\s+/).map(Number));
  assert.equal(entries.length, 256);
  assert.deepEqual(entries.flat(), Array.from(act));
}

try {
  // Save gives the command's files, at the frozen seconds.
  for (const second of FROZEN) {
    const page = await open(second);
    const view = await shown(page);
    assertShows(view, second);
    const expected = nativeFiles(second);
    assert.deepEqual([...expected.keys()].sort(), [...view.names].sort());
    assert.deepEqual(await save(page, '#save-pcx', view.names[0]), expected.get(view.names[0]));
    assert.deepEqual(await save(page, '#save-act', view.names[1]), expected.get(view.names[1]));
    const gpl = await save(page, '#save-gpl', `pal256_${view.number}.gpl`);
    checkGimpPalette(gpl.toString('utf8'), expected.get(view.names[1]), view.number);
    await close(page);
  }

  // The screenshot shows each entry's colour at the centre of its swatch.
  {
    const second = FROZEN[0];
    const page = await open(second);
    const centres = await page.evaluate(() => Array.from(document.querySelectorAll('#grid li'),
      (cell) => {
        const box = cell.getBoundingClientRect();
        return [Math.floor(box.left + box.width / 2), Math.floor(box.top + box.height / 2)];
      }));
    const image = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const { act } = nativePalette(second);
    centres.forEach(([x, y], i) => {
      assert.deepEqual(image.rgb(x, y), Array.from(act.subarray(3 * i, 3 * i + 3)),
        `entry ${i} at (${x}, ${y}) in the screenshot`);
    });
    await close(page);
  }

  // Hold, the arrow keys, the date field and the address.
  {
    const start = 1797000000;
    const page = await open(start);
    await page.evaluate(() => { Date.now = () => 1797000005 * 1000; });
    await page.waitForFunction(() => document.body.dataset.second === '1797000005');
    assertShows(await shown(page), start + 5);  // it follows the clock
    await page.keyboard.press(' ');
    assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.evaluate(() => { Date.now = () => 1797000009 * 1000; });
    await new Promise((done) => setTimeout(done, 600));
    assertShows(await shown(page), start + 5);  // held
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assertShows(await shown(page), start + 3);
    await page.keyboard.press('ArrowRight');
    assertShows(await shown(page), start + 4);
    assert.equal(new URL(page.url()).hash, `#t=${start + 4}`);
    // The arrows work on a button too; Space there is the button's.
    await page.focus('#later');
    await page.keyboard.press('ArrowRight');
    assertShows(await shown(page), start + 5);
    await page.keyboard.press('ArrowLeft');
    assertShows(await shown(page), start + 4);
    // The keys are the field's while it has the focus.
    await page.focus('#when');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press(' ');
    assert.equal((await shown(page)).second, start + 4);
    await page.$eval('#when', (field) => {
      field.value = '2038-01-19T03:14:08';
      field.dispatchEvent(new Event('change', { bubbles: true }));
    });
    assertShows(await shown(page), 2 ** 31);
    await page.click('#hold');  // back to the clock
    await page.waitForFunction(() => document.body.dataset.second === '1797000009');
    assert.equal(new URL(page.url()).hash, '');
    await close(page);

    const linked = await open(null, '#t=4294967295');
    assertShows(await shown(linked), 2 ** 32 - 1);
    await close(linked);
  }

  // Nothing went out, nothing was logged, nothing was blocked.
  assert.deepEqual(problems, []);
  console.log(`${browserName}: the page saves the command's files and shows what it should`);
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
