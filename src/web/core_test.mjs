// The page's WebAssembly core, taken out of the page itself, against the
// native build: the run number and both files' bytes for the seconds CI
// compares across CPUs, the ends of the seed's range, and 100,000
// consecutive seeds; the editors' formats (PNG, JASC-PAL, hex, ASE, GIMP)
// and the ramps the page outlines for a few of those seconds. Also the
// reference's reading of a PAM picture's header, which the page's picture
// tests rely on.
//
// Usage: node core_test.mjs PAGE.html REFERENCE   (REFERENCE: the native
// pal256_web_reference, which writes the same for a range of seeds)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { strict as assert } from 'node:assert';
import { toBase85 } from './base85.mjs';
import { base85ReaderOf, coreOf, SEED_RECORD } from './page_core.mjs';
import { encodePam } from './png.mjs';

const [pagePath, reference] = process.argv.slice(2);
const page = readFileSync(pagePath, 'utf8');
// One file, small enough to mail or host anywhere: 96 KiB, room for the
// page's script beside its two modules.
assert.ok(Buffer.byteLength(page) <= 96 * 1024, `the page is ${Buffer.byteLength(page)} bytes`);

// Base 85, by its definition: four bytes a big-endian number, five digits
// of it highest first, digit d the character 35 + d moved past '/' and '<';
// a last group of n bytes n + 1 digits; the page's reader of it and the
// build's writer. Every length of a last group, and no character that
// could end the element or open a comment in it.
const fromBase85 = base85ReaderOf(page);
const digitsOf = (number) => Array.from({ length: 5 }, (_, i) => Math.floor(number / 85 ** (4 - i)) % 85);
const charOf = (d) => [...Array(94)].map((_, i) => String.fromCharCode(33 + i))
  .filter((c) => c >= '#' && c !== '/' && c !== '<')[d];
