// The page in a real browser, headless, opened from the disk (file://):
// Debian's chromium or firefox-esr, driven by puppeteer-core (tools/web).
//   - With the clock frozen at a few seconds (2038-01-19 03:14:08 and
//     2106-02-07 06:28:16 UTC among them), Save gives exactly the files the
//     command saves at that second, names and bytes, as real downloads, and
//     every other format exactly the native build's bytes: the PNGs decode
//     to entries 0..255 in order with the ACT file as their palette, the
//     swatch file reads back by its layout, the GIMP palette holds the same
//     256 colours.
//   - On a phone's width (320 CSS px) and a desktop's (1280), in the light
//     and the dark theme, every swatch lies inside the window and a
//     screenshot shows its entry's colour at its centre; nothing scrolls
//     sideways; each swatch's edge stands out from the page (3:1).
//   - The keyboard: the grid is one Tab stop, the first Save at most 15
//     from the top; the arrow keys, Home, End and Ctrl with them choose in the grid;
//     Enter and the preview's button copy the chosen colour; choosing holds
//     the palette. Outside the grid Space holds and the arrow keys step; the
//     date field and #t= show the seconds they name; Back after going back
//     to the clock returns to the held second.
//   - What you save is what you chose: Save PCX, a tick, Save ACT while
//     following gives one second's files, and holds it. "Copied" only when
//     the clipboard took the text; refused or absent, the page says it
//     could not copy and leaves the text selected in a field. Pointing holds
//     the palette while the pointer rests; a chosen entry is marked, its
//     ramp outlined as the core's table has it, its colour previewed. No
//     live region changes while the page follows the clock; no action makes
//     the page wider than the window.
//   - A picture in the palette saves the reference's bytes by each method;
//     one whose header claims over 16,777,216 pixels (PNG, GIF, JPEG, WebP,
//     BMP) is refused, visibly, before the browser is asked to decode it,
//     and a decode that never answers is given up with words.
//   - No request leaves the page, nothing is logged to its console, and its
//     Content-Security-Policy reports no violation.
//
// Each of these is a named test (node:test): a failure names the behaviour,
// and the rest still run.
//
// Usage: node page_test.mjs chromium|firefox PAGE.html REFERENCE
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { strict as assert } from 'node:assert';
import { after, test } from 'node:test';
import { launchChromium, puppeteer } from './chromium.mjs';
import { crc32, createDeflate, deflateSync } from 'node:zlib';
import { decodePng, encodePam, encodePng } from './png.mjs';

const [browserName, pagePath, referencePath] = process.argv.slice(2);
const reference = resolve(referencePath);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const scratch = mkdtempSync(join(tmpdir(), `pal256-web-${browserName}-`));
const downloads = join(scratch, 'downloads');

// The seconds Save is checked at: one of this year, the first past a signed
// 32-bit count, and the wrap of the seed to 0.
const FROZEN = [1797000000, 2 ** 31, 2 ** 32];

// What the native build saves at `second`, the command's two files and the
// editors' formats: file name -> bytes.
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

// A colour profile of linear RGB (sRGB's primaries, gamma 1.0): a browser
// that applied it to a picture would brighten every mid tone.
function linearProfile() {
  const s15 = (...values) => Buffer.concat(values.map((v) => {
    const b = Buffer.alloc(4);
    b.writeInt32BE(Math.round(v * 65536));
    return b;
  }));
  const xyz = (x, y, z) => Buffer.concat([Buffer.from('XYZ \0\0\0\0', 'latin1'), s15(x, y, z)]);
  const curve = Buffer.from('curv\0\0\0\0\0\0\0\x01\x01\0\0\0', 'latin1');  // gamma 1.0
  const tags = [['wtpt', xyz(0.9642, 1, 0.8249)], ['rXYZ', xyz(0.4361, 0.2225, 0.0139)],
    ['gXYZ', xyz(0.3851, 0.7169, 0.0971)], ['bXYZ', xyz(0.1431, 0.0606, 0.7141)],
    ['rTRC', curve], ['gTRC', curve], ['bTRC', curve]];
  const table = Buffer.alloc(4 + 12 * tags.length);
  table.writeUInt32BE(tags.length);
  let at = 128 + table.length;
  const data = tags.map(([signature, body], i) => {
    table.write(signature, 4 + 12 * i, 'latin1');
    table.writeUInt32BE(at, 8 + 12 * i);
    table.writeUInt32BE(body.length, 12 + 12 * i);
    at += body.length;
    return body;
  });
  const header = Buffer.alloc(128);
  header.writeUInt32BE(at, 0);
  header.writeUInt32BE(0x02100000, 8);
  header.write('mntrRGB XYZ ', 12, 'latin1');
  header.write('acsp', 36, 'latin1');
  s15(0.9642, 1, 0.8249).copy(header, 68);
  return Buffer.concat([header, table, ...data]);
}

// A valid PNG `width` x `height`, all black, of one bit a pixel: 49 KB for
// 20000 x 20000, 437 KB for 60000 x 60000, whose pixels are gigabytes.
async function blankPng(width, height) {
  const row = 1 + Math.ceil(width / 8);
  const rows = Buffer.alloc(row * 256);
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on('data', (part) => parts.push(part));
  const done = new Promise((resolve, reject) => deflate.on('end', resolve).on('error', reject));
  for (let y = 0; y < height; y += 256) {
    if (!deflate.write(rows.subarray(0, row * Math.min(256, height - y)))) {
      await new Promise((resolve) => deflate.once('drain', resolve));
    }
  }
  deflate.end();
  await done;
  const chunk = (type, body) => {
    const framed = Buffer.alloc(body.length + 12);
    framed.writeUInt32BE(body.length);
    framed.write(type, 4, 'latin1');
    body.copy(framed, 8);
    framed.writeUInt32BE(crc32(framed.subarray(4, 8 + body.length)), 8 + body.length);
    return framed;
  };
  const header = Buffer.from([0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0]);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header),
    chunk('IDAT', Buffer.concat(parts)), chunk('IEND', Buffer.alloc(0))]);
}

// Firefox over WebDriver BiDi cannot emulate a colour scheme: a browser of
// its own, told to prefer dark pages, shows the dark theme.
async function launch(dark = false) {
  const common = { headless: true, downloadBehavior: { policy: 'allow', downloadPath: downloads } };
  if (browserName === 'chromium') {
    return launchChromium(common, [`--user-data-dir=${join(scratch, `profile${dark ? '-dark' : ''}`)}`]);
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
      // 0: dark pages, 1: light ones.
      'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1,
    },
  });
}

const browsers = [await launch()];
const problems = [];

// Opens the page with Date.now() stopped at `second` (null: the real clock)
// and `hash` in its address, in a window `width` CSS px wide.
// `clipboard`: what the page's clipboard does with a text: 'accept' (keeps
// it in window.copied), 'refuse' (rejects, as a browser that denies the
// permission does) or 'absent' (no navigator.clipboard, as over plain http).
// `decoder` false: no ImageDecoder, as in browsers that have none.
// `touch`: a phone's screen, which takes touches.
// `frames`: the layout of each frame kept (window.layouts; window.laidOut
// once done). `syncCompile` false: no WebAssembly compiled on the page's
// thread, as in a browser that allows only small modules there.
// `workers` false: no Worker, as in a browser that gives a page none;
// 'failing': workers that fail (window.workersHeard counts the messages
// and errors of those the page starts).
async function open(second, hash = '', { width = 800, height = 900, dark = false,
  scale = 1, clipboard = 'accept', decoder = true, touch = false, simd = true, frames = false,
  syncCompile = true, workers = true } = {}) {
  let browser = browsers[0];
  if (dark && browserName === 'firefox') {
    browsers[1] ??= await launch(true);
    browser = browsers[1];
  }
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale, hasTouch: touch, isMobile: touch });
  if (dark && browserName === 'chromium') {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  }
  page.on('request', (request) => {
    const url = request.url();
    if (url.split('#')[0] !== pageUrl && !/^(blob|data):/.test(url)) {
      problems.push(`request: ${url}`);
    }
  });
  page.on('console', (message) => problems.push(`console ${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`error: ${error.message}`));
  await page.evaluateOnNewDocument((frozen, answer, decoder, simd, frames, syncCompile, workers) => {
    if (!workers) {
      delete window.Worker;
    } else {
      const { Worker } = window;
      window.workersHeard = 0;
      window.Worker = function Heard(...args) {
        // 'failing': each one says it failed, as a worker whose module
        // would not start, and then fails as one whose code will not run
        // (an error, which Chromium still delivers once the page has ended
        // the worker).
        const failing = 'postMessage({ failed: true }); throw new Error("failing");';
        const worker = workers === 'failing'
          ? new Worker(URL.createObjectURL(new Blob([failing], { type: 'text/javascript' })))
          : new Worker(...args);
        for (const kind of ['message', 'error']) {
          worker.addEventListener(kind, () => { window.workersHeard++; });
        }
        return worker;
      };
    }
    if (!syncCompile) {
      WebAssembly.Module = function Module() {
        throw new RangeError('WebAssembly.Compile is disallowed on the main thread');
      };
    }
    if (frames) {
      // Where the grid and the controls around it are in each frame from
      // the first palette's on, until two after the cells are named.
      window.layouts = [];
      let after = 0;
      const frame = () => {
        if (document.body?.dataset.second) {
          window.layouts.push(['where', 'controls', 'grid', 'side'].map((id) =>
            JSON.stringify(document.getElementById(id).getBoundingClientRect())).join(' '));
          after += document.querySelector('#local-line output') ? 1 : 0;
        }
        if (after < 3) {
          requestAnimationFrame(frame);
        } else {
          window.laidOut = true;
        }
      };
      requestAnimationFrame(frame);
    }
    if (!decoder) {
      delete window.ImageDecoder;
    }
    if (!simd) {
      // A browser without WebAssembly SIMD: the core, which uses none and
      // is compiled at once (new WebAssembly.Module), starts; the second
      // module, which uses it and is compiled by instantiate, does not.
      WebAssembly.instantiate = () =>
        Promise.reject(new WebAssembly.CompileError('invalid opcode 0xfd'));
    }
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
    if (frozen !== null) {
      Date.now = () => frozen * 1000;
    }
    const writeText = answer === 'accept'
      ? (text) => { window.copied = text; return Promise.resolve(); }
      : () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    Object.defineProperty(Navigator.prototype, 'clipboard', {
      configurable: true, get: () => (answer === 'absent' ? undefined : { writeText }),
    });
  }, second, clipboard, decoder, simd, frames, syncCompile, workers);
  await page.goto(pageUrl + hash);
  // Its palette drawn, and the rest of its script run (it numbers the
  // cells): the page listens.
  await page.waitForSelector('body[data-second] #grid [data-entry]');
  return page;
}

// Closes `page`, keeping what its policy reported.
async function close(page) {
  const violations = await page.evaluate(() => window.violations);
  problems.push(...violations.map((v) => `policy violation: ${v}`));
  await page.close();
}

const CELLS = '#grid [role="gridcell"]';
// There once the page has named the cells and said the local time, after
// its first palette.
const DESCRIBED = '#local-line output';
const hexAt = (act, i) => `#${Buffer.from(act.subarray(3 * i, 3 * i + 3)).toString('hex')}`;

// What the page shows: the second, the run number, both names, the colours.
const shown = (page) => page.evaluate((cells) => ({
  second: Number(document.body.dataset.second),
  number: Number(document.getElementById('number').value),
  names: [document.getElementById('pcx-name').textContent,
    document.getElementById('act-name').textContent],
  colours: Array.from(document.querySelectorAll(cells), (cell) =>
    getComputedStyle(cell).backgroundColor.match(/\d+/g).map(Number)),
}), CELLS);

function assertShows(view, second) {
  const { number, act } = nativePalette(second);
  assert.equal(view.second, second);
  assert.equal(view.number, number, `run number at ${second}`);
  assert.deepEqual(view.names, [`pal256_${number}.pcx`, `act256_${number}.act`]);
  assert.deepEqual(view.colours.flat(), Array.from(act), `colours at ${second}`);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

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
    await sleep(50);
  }
  throw new Error(`no download of ${name} from ${button}; there: ${readdirSync(downloads).join(', ')}`);
}

// The ramps of `second`, natively: [first, base, end] each.
const nativeRamps = (second) => execFileSync(reference, ['--ramps', String(second >>> 0)], { encoding: 'utf8' })
  .trim().split('\n').map((line) => line.split(' ').map(Number));

// The parts of the palette of `second` as the files name them, from the
// native build's ramps: [name, first entry, end, base].
function partsOf(second) {
  return [['blacks', 0, 11], ['greys', 11, 23],
    ...nativeRamps(second).map(([first, base, end], i) => [`ramp ${i + 1}`, first, end, base]),
    ['blacks at the end', 245, 256]];
}

// Each entry's name, as the ASE file and the GIMP palette give it.
const entryName = (act, i) => `${String(i).padStart(3, '0')} ${hexAt(act, i)}`;

function checkGimpPalette(text, act, number, parts) {
  const lines = text.trimEnd().split('\n');
  assert.deepEqual(lines.slice(0, 4), ['GIMP Palette', `Name: pal256_${number}`, 'Columns: 16', '#']);
  const entries = lines.slice(4).map((line) => line.split('\t')[0].trim().split(/\s+/).map(Number));
  assert.equal(entries.length, 256);
  assert.deepEqual(entries.flat(), Array.from(act));
  // Each entry named as the ASE file names it, so that it sorts in order,
  // and its part.
  for (const [part, first, end, base] of parts) {
    for (let i = first; i < end; i++) {
      const words = part.startsWith('blacks') ? 'black' : part === 'greys' ? 'grey'
        : i === base ? `${part} base` : part;
      assert.equal(lines[4 + i].split('\t')[1], `${entryName(act, i)} ${words}`);
    }
  }
}

// A PNG of the palette: only IHDR, PLTE, IDAT and IEND, the ACT file as its
// palette, and entry i at (i % 16, i / 16), each a square of `scale`.
function checkPng(png, act, scale) {
  const image = decodePng(png);
  assert.deepEqual(image.types, ['IHDR', 'PLTE', 'IDAT', 'IEND']);
  assert.equal(image.width, 16 * scale);
  assert.equal(image.height, 16 * scale);
  assert.deepEqual(image.palette, act);
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const entry = Math.floor(y / scale) * 16 + Math.floor(x / scale);
      if (image.index(x, y) !== entry) {
        assert.fail(`pixel (${x}, ${y}) is entry ${image.index(x, y)}, not ${entry}`);
      }
    }
  }
}

// Reads an Adobe Swatch Exchange file by its layout (big-endian; a colour
// block is type 1, the rest's length, a UTF-16BE name with its NUL, "RGB ",
// three floats, type 2) and checks it against the ACT file.
// The ramps view's PNG: a part a row, each entry a square of 16 pixels of
// its colour, a row's end the page's light background.
function checkRampsPng(png, act, parts) {
  const image = decodePng(png);
  assert.deepEqual([image.width, image.height], [256, 16 * parts.length]);
  parts.forEach(([part, first, end], row) => {
    for (let column = 0; column < 16; column++) {
      const entry = first + column;
      const colour = entry < end ? Array.from(act.subarray(3 * entry, 3 * entry + 3)) : [250, 250, 250];
      for (const [dx, dy] of [[0, 0], [15, 15], [8, 3]]) {
        assert.deepEqual(image.rgb(16 * column + dx, 16 * row + dy), colour, `${part}, column ${column}`);
      }
    }
  });
}

function checkAse(ase, act, parts) {
  let at = 0;
  const u16 = () => { at += 2; return ase.readUInt16BE(at - 2); };
  const u32 = () => { at += 4; return ase.readUInt32BE(at - 4); };
  const ascii = (count) => { at += count; return ase.toString('latin1', at - count, at); };
  const name = () => {
    const units = u16();
    at += 2 * units;
    return Buffer.from(ase.subarray(at - 2 * units, at)).swap16().toString('utf16le');
  };
  assert.equal(ascii(4), 'ASEF');
  assert.deepEqual([u16(), u16()], [1, 0]);
  assert.equal(u32(), 256 + 2 * parts.length);
  // A group a part, in palette order.
  for (const [part, first, end] of parts) {
    assert.equal(u16(), 0xc001, `${part}: a group`);
    const length = u32();
    const start = at;
    assert.equal(name(), `${part}\0`);
    assert.equal(at - start, length);
    for (let i = first; i < end; i++) {
      assert.equal(u16(), 1, `block ${i} is a colour`);
      const length = u32();
      const start = at;
      assert.equal(name(), `${entryName(act, i)}\0`);
      assert.equal(ascii(4), 'RGB ');
      const floats = [0, 1, 2].map(() => { at += 4; return ase.readFloatBE(at - 4); });
      assert.deepEqual(floats.map((f) => Math.round(f * 255)), Array.from(act.subarray(3 * i, 3 * i + 3)), `entry ${i}`);
      assert.equal(u16(), 2, 'a normal colour');
      assert.equal(at - start, length);
    }
    assert.deepEqual([u16(), u32()], [0xc002, 0], `${part}: the group's end`);
  }
  assert.equal(at, ase.length);
}