for (const [bytes, text] of [
  [[0, 0, 0, 0], '#####'],
  [[255, 255, 255, 255], digitsOf(2 ** 32 - 1).map(charOf).join('')],
  [[1, 2, 3, 4, 5], [...digitsOf(0x01020304), ...digitsOf(0x05000000).slice(0, 2)].map(charOf).join('')],
  [[0xfe, 0xdc, 0xba], digitsOf(0xfedcba00).slice(0, 4).map(charOf).join('')],
  [[], ''],
]) {
  assert.equal(toBase85(Uint8Array.from(bytes)), text, `base 85 of ${bytes}`);
  assert.deepEqual(Array.from(fromBase85(text)), bytes, `bytes of ${text}`);
}
const everyByte = Uint8Array.from({ length: 4099 }, (_, i) => (i * 167) % 256);
assert.deepEqual(fromBase85(toBase85(everyByte)), everyByte);
assert.match(/<script id="picture-core" type="application\/octet-stream">([^<]*)<\/script>/.exec(page)[1],
  /^[#-~]*$/, 'the picture module\'s text');
assert.doesNotMatch(/<script id="picture-core"[^>]*>([^<]*)</.exec(page)[1], /\//, 'a / in the picture module\'s text');

const core = await coreOf(page);
// Nothing from the browser or a system: the module stands alone.
assert.deepEqual(core.imports, []);

// The native records for `count` seeds from `first`.
const native = (first, count) =>
  execFileSync(reference, [String(first), String(count)], { maxBuffer: 1 << 30 });

function check(first, count) {
  const expected = native(first, count);
  assert.equal(expected.length, count * SEED_RECORD);
  for (let i = 0; i < count; i++) {
    const seed = (first + i) >>> 0;
    const got = core.record(seed);
    const want = expected.subarray(i * SEED_RECORD, (i + 1) * SEED_RECORD);
    if (Buffer.compare(got, want) !== 0) {
      assert.fail(`seed ${seed}: the core's bytes differ from the native build's`);
    }
  }
}

// The seconds CI's other comparisons freeze the clock at, and the seed's ends.
for (const second of [0, 1, 1797000000, 1797206400, 1800000123, 2000000007,
  2208988800, 4294967301, 2 ** 31, 2 ** 32 - 1]) {
  check(second >>> 0, 1);
}
// The editors' formats: what the native build saves at a second.
for (const second of [0, 1797000000, 2 ** 32 - 1]) {
  const dir = mkdtempSync(join(tmpdir(), 'pal256-core-'));
  try {
    execFileSync(reference, ['--files', String(second)], { cwd: dir });
    const stem = readdirSync(dir).find((name) => name.endsWith('.pcx')).replace('.pcx', '');
    for (const [ending, bytes] of core.formats(second >>> 0)) {
      assert.deepEqual(bytes, readFileSync(join(dir, stem + ending)), `${stem}${ending}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const ramps = execFileSync(reference, ['--ramps', String(second)], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.split(' ').map(Number));
  assert.deepEqual(core.ramps(second >>> 0), ramps, `the ramps at ${second}`);
}

// A PAM header's numbers are plain decimal numbers of 32 bits: a sign, a
// number too long, or anything after it, is no picture.
{
  const dir = mkdtempSync(join(tmpdir(), 'pal256-pam-'));
  const pam = (width) => Buffer.concat([
    Buffer.from(`P7\nWIDTH ${width}\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n`),
    Buffer.alloc(3, 200)]);
  try {
    for (const [width, status] of [['1', 0], ['-18446744073709551615', 2], ['-1', 2], ['+1', 2],
      ['4294967297', 2], ['18446744073709551617', 2], ['00000000001', 2], ['1 1', 2], ['1x', 2]]) {
      const path = join(dir, 'p.pam');
      writeFileSync(path, pam(width));
      let got = 0;
      let said = '';
      try {
        execFileSync(reference, ['--picture', path, '--second', '0', '--map', 'nearest'],
          { cwd: dir, stdio: 'pipe' });
      } catch (error) {
        got = error.status;
        said = String(error.stderr);
      }
      assert.equal(got, status, `WIDTH ${width}`);
      assert.equal(said, status ? `${path}: not an 8-bit RGB or RGBA PAM picture\n` : '', `WIDTH ${width}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The reference's search prints the 12 seconds nearest to some colours,
// nearest first: each with its UTC date and time and its run number.
{
  const lines = execFileSync(reference, ['--find-colours', '#f4a460,#2e8b57,#191970',
    '--from', '1797000000', '--seconds', '3600'], { encoding: 'utf8' }).trim().split('\n');
  assert.equal(lines.length, 12);
  let last = -1;
  for (const line of lines) {
    const [second, date, time, number, distance] = line.split(' ');
    assert.equal(`${date}T${time}.000Z`, new Date(Number(second) * 1000).toISOString(), line);
    assert.equal(Number(number), core.shown(Number(second)).number, line);
    assert.ok(Number(distance) >= last, `not nearest first: ${line}`);
    last = Number(distance);
  }
}

// Every colour there is, each once, in a picture of 4096 x 4096, mapped
// by the picture module (which weighs up to four entries at once with
// WebAssembly SIMD) and by the native reference (one at a time where the
// CPU has no such lanes): the same PCX by each method, for palettes with
// black and grey entries repeated and ties between them.
{
  const dir = mkdtempSync(join(tmpdir(), 'pal256-colours-'));
  const side = 4096;
  const rgba = Buffer.alloc(side * side * 4, 255);
  for (let i = 0; i < side * side; i++) {
    rgba[4 * i] = i >>> 16;
    rgba[4 * i + 1] = (i >>> 8) & 255;
    rgba[4 * i + 2] = i & 255;
  }
  const pam = join(dir, 'colours.pam');
  writeFileSync(pam, encodePam(side, side, rgba));
  const f = core.pictures;
  const at = f.pal256_picture_pixels(side, side);
  new Uint8Array(f.memory.buffer, at, rgba.length).set(rgba);
  try {
    for (const [second, method] of [[1797000000, 'nearest'], [0x80000000, 'ordered'],
      [4294967295, 'floyd-steinberg']]) {
      execFileSync(reference, ['--picture', pam, '--second', String(second), '--map', method],
        { cwd: dir });
      const { act, number } = core.shown(second);
      new Uint8Array(f.memory.buffer, f.pal256_picture_palette(), act.length).set(act);
      f.pal256_picture_begin(['nearest', 'floyd-steinberg', 'ordered'].indexOf(method));
      f.pal256_picture_map(side, 1);
      assert.equal(f.pal256_picture_file_begin(1), 1);
      let made = 0;
      while (!(made = f.pal256_picture_file_step(1 << 24))) { /* a piece at a time */ }
      const pcx = Buffer.from(f.memory.buffer, made, f.pal256_picture_size());
      assert.ok(pcx.equals(readFileSync(join(dir, `pal256_${number}_colours.pcx`))),
        `every colour, ${method}, at ${second}: not the reference's PCX`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const first = 1797000000;
const count = 100000;
check(first, count);
console.log(`core: ${count + 10} seeds, the same bytes as the native build`);