// The relative luminance of an sRGB colour, and the contrast of two (WCAG).
const luminance = ([r, g, b]) => [r, g, b].map((c) => {
  const s = c / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
const contrast = (a, b) => {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
};

after(async () => {
  await Promise.all(browsers.map((browser) => browser.close()));
  rmSync(scratch, { recursive: true, force: true });
});

// Save gives the command's files, and every other format the native
// build's bytes, at the frozen seconds.
test("Save gives the command's files, and the other formats the native build's bytes", async () => {
  for (const second of FROZEN) {
    const page = await open(second);
    const view = await shown(page);
    assertShows(view, second);
    const expected = nativeFiles(second);
    const stem = `pal256_${view.number}`;
    assert.deepEqual([...expected.keys()].sort(), [...view.names, `${stem}.ase`,
      `${stem}.gpl`, `${stem}.hex`, `${stem}.pal`, `${stem}.png`, `${stem}_512.png`,
      `${stem}_ramps.png`].sort());
    assert.deepEqual(await save(page, '#save-pcx', view.names[0]), expected.get(view.names[0]));
    const act = await save(page, '#save-act', view.names[1]);
    assert.deepEqual(act, expected.get(view.names[1]));
    await page.click('#more summary');
    for (const [button, name] of [['#save-png', `${stem}.png`], ['#save-png-512', `${stem}_512.png`],
      ['#save-pal', `${stem}.pal`], ['#save-hex', `${stem}.hex`], ['#save-ase', `${stem}.ase`],
      ['#save-ramps-png', `${stem}_ramps.png`]]) {
      const bytes = await save(page, button, name);
      assert.deepEqual(bytes, expected.get(name), `${name} from ${button}`);
    }
    checkPng(expected.get(`${stem}.png`), act, 1);
    checkPng(expected.get(`${stem}_512.png`), act, 32);
    checkAse(expected.get(`${stem}.ase`), act, partsOf(second));
    checkRampsPng(expected.get(`${stem}_ramps.png`), act, partsOf(second));
    const gpl = await save(page, '#save-gpl', `${stem}.gpl`);
    assert.deepEqual(gpl, expected.get(`${stem}.gpl`), 'the GIMP palette');
    checkGimpPalette(gpl.toString('utf8'), act, view.number, partsOf(second));
    await close(page);
  }
});

// What the page adds after its first palette (the rest of its script, the
// local time, the cells' names) moves nothing on the screen, so that a
// tap or a click lands where it was aimed, on a phone as on a desktop.
test('nothing moves once the first palette is on screen', async () => {
  for (const [width, touch] of [[320, true], [375, true], [800, false], [1280, false]]) {
    const page = await open(FROZEN[0], '', { width, height: 800, touch, frames: true });
    await page.waitForFunction(() => window.laidOut);
    const layouts = await page.evaluate(() => window.layouts);
    assert.deepEqual([...new Set(layouts)], [layouts[0]], `${width} px, over ${layouts.length} frames`);
    await close(page);
  }
});

// Every swatch in the window, its colour at its centre, on a phone's
// width and a desktop's, in both themes.
test('every swatch lies in the window with its colour, on a phone and a desktop, light and dark', async () => {
  for (const [width, dark] of [[320, false], [1280, false], [320, true]]) {
    const what = `${width} px, ${dark ? 'dark' : 'light'}`;
    const second = FROZEN[0];
    const page = await open(second, '', { width, height: 900, dark });
    await page.waitForSelector(DESCRIBED);
    const layout = await page.evaluate((cells) => {
      const style = getComputedStyle(document.documentElement);
      const rgb = (text) => text.match(/\d+/g).slice(0, 3).map(Number);
      return {
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
        page: rgb(style.backgroundColor),
        edge: rgb(getComputedStyle(document.querySelector(cells)).boxShadow),
        boxes: Array.from(document.querySelectorAll(cells), (cell) => {
          const box = cell.getBoundingClientRect();
          return { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
        }),
      };
    }, CELLS);
    assert.ok(layout.scrollWidth <= layout.innerWidth, `${what}: scrolls sideways`);
    assert.deepEqual(layout.page, dark ? [18, 18, 18] : [250, 250, 250], `${what}: theme`);
    assert.ok(contrast(layout.edge, layout.page) >= 3, `${what}: edge ${layout.edge}`);
    const bottom = Math.ceil(Math.max(...layout.boxes.map((b) => b.bottom)));
    await page.setViewport({ width, height: Math.max(900, bottom + 10), deviceScaleFactor: 1 });
    const image = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const { act } = nativePalette(second);
    layout.boxes.forEach((box, i) => {
      assert.ok(box.left >= 0 && box.right <= width, `${what}: entry ${i} at ${box.left}..${box.right}`);
      const [x, y] = [Math.floor((box.left + box.right) / 2), Math.floor((box.top + box.bottom) / 2)];
      assert.deepEqual(image.rgb(x, y), Array.from(act.subarray(3 * i, 3 * i + 3)),
        `${what}: entry ${i} at (${x}, ${y}) in the screenshot`);
    });
    await close(page);
  }
});

// At 1280 x 800 the whole grid and every Save button are on the first
// screen.
test('at 1280 x 800 the grid and every Save button are on the first screen', async () => {
  const page = await open(FROZEN[0], '', { width: 1280, height: 800 });
  await page.waitForSelector(DESCRIBED);
  const bottoms = await page.evaluate(() => Array.from(
    document.querySelectorAll('#grid, .save button'),
    (element) => [element.id || element.textContent, element.getBoundingClientRect().bottom]));
  for (const [what, bottom] of bottoms) {
    assert.ok(bottom <= 800, `${what} ends at y = ${bottom}, below the first screen`);
  }
  await close(page);
});

// No action makes the page wider than the window: at a phone's width,
// and at 400% zoom of a 1280 px window (Chromium), with the date field
// set up, a colour chosen, a copy refused (its text in a field), the
// formats open and all colours copied.
test('no action makes the page wider than the window', async () => {
  const zooms = browserName === 'chromium' ? [[320, 1], [320, 4]] : [[320, 1]];
  for (const [width, scale] of zooms) {
    const page = await open(FROZEN[0], '', { width, height: 900, scale, clipboard: 'refuse' });
    await page.waitForSelector(DESCRIBED);
    const wide = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    const steps = [
      ['the date field', async () => {}],
      ['a chosen colour', () => page.click(`${CELLS}[data-entry="39"]`)],
      ['a refused copy', async () => {
        await page.click('#copy-colour');
        await page.waitForSelector('#by-hand:not([hidden])');
      }],
      ['the formats', () => page.click('#more summary')],
      ['all colours copied', async () => {
        await page.click('#copy');
        await page.waitForFunction(() => document.getElementById('by-hand-text').value.length > 2000);
      }],
      ['the sheet of 24', async () => {
        await page.click('#many summary');
        await page.waitForSelector('#sheet [role="gridcell"]');
      }],
      ['a search\'s results', async () => {
        await page.select('#find-range', '3600');
        await page.type('#find-colours', '#ff0000, #123456');
        await page.click('#find-these');
        await page.waitForFunction(() => document.getElementById('said').textContent.startsWith('Search done'));
      }],
    ];
    for (const [what, step] of steps) {
      await step();
      assert.ok(await wide() <= 0, `${width} px at ${scale * 100}%: ${what} makes the page scroll sideways`);
    }
    await close(page);
  }
});

// The keyboard, from the top of the page.
test('the keyboard, from the top of the page', async () => {
  const start = 1797000000;
  const page = await open(start);
  await page.waitForSelector(DESCRIBED);
  const { act } = nativePalette(start);
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return element.dataset.entry !== undefined ? `entry ${element.dataset.entry}` : element.id;
  });
  const stops = [];
  for (let tab = 0; tab < 30 && stops.at(-1) !== 'save-png'; tab++) {
    await page.keyboard.press('Tab');
    stops.push(await focused());
  }
  assert.ok(stops.length <= 15, `the first Save is ${stops.length} Tab stops away: ${stops}`);
  assert.equal(stops.filter((stop) => stop.startsWith('entry')).length, 1, `${stops}`);
  // Choosing a colour held the palette.
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.match(await page.$eval('#mode', (o) => o.value), /^Holding/);
  const readout = () => page.$eval('#readout', (p) => p.textContent);
  const hexOf = (i) => hexAt(act, i);
  await page.focus(`${CELLS}[data-entry="0"]`);
  const moves = [['ArrowRight', 1], ['ArrowDown', 17], ['End', 31], ['Home', 16],
    ['ArrowUp', 0], ['ArrowLeft', 0], ['ArrowUp', 0], ['Control+End', 255], ['ArrowDown', 255],
    ['ArrowRight', 255], ['Control+Home', 0], ['ArrowDown', 16], ['ArrowDown', 32],
    ['ArrowRight', 33], ['ArrowRight', 34], ['ArrowRight', 35], ['ArrowRight', 36],
    ['ArrowRight', 37], ['ArrowRight', 38], ['ArrowRight', 39]];
  for (const [keys, entry] of moves) {
    const [modifier, key] = keys.includes('+') ? keys.split('+') : [null, keys];
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    if (modifier) await page.keyboard.up(modifier);
    assert.equal(await focused(), `entry ${entry}`, `after ${keys}`);
    assert.ok((await readout()).startsWith(`Entry ${entry}  ${hexOf(entry)}  `), `after ${keys}`);
    assert.deepEqual(await page.$$eval(`${CELLS}[aria-selected="true"]`,
      (cells) => cells.map((cell) => cell.dataset.entry)), [String(entry)], `after ${keys}`);
  }
  assert.equal((await shown(page)).second, start, 'the arrows in the grid change no second');
  const said = () => page.$eval('#said', (p) => p.textContent);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('said').textContent.startsWith('Copied'));
  assert.equal(await said(), `Copied ${hexOf(39)}`);
  assert.equal(await page.evaluate(() => window.copied), hexOf(39));
  // A click chooses and copies nothing; the preview's button copies.
  await page.evaluate(() => { window.copied = null; });
  await page.click(`${CELLS}[data-entry="200"]`);
  assert.ok((await readout()).startsWith(`Entry 200  ${hexOf(200)}  `));
  assert.equal(await focused(), 'entry 200');
  assert.equal(await page.evaluate(() => window.copied), null, 'a click copied');
  await page.click('#copy-colour');
  await page.waitForFunction(() => window.copied !== null);
  assert.equal(await page.evaluate(() => window.copied), hexOf(200));
  assert.equal(await said(), `Copied ${hexOf(200)}`);
  await page.focus(`${CELLS}[data-entry="200"]`);
  // Pointing names an entry without moving the grid's one Tab stop.
  await page.hover(`${CELLS}[data-entry="7"]`);
  assert.equal(await readout(), `Entry 7  ${hexOf(7)}  the blacks at the start, entries 0\u201310`);
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'entry 201', 'the keys go on from the chosen entry');
  assert.equal(await page.$$eval(`${CELLS}[tabindex="0"]`, (cells) => cells.length), 1);
  // Tab leaves the grid in one stop, and comes back to the same entry.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'copy-colour');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'entry 201');
  await close(page);
});

// Hold, the arrow keys, the date field, the address and the history.
test('Hold, the arrow keys, the date field, the address and the history', async () => {
  const start = 1797000000;
  const page = await open(start);
  await page.evaluate(() => { Date.now = () => 1797000005 * 1000; });
  await page.waitForFunction(() => document.body.dataset.second === '1797000005');
  assertShows(await shown(page), start + 5);  // it follows the clock
  assert.equal(await page.$eval('#mode', (o) => o.value), 'Following the clock');
  await page.keyboard.press(' ');
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.equal(await page.$eval('#mode', (o) => o.value), 'Holding one second');
  await page.evaluate(() => { Date.now = () => 1797000009 * 1000; });
  await sleep(600);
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
  // The keys are the field's while it has the focus (it comes after the
  // first palette).
  await page.waitForSelector(DESCRIBED);
  await page.focus('#when');
  await page.$eval('#when', (field) => {
    field.value = '2038-01-19T03:14:08';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.keyboard.press('Enter');
  assertShows(await shown(page), 2 ** 31);
  assert.equal(new URL(page.url()).hash, `#t=${2 ** 31}`);
  // Last, as Space opens Chromium's picker.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press(' ');
  assert.equal((await shown(page)).second, 2 ** 31);
  await page.click('#hold');  // back to the clock
  await page.waitForFunction(() => document.body.dataset.second === '1797000009');
  assert.equal(new URL(page.url()).hash, '');
  // Back returns to the held second.
  await page.goBack();
  await page.waitForFunction((s) => document.body.dataset.second === String(s), {}, 2 ** 31);
  assertShows(await shown(page), 2 ** 31);
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
  await close(page);

  const linked = await open(null, '#t=4294967295');
  assertShows(await shown(linked), 2 ** 32 - 1);
  await close(linked);
});

// What you save is what you chose: while following, Save PCX, a tick,
// Save ACT give one second's files, and the page holds that second.
test('what you save is what you chose', async () => {
  const start = 1797000000;
  const page = await open(start);
  const { number, act } = nativePalette(start);
  const expected = nativeFiles(start);
  assert.deepEqual(await save(page, '#save-pcx', `pal256_${number}.pcx`),
    expected.get(`pal256_${number}.pcx`));
  await page.evaluate(() => { Date.now = () => 1797000003 * 1000; });
  await sleep(600);
  assert.deepEqual(await save(page, '#save-act', `act256_${number}.act`), Buffer.from(act));
  assertShows(await shown(page), start);
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.equal(new URL(page.url()).hash, `#t=${start}`);
  await close(page);
  // Opening the other formats holds too.
  const other = await open(start);
  await other.click('#more summary');
  await other.evaluate(() => { Date.now = () => 1797000003 * 1000; });
  await sleep(600);
  assertShows(await shown(other), start);
  await close(other);
});

// A browser that cannot start the second module (one without WebAssembly
// SIMD) still shows and saves the palette; what needs the module says so,
// beside its control, and no other reason is given.
test('without the second module the palette works and the rest says why', async () => {
  const start = 1797000000;
  const page = await open(start, '', { simd: false });
  const { number, act } = nativePalette(start);
  assert.deepEqual(await save(page, '#save-act', `act256_${number}.act`), Buffer.from(act));
  await page.click('#more summary');
  await page.click('#save-gpl');
  await page.waitForFunction(() => document.getElementById('told-saves').textContent !== '');
  assert.equal(await page.$eval('#told-saves', (p) => p.textContent),
    `Could not save pal256_${number}.gpl: this browser did not start the page's second module.`);
  const dir = mkdtempSync(join(scratch, 'no-simd-'));
  writeFileSync(join(dir, 'sprite.png'), encodePng(4, 4, Buffer.alloc(64, 200)));
  await (await page.$('#picture-file')).uploadFile(join(dir, 'sprite.png'));
  await page.waitForFunction(() => document.getElementById('picture-state').textContent !== '');
  assert.equal(await page.$eval('#picture-state', (p) => p.textContent),
    'Could not take sprite.png: this browser did not start the page\'s second module.');
  await close(page);
});

// A browser that compiles WebAssembly only in the background still shows
// the palette, and the rest of the page starts after it.
test('without compiling on its own thread the page shows the palette and listens', async () => {
  const start = 1797000000;
  const page = await open(start, '', { syncCompile: false });
  assertShows(await shown(page), start);
  await page.click('#hold');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((s) => document.body.dataset.second === String(s), {}, start + 1);
  assertShows(await shown(page), start + 1);
  await close(page);
});

// Only true words: a refused and an absent clipboard are said, and the
// text is left selected in a field; nothing is thrown or logged.
test('a refused and an absent clipboard are said, the text left selected', async () => {
  for (const clipboard of ['refuse', 'absent']) {
    const page = await open(FROZEN[0], '', { clipboard });
    const { act } = nativePalette(FROZEN[0]);
    const hex39 = hexAt(act, 39);
    await page.click(`${CELLS}[data-entry="39"]`);
    await page.click('#copy-colour');
    await page.waitForSelector('#by-hand:not([hidden])');
    const state = () => page.evaluate(() => {
      const field = document.getElementById('by-hand-text');
      return { said: document.getElementById('said').textContent, value: field.value,
        selected: field.value.slice(field.selectionStart, field.selectionEnd),
        focused: document.activeElement === field };
    });
    let now = await state();
    assert.match(now.said, /^Could not copy: /, `${clipboard}: ${now.said}`);
    assert.ok(!/copied/i.test(now.said.replace(/^Could not copy/, '')), `${clipboard}: ${now.said}`);
    assert.deepEqual([now.value, now.selected, now.focused], [hex39, hex39, true], clipboard);
    await page.click('#more summary');
    await page.click('#copy');
    await page.waitForFunction(() => document.getElementById('by-hand-text').value.length > 2000);
    now = await state();
    assert.match(now.said, /^Could not copy: /, `${clipboard}, all colours: ${now.said}`);
    assert.equal(now.value.split('\n').length, 257);
    assert.equal(now.selected, now.value);
    await close(page);
  }
});

// Pointing holds while the pointer rests on the grid, naming the entry
// under it; following resumes when it leaves.
test('pointing holds while the pointer rests on the grid', async () => {
  const start = 1797000000;
  const page = await open(start);
  await page.hover(`${CELLS}[data-entry="39"]`);
  const before = await shown(page);
  const readout = () => page.$eval('#readout', (p) => p.textContent);
  const named = await readout();
  assert.match(named, /^Entry 39 /);
  for (const tick of [1, 2]) {
    await page.evaluate((s) => { Date.now = () => s * 1000; }, start + tick);
    await sleep(600);
    assert.deepEqual(await shown(page), before, `tick ${tick}: the palette changed under the pointer`);
    assert.equal(await readout(), named, `tick ${tick}`);
    // The line says why the palette stays: not "Following the clock".
    assert.equal(await page.$eval('#mode', (o) => o.value), 'Held while you point', `tick ${tick}`);
  }
  await page.mouse.move(2, 2);  // off the grid
  await page.waitForFunction(() => document.body.dataset.second === '1797000002');
  assert.match(await page.$eval('#mode', (o) => o.value), /^Following/);
  await close(page);
});

const HINT = 'Point at a colour to name it; click, tap or move to one to choose it.';

// A look lasts from the swatch to the button: Save and Hold clicked after
// pointing act on the palette looked at, though the clock ticked on the
// way there; away from the grid and its controls, the line goes back to
// its hint at once and the clock is followed again.
test('a look lasts from the swatch to the button', async () => {
  const start = 1797000000;
  const { number } = nativePalette(start);
  const expected = nativeFiles(start);
  for (const button of ['#save-png', '#hold']) {
    const page = await open(start, '', { height: 1200 });
    await page.hover(`${CELLS}[data-entry="39"]`);
    await page.evaluate(() => { Date.now = () => 1797000003 * 1000; });
    await sleep(600);
    // The way to the button crosses the page between them.
    const box = await (await page.$(button)).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 8 });
    await sleep(400);
    if (button === '#save-png') {
      assert.deepEqual(await save(page, button, `pal256_${number}.png`), expected.get(`pal256_${number}.png`));
    } else {
      await page.click(button);
    }
    assertShows(await shown(page), start);
    assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true', button);
    await close(page);
  }
  const page = await open(start);
  await page.hover(`${CELLS}[data-entry="39"]`);
  await page.mouse.move(2, 2);
  assert.equal(await page.$eval('#readout', (p) => p.textContent), HINT, 'the line off the grid');
  await page.evaluate(() => { Date.now = () => 1797000003 * 1000; });
  await page.waitForFunction(() => document.body.dataset.second === '1797000003');
  assert.equal(await page.$eval('#readout', (p) => p.textContent), HINT);
  // A chosen entry is named in the palette shown, as the clock goes on.
  await page.click(`${CELLS}[data-entry="39"]`);
  await page.click('#hold');
  await page.mouse.move(2, 2);
  await page.evaluate(() => { Date.now = () => 1797000007 * 1000; });
  await page.waitForFunction(() => document.body.dataset.second === '1797000007');
  const line = await page.$eval('#readout', (p) => p.textContent);
  assert.ok(line.startsWith(`Entry 39  ${hexAt(nativePalette(start + 7).act, 39)}  `), line);
  await close(page);
});

// A tap chooses in the palette it came down on: with the clock running
// ten times as fast, so that a second turns during most taps (each 100 ms
// down), every tap's entry and palette are those on screen at its
// pointerdown.
test('a tap chooses in the palette it came down on', async () => {
  const start = 1797000000;
  const page = await open(start, '', { width: 375, height: 667, touch: true });
  await page.evaluate((s) => {
    const began = performance.now();
    Date.now = () => s * 1000 + 10 * (performance.now() - began);
    window.downs = [];
    window.addEventListener('pointerdown', () => window.downs.push(Number(document.body.dataset.second)), true);
  }, start);
  let turned = 0;
  for (let tap = 0; tap < 40; tap++) {
    const entry = (tap * 97 + 13) % 256;
    const cell = await page.$(`${CELLS}[data-entry="${entry}"]`);
    // Clear of the chosen colour's bar at the bottom of the screen.
    await cell.evaluate((c) => c.scrollIntoView({ block: 'center' }));
    const box = await cell.boundingBox();
    await sleep((tap * 37) % 180);
    await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
    await sleep(100);
    await page.touchscreen.touchEnd();
    await page.waitForFunction(() => document.getElementById('hold').getAttribute('aria-pressed') === 'true');
    const [down] = await page.evaluate(() => window.downs.splice(0));
    const view = await shown(page);
    const chosen = await page.$$eval(`${CELLS}[aria-selected="true"]`, (cells) => cells.map((c) => Number(c.dataset.entry)));
    assert.deepEqual(chosen, [entry], `tap ${tap}`);
    assertShows(view, down);
    turned += Number(await page.evaluate(() => Math.floor(Date.now() / 1000))) > down ? 1 : 0;
    await page.evaluate(() => document.getElementById('hold').click());  // follow again
  }
  assert.ok(turned >= 30, `the clock turned during only ${turned} taps`);
  await close(page);
});

// On a phone, a tap shows its result on the same screen: the chosen
// entry's line and its Copy are in the window, wherever the grid is.
test('on a phone the chosen colour is on the screen tapped', async () => {
  for (const [width, height] of [[320, 568], [375, 667]]) {
    const page = await open(FROZEN[0], '', { width, height, touch: true });
    for (const entry of [39, 250]) {
      await page.tap(`${CELLS}[data-entry="${entry}"]`);
      await page.waitForFunction((e) => document.getElementById('chosen-text').textContent.startsWith(`Entry ${e} `), {}, entry);
      // The bar does not hide the entry tapped.
      const [cellBottom, barTop] = await page.evaluate((e) => [
        document.querySelector(`#grid [data-entry="${e}"]`).getBoundingClientRect().bottom,
        document.getElementById('chosen').getBoundingClientRect().top], entry);
      assert.ok(cellBottom <= barTop, `${width} x ${height}, entry ${entry}: under the bar (${cellBottom} > ${barTop})`);
      for (const id of ['chosen-text', 'copy-colour']) {
        const box = await page.$eval(`#${id}`, (e) => {
          const r = e.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
        });
        assert.ok(box.top >= 0 && box.bottom <= height && box.left >= 0 && box.right <= width,
          `${width} x ${height}, entry ${entry}: #${id} at ${JSON.stringify(box)}`);
      }
    }
    await close(page);
  }
});

// Every result of an action is seen: Copy and Copy all tell so beside
// their button (the pixels there change), in plain words.
test('a copy is seen beside its button', async () => {
  const second = FROZEN[0];
  const { act } = nativePalette(second);
  const page = await open(second);
  await page.click(`${CELLS}[data-entry="39"]`);
  await page.click('#more summary');
  for (const [button, line, words] of [['#copy-colour', '#told-chosen', `Copied ${hexAt(act, 39)}`],
    ['#copy', '#told-more', 'Copied the 256 colours as #rrggbb lines']]) {
    const area = await page.$eval(button, (b) => {
      const r = b.parentElement.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height + 40 };
    });
    // The window's pixels in `area` (its coordinates are the window's).
    const pixels = async () => {
      const image = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
      const seen = [];
      for (let y = Math.max(0, Math.floor(area.y)); y < Math.min(image.height, area.y + area.height); y++) {
        for (let x = Math.max(0, Math.floor(area.x)); x < Math.min(image.width, area.x + area.width); x++) {
          seen.push(...image.rgb(x, y));
        }
      }
      return seen;
    };
    const before = await pixels();
    await page.click(button);
    await page.waitForFunction((l) => document.querySelector(l).textContent !== '', {}, line);
    assert.equal(await page.$eval(line, (p) => p.textContent), words);
    assert.equal(await page.$eval('#said', (p) => p.textContent), words);
    assert.ok(await page.$eval(line, (p) => p.checkVisibility() && p.getBoundingClientRect().height > 0), line);
    assert.notDeepEqual(await pixels(), before, `${button}: no pixel changed`);
  }
  await close(page);
});

// Keys as the page says them: after a click on a swatch, the arrows step
// the second and Space holds and follows; the chosen entry is in the
// address, and the address brings it back.
test('after a click the arrows step the second; the address keeps the entry', async () => {
  const start = 1797000000;
  const page = await open(start);
  await page.click(`${CELLS}[data-entry="39"]`);
  assert.equal(new URL(page.url()).hash, `#t=${start}&e=39`);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assertShows(await shown(page), start + 2);
  assert.equal(new URL(page.url()).hash, `#t=${start + 2}&e=39`);
  assert.equal(await page.$eval(`${CELLS}[aria-selected="true"]`, (c) => c.dataset.entry), '39');
  await page.keyboard.press(' ');
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'false');
  await page.keyboard.press(' ');
  assert.equal(await page.$eval('#hold', (b) => b.getAttribute('aria-pressed')), 'true');
  await close(page);
  const linked = await open(null, `#t=${start}&e=200`);
  assertShows(await shown(linked), start);
  assert.equal(await linked.$eval(`${CELLS}[aria-selected="true"]`, (c) => c.dataset.entry), '200');
  assert.ok((await linked.$eval('#chosen-text', (p) => p.textContent)).startsWith('Entry 200 '));
  await close(linked);
});

// The date field goes to the second typed once the typing pauses, not to
// each one it passes through, and says it once.
test('typing a date shows the second typed, not those on the way', async () => {
  const page = await open(2 ** 31);
  await page.waitForSelector(DESCRIBED);
  await page.evaluate(() => {
    window.seconds = [];
    window.said = [];
    new MutationObserver(() => window.seconds.push(document.body.dataset.second))
      .observe(document.body, { attributes: true, attributeFilter: ['data-second'] });
    new MutationObserver(() => window.said.push(document.getElementById('said').textContent))
      .observe(document.getElementById('said'), { childList: true, characterData: true, subtree: true });
  });
  await page.focus('#when');
  await page.keyboard.type('12112026024000P', { delay: 60 });
  await page.waitForFunction(() => document.body.dataset.second === '1797000000');
  await sleep(800);
  const { seconds, said } = await page.evaluate(() => ({ seconds: window.seconds, said: window.said }));
  assert.ok(new Set(seconds).size <= 2, `shown: ${seconds.join(', ')}`);
  assert.deepEqual(said, ['Holding 2026-12-11 14:40:00 UTC, run number ' + nativePalette(1797000000).number]);
  await close(page);
});

// A chosen entry: marked on its cell, selected, previewed; its ramp
// outlined as the core's table has it (the native build's ramps).
test('a chosen entry is marked, selected, previewed, its ramp outlined', async () => {
  for (const [entry, dark] of [[39, false], [100, false], [5, true], [250, true]]) {
    const second = FROZEN[0];
    const page = await open(second, '', { width: 800, height: 1200, dark });
    await page.waitForSelector(DESCRIBED);
    const other = entry === 100 ? 101 : 100;
    const box = async (i) => page.$eval(`${CELLS}[data-entry="${i}"]`, (cell) => {
      const r = cell.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    // The cell's edge, sampled in a screenshot before and after choosing.
    const edges = async () => {
      const image = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
      const edge = async (i) => {
        const b = await box(i);
        return image.rgb(Math.floor(b.left) + 1, Math.floor((b.top + b.bottom) / 2));
      };
      return [await edge(entry), await edge(other)];
    };
    const [unchosen, otherBefore] = await edges();
    await page.click(`${CELLS}[data-entry="${entry}"]`);
    await page.mouse.move(2, 2);
    const [chosenEdge, otherAfter] = await edges();
    assert.notDeepEqual(chosenEdge, unchosen, `entry ${entry}: no mark on its cell`);
    const selected = await page.$$eval(`${CELLS}[aria-selected="true"]`, (cells) => cells.map((c) => c.dataset.entry));
    assert.deepEqual(selected, [String(entry)]);
    const { act } = nativePalette(second);
    const preview = await page.$eval('#chosen-swatch', (e) => getComputedStyle(e).backgroundColor.match(/\d+/g).map(Number));
    assert.deepEqual(preview, Array.from(act.subarray(3 * entry, 3 * entry + 3)), `entry ${entry}: preview`);
    const [r, g, b] = preview;
    const text = await page.$eval('#chosen-text', (p) => p.textContent);
    assert.ok(text.startsWith(`Entry ${entry}  #`) && text.endsWith(`R ${r} G ${g} B ${b}`), text);
    const ramps = execFileSync(reference, ['--ramps', String(second)], { encoding: 'utf8' })
      .trim().split('\n').map((line) => line.split(' ').map(Number));
    const part = entry <= 10 ? [0, 11] : entry <= 22 ? [11, 23] : entry >= 245 ? [245, 256]
      : ((found) => [found[0], found[2]])(ramps.find(([first, , end]) => entry >= first && entry < end));
    const outlined = await page.$$eval(`${CELLS}.ramp`, (cells) => cells.map((c) => Number(c.dataset.entry)));
    assert.deepEqual(outlined, Array.from({ length: part[1] - part[0] }, (_, i) => part[0] + i), `entry ${entry}: ramp`);
    const readout = await page.$eval('#readout', (p) => p.textContent);
    if (entry >= 23 && entry < 245) {
      const n = ramps.findIndex(([first, , end]) => entry >= first && entry < end);
      const [first, base, end] = ramps[n];
      const baseWords = base < end ? `base ${base}` : 'its base under the blacks at the end';
      assert.ok(readout.endsWith(`Ramp ${n + 1}: entries ${first}\u2013${end - 1}, ${baseWords}`), readout);
    }
    if (!outlined.includes(other)) {
      assert.deepEqual(otherAfter, otherBefore, `entry ${other} changed though not chosen`);
    }
    await close(page);
  }
});

// The ramps view: one part a row, each row starting at the grid's left
// edge; the arrows move by its rows; the choice is kept across the views.
test('the ramps view lays the grid out a ramp a row', async () => {
  const second = FROZEN[0];
  const page = await open(second, `#t=${second}&e=39`);
  await page.click('#by-ramp');
  const rows = await page.$$eval('#grid [role="row"]', (found) => found.map((row) =>
    Array.from(row.children, (cell) => ({ entry: Number(cell.dataset.entry),
      left: Math.round(cell.getBoundingClientRect().left), top: Math.round(cell.getBoundingClientRect().top) }))));
  const parts = partsOf(second);
  assert.deepEqual(rows.map((row) => [row[0].entry, row.at(-1).entry + 1]), parts.map(([, first, end]) => [first, end]));
  const left = rows[0][0].left;
  rows.forEach((row, i) => {
    assert.equal(row[0].left, left, `row ${i} starts at the left`);
    assert.ok(row.every((cell) => cell.top === row[0].top), `row ${i} is one line`);
    assert.ok(i === 0 || row[0].top > rows[i - 1][0].top, `row ${i} is below the last`);
  });
  assert.equal(await page.$eval('#by-ramp', (b) => b.getAttribute('aria-pressed')), 'true');
  // Entry 39 is in ramp 3 (38 to 44), the fifth row; down: the same
  // column of the next ramp.
  await page.focus(`${CELLS}[data-entry="39"]`);  // as by Tab: the arrows choose
  await page.keyboard.press('ArrowDown');
  const [, next] = parts[5];
  assert.equal(await page.$eval(`${CELLS}[aria-selected="true"]`, (c) => Number(c.dataset.entry)), next + 1);
  await page.click('#by-ramp');
  assert.equal(await page.$$eval('#grid [role="row"]', (found) => found.length), 16);
  await close(page);
});

// The seconds `pal256_web_reference --find` or `--find-colours` finds:
// "second distance" each.
function nativeFound(option, what, from, seconds) {
  return execFileSync(reference, [option, what, '--from', String(from), '--seconds', String(seconds)],
    { encoding: 'utf8' }).trim().split('\n').map((line) => {
    const fields = line.split(' ');
    return `${fields[0]} ${fields.at(-1)}`;
  });
}

// The 12 the page found, "second distance" each.
const foundOn = (page) => page.$$eval('#found button', (buttons) => buttons.map((b) => `${b.dataset.second} ${b.dataset.distance}`));

// Starts the search `button` names on `page` and waits for its end.
async function searchBy(page, button) {
  await page.click(button);
  await page.waitForFunction(() => document.getElementById('said').textContent.startsWith('Search done'));
}

// Searches the hour from `start` on `page` for a picture `width` x
// `height` whose pixel i is `pixel(i)` (RGBA): the 12 the page finds, and
// the reference's for the same pixels.
async function searchPicture(page, start, width, height, pixel) {
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba.set(pixel(i), 4 * i);
  }
  const dir = mkdtempSync(join(scratch, 'find-'));
  writeFileSync(join(dir, 'scene.png'), encodePng(width, height, rgba));
  writeFileSync(join(dir, 'scene.pam'), encodePam(width, height, rgba));
  await page.select('#find-range', '3600');
  await (await page.$('#picture-file')).uploadFile(join(dir, 'scene.png'));
  await page.waitForFunction(() => !document.getElementById('find-picture').disabled);
  await searchBy(page, '#find-picture');
  return { found: await foundOn(page), reference: nativeFound('--find', join(dir, 'scene.pam'), start, 3600) };
}

// A week's search on `page`, stopped at once: it says so and goes no
// further.
async function stopAWeek(page) {
  await page.select('#find-range', '604800');
  await page.click('#find-these');
  await page.waitForFunction(() => /^Searching/.test(document.getElementById('find-words').textContent));
  await page.click('#find-stop');
  const stopped = await page.$eval('#find-progress', (p) => p.value);
  assert.match(await page.$eval('#find-words', (p) => p.textContent), /^Stopped after [\d,]+ seconds/);
  await sleep(500);
  assert.equal(await page.$eval('#find-progress', (p) => p.value), stopped, 'the search went on');
  assert.ok(stopped < 604800);
}

// Finding a palette: the sheet shows the 24 seconds it says, and a search
// of an hour for colours and for a picture finds the reference's 12;
// choosing one shows it, held, the picture redrawn in it; Stop stops.
test('the sheet of 24, and a search that finds the reference\'s 12', async () => {
  const start = 1797000000;
  // A laptop's window: the results' columns at their narrowest.
  const page = await open(start, `#t=${start}`, { width: 1280, height: 1200 });
  await page.waitForSelector(DESCRIBED);
  await page.click('#many summary');
  await page.waitForSelector('#sheet [role="gridcell"]');
  const sheet = () => page.$$eval('#sheet [role="gridcell"]', (cells) => cells.map((cell) => {
    const canvas = cell.querySelector('canvas');
    return { second: Number(cell.dataset.second),
      colours: Array.from(canvas.getContext('2d').getImageData(0, 0, 16, 16).data).filter((_, i) => i % 4 !== 3) };
  }));
  let cells = await sheet();
  assert.deepEqual(cells.map((c) => c.second), Array.from({ length: 24 }, (_, i) => start + i));
  for (const i of [0, 23]) {
    assert.deepEqual(cells[i].colours, Array.from(nativePalette(start + i).act), `sheet cell ${i}`);
  }
  await page.click('#sheet-later');
  cells = await sheet();
  assert.deepEqual(cells.map((c) => c.second), Array.from({ length: 24 }, (_, i) => start + 24 + i));
  await page.click(`#sheet [data-second="${start + 30}"]`);
  assertShows(await shown(page), start + 30);
  assert.equal(new URL(page.url()).hash, `#t=${start + 30}`);
  // Back to the start, and a search of the next hour for three colours.
  await page.evaluate((s) => { location.hash = `#t=${s}`; }, start);
  await page.waitForFunction((s) => document.body.dataset.second === String(s), {}, start);
  await page.select('#find-range', '3600');
  await page.type('#find-colours', '#ff0000, #00ff00 #0000ff');
  await searchBy(page, '#find-these');
  assert.deepEqual(await foundOn(page), nativeFound('--find-colours', '#ff0000,#00ff00,#0000ff', start, 3600));
  assert.match(await page.$eval('#find-words', (p) => p.textContent), /^The 12 palettes nearest #ff0000, #00ff00, #0000ff among 3,600 seconds from 2026-12-11 14:40:00 UTC/);
  assert.ok(await page.evaluate(() => window.workersHeard) >= 2, 'searched without workers');
  // For a picture: its bins, as the reference's.
  const { found, reference: byPicture } = await searchPicture(page, start, 40, 24,
    (i) => [(i * 7) % 256, (i * 13) % 256, (i * 29) % 256, i % 9 === 0 ? 100 : 255]);
  assert.deepEqual(found, byPicture);
  // Each with a small copy of the picture in its palette.
  const copies = await page.$$eval('#found button', (buttons) => buttons.map((b) => {
    const canvas = b.querySelector('canvas.copy');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3]) {
        colours.add(`${data[i]} ${data[i + 1]} ${data[i + 2]}`);
      }
    }
    const [inside, outer] = [canvas.getBoundingClientRect(), b.getBoundingClientRect()];
    return { second: Number(b.dataset.second), colours: [...colours],
      inButton: inside.left >= outer.left && inside.right <= outer.right };
  }));
  for (const { second, colours, inButton } of copies) {
    assert.ok(inButton, `the copy in ${second}'s palette spills out of its button`);
    const { act } = nativePalette(second);
    const entries = new Set(Array.from({ length: 255 }, (_, i) => `${act[3 * i + 3]} ${act[3 * i + 4]} ${act[3 * i + 5]}`));
    assert.ok(colours.length > 1 && colours.every((c) => entries.has(c)), `the copy in ${second}'s palette`);
  }
  // Choosing one shows it, held, and the picture in it.
  const [best] = byPicture[0].split(' ').map(Number);
  await page.click(`#found [data-second="${best}"]`);
  assertShows(await shown(page), best);
  assert.equal(new URL(page.url()).hash, `#t=${best}`);
  await page.waitForFunction((n) => document.getElementById('mapped-caption').textContent.includes(`run number ${n},`),
    {}, nativePalette(best).number);
  assert.deepEqual(await foundOn(page), byPicture, 'the results stay while stepping');
  await stopAWeek(page);
  await close(page);
});

// Without workers, or with workers that fail, the page searches on its
// own thread, a piece at a time: the same 12 as the reference, for colours
// and for a picture, and a Stop that stops it.
test('without workers a search finds the reference\'s 12 too, and stops', async () => {
  const start = 2 ** 31 - 1800;  // across 2038-01-19 03:14:08 UTC
  const colours = nativeFound('--find-colours', '#d04030,#f0c060', start, 3600);
  for (const workers of ['failing', false]) {
    const page = await open(start, `#t=${start}`, { workers });
    await page.select('#find-range', '3600');
    await page.type('#find-colours', '#d04030 #f0c060');
    await searchBy(page, '#find-these');
    assert.deepEqual(await foundOn(page), colours, `workers: ${workers}`);
    if (workers) {
      assert.ok(await page.evaluate(() => window.workersHeard) >= 1, 'no worker failed');
    }
    const { found, reference } = await searchPicture(page, start, 30, 20,
      (i) => [(i * 11) % 256, (i * 5) % 256, (i * 17) % 256, i % 7 === 0 ? 127 : 255]);
    assert.deepEqual(found, reference, `workers: ${workers}`);
    await stopAWeek(page);
    await close(page);
  }
});

// The palette made of kept ramps, natively: the ACT bytes and the names
// `pal256_web_reference --keep LIST --second S --files` saves.
function keptFiles(list, second) {
  const dir = mkdtempSync(join(scratch, 'kept-'));
  execFileSync(reference, ['--keep', list, '--second', String(second), '--files'], { cwd: dir });
  const names = readdirSync(dir);
  const act = names.find((name) => name.endsWith('.act'));
  return { names: names.sort(), act: readFileSync(join(dir, act)), actName: act };
}

// Keeping ramps: two ramps of two seconds stay, at entry 23 on and marked,
// while stepping and following change the rest; the address brings the
// same palette back, the reference's bytes; two kept lists give files of
// different names; letting all go gives the second's own palette back.
test('kept ramps stay while the rest changes, and the address brings them back', async () => {
  const start = 1797000000;
  const page = await open(start, `#t=${start}`);
  const own = nativePalette(start);
  // Entry 39 is in ramp 3 of this second (38 to 44).
  await page.click(`${CELLS}[data-entry="39"]`);
  await page.click('#keep');
  await page.waitForFunction(() => location.hash.includes('keep='));
  assert.equal(new URL(page.url()).hash, `#t=${start}&e=24&keep=${start}.3`);
  let view = await shown(page);
  const first = keptFiles(`${start}.3`, start);
  assert.deepEqual(view.colours.flat(), Array.from(first.act), 'the made palette');
  assert.deepEqual(view.colours.slice(23, 30).flat(), Array.from(own.act.subarray(38 * 3, 45 * 3)));
  assert.equal(view.names[1], first.actName);
  const marked = await page.$$eval(`${CELLS}.kept`, (cells) => cells.map((c) => Number(c.dataset.entry)));
  assert.deepEqual(marked, [23, 24, 25, 26, 27, 28, 29]);
  // The mark is seen: a kept cell's corner is the text colour, another's
  // its own colour.
  const corner = async (entry) => {
    const box = await page.$eval(`${CELLS}[data-entry="${entry}"]`, (c) => {
      c.scrollIntoView({ block: 'center' });
      const r = c.getBoundingClientRect();
      return [Math.ceil(r.left) + 4, Math.ceil(r.top) + 4];  // inside the ramp's outline
    });
    return decodePng(Buffer.from(await page.screenshot({ type: 'png' }))).rgb(...box);
  };
  assert.deepEqual(await corner(26), [0x1b, 0x1b, 0x1b], 'no mark on a kept cell');
  assert.deepEqual(await corner(100), Array.from(first.act.subarray(300, 303)), 'a mark on a cell not kept');
  assert.equal(await page.$eval('#keep', (b) => b.textContent), 'Let go of this ramp');
  // A step: the kept ramp stays, the rest is the next second's.
  await page.click('#later');
  view = await shown(page);
  assert.deepEqual(view.colours.slice(23, 30).flat(), Array.from(own.act.subarray(38 * 3, 45 * 3)));
  // Keep a ramp of that second too: the one at entry 60 of the made palette.
  await page.click(`${CELLS}[data-entry="60"]`);
  await page.click('#keep');
  await page.waitForFunction(() => /keep=\d+\.3,/.test(location.hash));
  const list = new URL(page.url()).hash.match(/keep=([\d.,]+)/)[1];
  assert.match(list, new RegExp(`^${start}\\.3,${start + 1}\\.\\d+$`));
  const second = keptFiles(list, start + 1);
  assert.deepEqual((await shown(page)).colours.flat(), Array.from(second.act), 'two kept');
  assert.deepEqual(await save(page, '#save-act', second.actName), second.act);
  assert.notEqual(second.actName, first.actName);
  assert.equal(await page.$$eval('#kept-list li', (items) => items.length), 2);
  // Following the clock: the kept entries stay.
  const keptEnd = 1 + Math.max(...await page.$$eval(`${CELLS}.kept`, (cells) => cells.map((c) => Number(c.dataset.entry))));
  const keptColours = (await shown(page)).colours.slice(23, keptEnd);
  await page.evaluate(() => { Date.now = () => 1797000009 * 1000; });
  await page.click('#hold');
  await page.mouse.move(2, 2);
  await page.waitForFunction(() => document.body.dataset.second === '1797000009');
  view = await shown(page);
  assert.deepEqual(view.colours.slice(23, keptEnd), keptColours, 'following changed a kept ramp');
  assert.deepEqual(view.colours.flat(), Array.from(keptFiles(list, start + 9).act));
  // Let all go: the second's own palette and names.
  await page.click('#let-all-go');
  assertShows(await shown(page), start + 9);
  assert.equal(await page.$$eval(`${CELLS}.kept`, (cells) => cells.length), 0);
  await close(page);
  // The address, opened anywhere, shows the same palette.
  const again = await open(null, `#t=${start + 1}&keep=${list}`);
  await again.waitForFunction((name) => document.getElementById('act-name').textContent === name, {}, second.actName);
  assert.deepEqual((await shown(again)).colours.flat(), Array.from(second.act));
  assert.deepEqual(await save(again, '#save-act', second.actName), second.act);
  await close(again);
  // Keeping every ramp of a second, one by one: the last is refused, as it
  // would leave the second none of its own, and said beside the button.
  const full = await open(start, `#t=${start}`);
  const count = nativeRamps(start).length;
  for (let kept = 0; kept < count; kept++) {
    const free = await full.$$eval(`${CELLS}:not(.kept)`, (cells) => cells.map((c) => Number(c.dataset.entry))
      .find((e) => e >= 23 && e < 245));
    await full.evaluate((cell) => {  // clicks, without the pointer's way there
      document.querySelector(cell).click();
      document.getElementById('keep').click();
    }, `${CELLS}[data-entry="${free}"]`);
    await full.waitForFunction((n) => document.querySelectorAll('#kept-list li').length === n ||
      document.getElementById('told-chosen').textContent !== '', {}, kept + 1);
  }
  assert.equal(await full.$eval('#told-chosen', (p) => p.textContent),
    'Could not keep it: the kept ramps would leave no entry for the second shown.');
  assert.equal(await full.$$eval('#kept-list li', (items) => items.length), count - 1);
  await close(full);
});

// Quiet: five seconds of following change no live region; choosing, a
// copy and holding are said.
test('following changes no live region; choosing, copying and holding are said', async () => {
  const start = 1797000000;
  const page = await open(start);
  await page.waitForSelector(DESCRIBED);
  await page.evaluate(() => {
    window.announced = [];
    const live = Array.from(document.querySelectorAll('[aria-live], [role="status"], [role="alert"], output'))
      .filter((element) => element.getAttribute('aria-live') !== 'off');
    const observer = new MutationObserver(() => window.announced.push(
      live.map((element) => element.textContent).join(' | ')));
    live.forEach((element) => observer.observe(element,
      { childList: true, characterData: true, subtree: true }));
  });
  for (let tick = 1; tick <= 5; tick++) {
    await page.evaluate((s) => { Date.now = () => s * 1000; }, start + tick);
    await page.waitForFunction((s) => document.body.dataset.second === String(s), {}, start + tick);
  }
  assert.deepEqual(await page.evaluate(() => window.announced), [], 'the clock was announced');
  await page.click(`${CELLS}[data-entry="39"]`);
  assert.match(await page.$eval('#said', (p) => p.textContent), /^Entry 39 /);
  await close(page);
});

// A picture in the palette: for each way of mapping, the page saves the
// reference's bytes, from the file with a gamma and a colour profile as
// from the same pixels without them; the picture follows the palette;
// the method is kept in the address; a file that is not a picture and
// one over the limit are refused, and leave the picture and palette as
// they were; at 320 px nothing scrolls sideways.
test('a picture in the palette', async (t) => {
  const second = FROZEN[0];
  const dir = mkdtempSync(join(scratch, 'picture-'));
  const [width, height] = [48, 32];
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      // Alpha 0 or 255 only: a canvas keeps those pixels exactly.
      rgba.set([x * 5, y * 8, (x * y * 3) % 256, x < 4 && y < 3 ? 0 : 255], 4 * (y * width + x));
    }
  }
  const gamma = Buffer.alloc(4);
  gamma.writeUInt32BE(100000);  // 1.0: a browser applying it brightens mid tones
  writeFileSync(join(dir, 'sprite.png'), encodePng(width, height, rgba));
  writeFileSync(join(dir, 'profiled.png'), encodePng(width, height, rgba,
    [['gAMA', gamma], ['iCCP', Buffer.concat([Buffer.from('linear\0\0', 'latin1'), deflateSync(linearProfile())])]]));
  writeFileSync(join(dir, 'sprite.pam'), encodePam(width, height, rgba));
  // A name no file system takes whole: the page and the reference make
  // the same safe name of it.
  const odd = ' .odd "name"|x:y*';
  writeFileSync(join(dir, `${odd}.png`), encodePng(width, height, rgba));
  writeFileSync(join(dir, 'notes.png'), 'not a picture\n');
  const big = 4097;
  writeFileSync(join(dir, 'big.png'), encodePng(big, 4096, Buffer.alloc(big * 4096 * 4)));
  const referenceFiles = (at, method, pam = 'sprite.pam') => {
    const out = mkdtempSync(join(dir, 'reference-'));
    execFileSync(reference, ['--picture', join(dir, pam), '--second', String(at), '--map', method], { cwd: out });
    return new Map(readdirSync(out).map((name) => [name, readFileSync(join(out, name))]));
  };
  const choose = async (page, file) => {
    await (await page.$('#picture-file')).uploadFile(join(dir, file));
    await page.waitForFunction((name) => document.getElementById('original-caption')
      .textContent.startsWith(name), {}, file);
  };
  const page = await open(second, '', { width: 320, height: 700 });
  await page.waitForSelector(DESCRIBED);
  const { number } = nativePalette(second);
  const layout = () => page.evaluate(() => ({
    wide: document.documentElement.scrollWidth <= innerWidth,
    caption: document.getElementById('mapped-caption').textContent,
    label: document.getElementById('mapped').getAttribute('aria-label'),
    second: document.body.dataset.second,
  }));
  const next = nativePalette(second + 1).number;
  await t.test("by each method, the reference's bytes, from the file with a profile as without", async () => {
    for (const [file, method] of [['sprite.png', 'nearest'], ['profiled.png', 'nearest'],
      ['profiled.png', 'floyd-steinberg'], ['sprite.png', 'ordered']]) {
      await page.select('#map', method);
      await choose(page, file);
      const expected = referenceFiles(second, method);
      const stem = `pal256_${number}_${file.replace('.png', '')}`;
      assert.ok(expected.get(`pal256_${number}_sprite.png`).includes('tRNS'), 'the clear corner');
      assert.deepEqual(await save(page, '#save-picture-png', `${stem}.png`),
        expected.get(`pal256_${number}_sprite.png`), `${file}, ${method}: PNG`);
      assert.deepEqual(await save(page, '#save-picture-pcx', `${stem}.pcx`),
        expected.get(`pal256_${number}_sprite.pcx`), `${file}, ${method}: PCX`);
      assert.ok(await page.evaluate(() => location.hash.endsWith(
        document.getElementById('map').value === 'nearest' ? `t=${document.body.dataset.second}`
          : `map=${document.getElementById('map').value}`)), `${method} in the address`);
    }
  });
  await t.test('shown whole at 320 px, and a step redraws it in the next palette', async () => {
    const before = await layout();
    assert.ok(before.wide, 'a picture shown scrolls sideways at 320 px');
    assert.match(before.label, /^sprite in the palette of 2026-12-11 .* by ordered dithering$/);
    // A step to the next second redraws it in that palette.
    await page.click('#later');
    await page.waitForFunction((s) => document.getElementById('mapped-caption').textContent
      .includes(`run number ${s}`), {}, nativePalette(second + 1).number);
    assert.deepEqual(await save(page, '#save-picture-png', `pal256_${next}_sprite.png`),
      referenceFiles(second + 1, 'ordered').get(`pal256_${next}_sprite.png`), 'after a step');
  });
  await t.test('an odd name is made safe as the reference makes it', async () => {
    await choose(page, `${odd}.png`);
    writeFileSync(join(dir, `${odd}.pam`), encodePam(width, height, rgba));
    const expected = referenceFiles(second + 1, 'ordered', `${odd}.pam`);
    assert.deepEqual([...expected.keys()].sort(), [`pal256_${next}_odd _name__x_y_.pcx`, `pal256_${next}_odd _name__x_y_.png`]);
    assert.deepEqual(await save(page, '#save-picture-png', `pal256_${next}_odd _name__x_y_.png`),
      expected.get(`pal256_${next}_odd _name__x_y_.png`), 'an odd name');
  });
  // A picture without alpha, the same bytes; where there is no
  // ImageDecoder, createImageBitmap's pixels, the same bytes too (in
  // pages of their own: Chromium drops the eleventh download of a tab,
  // seen with each one a click); a JPEG whose EXIF says it is turned is
  // taken turned, as createImageBitmap turns it (Chromium's ImageDecoder
  // says so and leaves its frame unturned).
  await t.test('the same bytes without alpha and without ImageDecoder; turned as EXIF says', async () => {
    const opaque = Buffer.from(rgba);
    for (let i = 3; i < opaque.length; i += 4) {
      opaque[i] = 255;
    }
    writeFileSync(join(dir, 'opaque.png'), encodePng(width, height, opaque, [], true));
    writeFileSync(join(dir, 'opaque.pam'), encodePam(width, height, opaque));
    // Taken in several bands of rows.
    const [wide, tall] = [1024, 300];
    const banded = Buffer.alloc(wide * tall * 4);
    for (let i = 0; i < wide * tall; i++) {
      const [x, y] = [i % wide, Math.floor(i / wide)];
      banded.set([x % 256, y % 256, (x ^ y) % 256, (x + y) % 97 ? 255 : 0], 4 * i);
    }
    writeFileSync(join(dir, 'bands.png'), encodePng(wide, tall, banded));
    writeFileSync(join(dir, 'bands.pam'), encodePam(wide, tall, banded));
    // Every alpha: through the canvas whether there is ImageDecoder or
    // not (Firefox's frame holds those between 0 and 255 premultiplied).
    const soft = Buffer.from(rgba);
    for (let i = 3; i < soft.length; i += 4) {
      soft[i] = (i >> 2) % 256;
    }
    writeFileSync(join(dir, 'soft.png'), encodePng(width, height, soft));
    for (const [file, pam, decoder] of [['opaque.png', 'opaque.pam', true],
      ['bands.png', 'bands.pam', true], ['bands.png', 'bands.pam', false],
      ['profiled.png', 'sprite.pam', false]]) {
      const other = await open(second, '', { width: 320, height: 700, decoder });
      await other.select('#map', 'floyd-steinberg');
      await choose(other, file);
      assert.deepEqual(await save(other, '#save-picture-png', `pal256_${number}_${file}`),
        referenceFiles(second, 'floyd-steinberg', pam).get(`pal256_${number}_${pam.replace('.pam', '.png')}`),
        `${file}, ${decoder ? 'ImageDecoder' : 'no ImageDecoder'}`);
      await close(other);
    }
    const softly = [];
    for (const decoder of [true, false]) {
      const other = await open(second, '', { width: 320, height: 700, decoder });
      await choose(other, 'soft.png');
      softly.push(await save(other, '#save-picture-png', `pal256_${number}_soft.png`));
      await close(other);
    }
    assert.deepEqual(softly[0], softly[1], 'every alpha, with ImageDecoder and without');
    // 16 x 8, then an EXIF orientation of 6 (turned a quarter clockwise).
    const jpeg = Buffer.from('/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4R' +
      'DgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU' +
      'FBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAIABADAREAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAA' +
      'AAf/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFgEBAQEAAAAAAAAAAAAAAAAAAAcI/8QAFBEBAAAAAAAAAAAAAAAA' +
      'AAAAAP/aAAwDAQACEQMRAD8AnTRCLgP/2Q==', 'base64');
    for (const [order, entry] of [['II', '120103000100000006000000'], ['MM', '011200030000000100060000']]) {
      const tiff = Buffer.concat([Buffer.from(order, 'latin1'),
        Buffer.from(order === 'II' ? '2a0008000000' : '002a00000008', 'hex'),
        Buffer.from(order === 'II' ? '0100' : '0001', 'hex'), Buffer.from(entry, 'hex'), Buffer.alloc(4)]);
      const app1 = Buffer.concat([Buffer.from('ffe1', 'hex'), Buffer.alloc(2), Buffer.from('Exif\0\0', 'latin1'), tiff]);
      app1.writeUInt16BE(app1.length - 2, 2);
      writeFileSync(join(dir, `turned-${order}.jpg`), Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]));
      await choose(page, `turned-${order}.jpg`);
      assert.match(await page.$eval('#original-caption', (c) => c.textContent), /, 8 \u00d7 16$/, `${order}: turned`);
    }
  });
  // The column narrowed while a large picture is drawn in the palette:
  // the copy is drawn again at the new scale, every row of it.
  await t.test('narrowing the column while it is drawn draws every row at the new scale', async () => {
    const [wide, tall] = [4096, 512];
    const pixels = Buffer.alloc(wide * tall * 4, 255);
    for (let i = 0; i < wide * tall; i++) {
      pixels.set([i % 251, (i >> 12) % 256, (i * 7) % 256], 4 * i);
    }
    writeFileSync(join(dir, 'wide.png'), encodePng(wide, tall, pixels));
    await page.select('#map', 'floyd-steinberg');
    // The column narrowed once the first band is drawn in the palette.
    await page.evaluate(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      window.narrowed = false;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        put.apply(this, args);
        if (this.canvas.id === 'mapped' && this.canvas.width > 200 && !window.narrowed) {
          window.narrowed = true;
          document.getElementById('original').parentElement.style.width = '150px';
          queueMicrotask(() => window.dispatchEvent(new Event('resize')));
        }
      };
    });
    await (await page.$('#picture-file')).uploadFile(join(dir, 'wide.png'));
    await page.waitForFunction(() => document.getElementById('mapped').getAttribute('aria-label')
      ?.startsWith('wide in') && document.getElementById('picture-progress').textContent === '');
    assert.ok(await page.evaluate(() => window.narrowed), 'the column was not narrowed while it was drawn');
    const drawn = await page.evaluate(() => {
      const mapped = document.getElementById('mapped');
      const { data } = mapped.getContext('2d').getImageData(0, 0, mapped.width, mapped.height);
      let blank = 0;
      for (let y = 0; y < mapped.height; y++) {
        blank += data.subarray(4 * mapped.width * y, 4 * mapped.width * (y + 1))
          .every((v, i) => i % 4 !== 3 || v === 0) ? 1 : 0;
      }
      const room = document.getElementById('original').parentElement.clientWidth;
      document.getElementById('original').parentElement.style.width = '';
      return { width: mapped.width, height: mapped.height, blank, room };
    });
    const shrink = Math.ceil(wide / drawn.room);
    assert.deepEqual([drawn.width, drawn.height], [Math.ceil(wide / shrink), Math.ceil(tall / shrink)],
      `the scale after the column narrowed to ${drawn.room} px`);
    assert.equal(drawn.blank, 0, 'rows of the picture in the palette left blank');
  });
  // Shown as the file looks: a picture wider than its column averaged, not
  // skipped; clear pixels on a checkerboard; the method's list as the
  // other controls; an animated picture said to give its first frame.
  await t.test('shown averaged, clear on a checkerboard, an animation said', async () => {
    const [wide, tall] = [1024, 64];
    const stripes = Buffer.alloc(wide * tall * 4, 255);
    for (let i = 0; i < wide * tall; i++) {
      stripes.fill(i % 2 ? 255 : 0, 4 * i, 4 * i + 3);
    }
    writeFileSync(join(dir, 'stripes.png'), encodePng(wide, tall, stripes));
    await choose(page, 'stripes.png');
    const greys = await page.evaluate(() => {
      const canvas = document.getElementById('original');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      return [Math.min(...data.filter((_, i) => i % 4 === 0)), Math.max(...data.filter((_, i) => i % 4 === 0))];
    });
    assert.ok(greys[0] >= 96 && greys[1] <= 160, `black and white columns shown as ${greys}`);
    await choose(page, 'sprite.png');
    await page.evaluate(() => document.getElementById('original').scrollIntoView());
    const corner = await page.$eval('#original', (c) => {
      const r = c.getBoundingClientRect();
      return [r.left, r.top];
    });
    const image = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const [a, b] = [image.rgb(Math.round(corner[0]) + 3, Math.round(corner[1]) + 3),
      image.rgb(Math.round(corner[0]) + 11, Math.round(corner[1]) + 3)];
    assert.notDeepEqual(a, b, 'no checkerboard behind the clear corner');
    const select = await page.$eval('#map', (e) => [e.getBoundingClientRect().height,
      getComputedStyle(e).fontSize, getComputedStyle(document.body).fontSize]);
    assert.ok(select[0] >= 24 && select[1] === select[2], `the method's list: ${select}`);
    const gif = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
    const frame = gif.subarray(19, gif.length - 1);
    writeFileSync(join(dir, 'moving.gif'), Buffer.concat([gif.subarray(0, 19), frame, frame, Buffer.from([0x3b])]));
    await choose(page, 'moving.gif');
    assert.match(await page.$eval('#original-caption', (c) => c.textContent),
      /^moving\.gif, 1 \u00d7 1, animated: its first frame is used/);
  });
  // A picture PCX cannot hold: the refusal is seen beside the saves.
  await t.test('a picture too wide for PCX is refused beside its button', async (st) => {
    writeFileSync(join(dir, 'long.png'), encodePng(65536, 1, Buffer.alloc(65536 * 4, 255)));
    await (await page.$('#picture-file')).uploadFile(join(dir, 'long.png'));
    await page.waitForFunction(() => document.getElementById('original-caption').textContent.startsWith('long.png') ||
      document.getElementById('picture-state').textContent !== '');
    if (await page.$eval('#picture-state', (p) => p.textContent) !== '') {
      // Firefox reads no picture over 32,767 pixels a side, and says so.
      assert.equal(await page.$eval('#picture-state', (p) => p.textContent),
        'Could not open long.png: this browser cannot read it as a picture.');
      st.skip('this browser reads no picture 65,536 pixels wide');
      return;
    }
    await page.click('#save-picture-pcx');
    await page.waitForFunction(() => document.getElementById('told-picture').textContent !== '');
    assert.equal(await page.$eval('#told-picture', (p) => p.textContent),
      'Could not save the PCX: the picture is wider or taller than 65,535 pixels, the most PCX holds.');
    assert.ok(await page.$eval('#told-picture', (p) => p.checkVisibility() && p.getBoundingClientRect().height > 0));
  });
  // A picture dropped on a wide window is brought into view; then, while
  // the clock goes on, the pictures stay where they are and a refusal stays.
  await t.test('dropped at 1280 x 800 it is in view, and nothing moves as the clock goes on', async () => {
    const wide = await open(second, '', { width: 1280, height: 800 });
    await wide.waitForSelector(DESCRIBED);
    const drop = (name, type) => wide.evaluate((bytes, name, type) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [...readFileSync(join(dir, name))], name, type);
    await drop('sprite.png', 'image/png');
    await wide.waitForFunction(() => document.getElementById('mapped-caption').textContent !== '');
    const place = () => wide.evaluate(() => ['original', 'mapped'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [r.top, r.bottom];
    }));
    const [[top, bottom], [mappedTop, mappedBottom]] = await place();
    assert.ok(top >= 0 && bottom <= 801 && mappedTop >= 0 && mappedBottom <= 801,
      `the pictures are at ${top}-${bottom} and ${mappedTop}-${mappedBottom}`);
    // Their captions too, which say what they are.
    const captions = await wide.$eval('#mapped-caption', (c) => c.getBoundingClientRect().bottom);
    assert.ok(captions <= 801, `the captions end at ${captions}`);
    const follow = async (from) => {
      const still = await place();
      for (let tick = from; tick < from + 5; tick++) {
        await wide.evaluate((s) => { Date.now = () => s * 1000; }, second + tick);
        await wide.waitForFunction((n) => document.getElementById('mapped-caption').textContent
          .includes(`run number ${n},`), {}, nativePalette(second + tick).number);
        assert.deepEqual(await place(), still, `tick ${tick}: the pictures moved`);
      }
    };
    await follow(1);
    await drop('notes.png', 'image/png');
    await wide.waitForFunction(() => document.getElementById('picture-state').textContent !== '');
    const refusal = await wide.$eval('#picture-state', (p) => p.textContent);
    await follow(6);
    assert.equal(await wide.$eval('#picture-state', (p) => p.textContent), refusal, 'the refusal went');
    await close(wide);
  });
  // Refused: said, beside the picture and to a screen reader, and nothing
  // else changes. One that claims too many pixels is refused by its
  // header, before the browser is asked to decode a pixel: a valid PNG of
  // 20000 x 20000 (and of 60000 x 60000) is a few hundred KB, and
  // decoding one took 1.5 GB.
  await t.test('refusals are said, seen, and change nothing; too many pixels are refused before a decode', async () => {
    writeFileSync(join(dir, 'huge.png'), await blankPng(20000, 20000));
    writeFileSync(join(dir, 'vast.png'), await blankPng(60000, 60000));
    // The 16 x 8 JPEG above, its frame header saying 5000 x 4000; a GIF of
    // one pixel on a screen of 5000 x 4000, and one whose first frame lies
    // at 4000, 4000 on a screen of 1 x 1; a WebP and a BMP whose headers say
    // 5000 x 4000.
    const jpeg = Buffer.from(readFileSync(join(dir, 'turned-II.jpg')));
    const frame = jpeg.indexOf(Buffer.from('ffc00011', 'hex'));
    jpeg.writeUInt16BE(4000, frame + 5);
    jpeg.writeUInt16BE(5000, frame + 7);
    writeFileSync(join(dir, 'huge.jpg'), jpeg);
    const gif = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
    const onScreen = Buffer.from(gif);
    onScreen.writeUInt16LE(5000, 6);
    onScreen.writeUInt16LE(4000, 8);
    writeFileSync(join(dir, 'huge.gif'), onScreen);
    const placed = Buffer.from(gif);
    const descriptor = placed.indexOf(0x2c, 13 + 6 + 8);
    placed.writeUInt16LE(4999, descriptor + 1);
    placed.writeUInt16LE(3999, descriptor + 3);
    writeFileSync(join(dir, 'placed.gif'), placed);
    const webp = Buffer.alloc(30);
    webp.write('RIFF', 0, 'latin1');
    webp.writeUInt32LE(22, 4);
    webp.write('WEBPVP8X', 8, 'latin1');
    webp.writeUInt32LE(10, 16);
    webp.writeUIntLE(4999, 24, 3);
    webp.writeUIntLE(3999, 27, 3);
    writeFileSync(join(dir, 'huge.webp'), webp);
    const bmp = Buffer.alloc(54);
    bmp.write('BM', 0, 'latin1');
    bmp.writeUInt32LE(54, 2);
    bmp.writeUInt32LE(54, 10);
    bmp.writeUInt32LE(40, 14);
    bmp.writeInt32LE(5000, 18);
    bmp.writeInt32LE(-4000, 22);
    bmp.writeUInt16LE(1, 26);
    bmp.writeUInt16LE(24, 28);
    writeFileSync(join(dir, 'huge.bmp'), bmp);
    // Files that end early, a drawing and an empty file.
    const whole = readFileSync(join(dir, 'sprite.png'));
    writeFileSync(join(dir, 'cut.png'), whole.subarray(0, Math.floor(whole.length * 0.6)));
    const photo = readFileSync(join(dir, 'turned-II.jpg'));
    writeFileSync(join(dir, 'cut.jpg'), photo.subarray(0, photo.length - 6));  // in its scan
    writeFileSync(join(dir, 'headers.jpg'), photo.subarray(0, 200));
    writeFileSync(join(dir, 'drawing.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>\n');
    writeFileSync(join(dir, 'empty.png'), '');
    // Every decode the page asks of the browser, counted.
    await page.evaluate(() => {
      window.decodes = 0;
      const bitmap = window.createImageBitmap;
      window.createImageBitmap = (...args) => { window.decodes++; return bitmap(...args); };
      if (window.ImageDecoder) {
        window.ImageDecoder = class extends window.ImageDecoder {
          constructor(...args) { window.decodes++; super(...args); }
        };
      }
    });
    const kept = await layout();
    const over = (width, height) => new RegExp(`${width} \u00d7 ${height}, ` +
      `${(width * height).toLocaleString('en')} pixels: over the limit of 16,777,216`);
    for (const [file, words, decoded] of [['notes.png', /cannot read it as a picture/, true],
      ['big.png', over(4097, 4096)], ['huge.png', over(20000, 20000)],
      ['vast.png', over(60000, 60000)], ['huge.jpg', over(5000, 4000)],
      ['huge.gif', over(5000, 4000)], ['placed.gif', over(5000, 4000)],
      ['huge.webp', over(5000, 4000)], ['huge.bmp', over(5000, 4000)],
      ['cut.png', /^Could not open cut\.png: its data ends early: the file is cut short\.$/],
      ['cut.jpg', /^Could not open cut\.jpg: its data ends early: the file is cut short\.$/],
      ['headers.jpg', /^Could not open headers\.jpg: its data ends early: the file is cut short\.$/],
      ['drawing.svg', /^Could not open drawing\.svg: it is an SVG, .*export it as a PNG/],
      ['empty.png', /^Could not open empty\.png: the file is empty \(0 bytes\)\.$/]]) {
      await page.evaluate(() => { window.decodes = 0; });
      await (await page.$('#picture-file')).uploadFile(join(dir, file));
      await page.waitForFunction(() => /^Could not/.test(document.getElementById('said').textContent));
      assert.match(await page.$eval('#said', (p) => p.textContent), words);
      const state = await page.$eval('#picture-state', (p) => ({
        words: p.textContent, shown: p.checkVisibility() && p.getBoundingClientRect().height > 0 }));
      assert.match(state.words, words, `${file}: not said beside the picture`);
      assert.ok(state.shown, `${file}: its words are not to be seen`);
      assert.equal(await page.evaluate(() => window.decodes > 0), Boolean(decoded), `${file}: decodes asked`);
      assert.deepEqual(await layout(), kept, `${file} changed the page`);
      await page.evaluate(() => { document.getElementById('said').textContent = ''; });
    }
  });
  // A browser that takes too long to decode: given up with words, and
  // nothing changes.
  await t.test('a decode that never answers is given up with words', async () => {
    const slow = await open(second, '', { width: 320, height: 700, decoder: false });
    await slow.evaluate(() => { window.createImageBitmap = () => new Promise(() => {}); });
    const before = await slow.evaluate(() => document.getElementById('pictures').hidden);
    await (await slow.$('#picture-file')).uploadFile(join(dir, 'sprite.png'));
    await slow.waitForFunction(() => /^Could not/.test(document.getElementById('picture-state').textContent),
      { timeout: 20000 });
    assert.equal(await slow.$eval('#picture-state', (p) => p.textContent),
      'Could not open sprite.png: this browser could not read it in time.');
    assert.equal(await slow.evaluate(() => document.getElementById('pictures').hidden), before);
    await close(slow);
  });
  // The address brings the method back.
  await t.test('the address brings the method back', async () => {
    const again = await open(second, `#t=${second}&map=floyd-steinberg`);
    assert.equal(await again.$eval('#map', (select) => select.value), 'floyd-steinberg');
    await close(again);
  });
  await close(page);
});

// Nothing went out, nothing was logged, nothing was blocked.
test('no request, no console message, no policy violation', () => {
  assert.deepEqual(problems, []);
});
