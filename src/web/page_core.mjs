// The WebAssembly modules that a built page carries, for the tests and the
// benchmark to call as the page does: the core, and the second module for
// the editors' formats.
import { inflateRawSync } from 'node:zlib';

export const ACT_SIZE = 768;
export const PCX_SIZE = 1153;
/// What pal256_web_reference writes per seed: the run number (2 bytes,
/// little-endian), the ACT file, the PCX file.
export const SEED_RECORD = 2 + ACT_SIZE + PCX_SIZE;

// The page's own reader of the base 85 text it carries (`fromBase85`; the
// writer is src/web/base85.mjs), taken from the page, so that what reads
// the picture module here is what reads it there.
export function base85ReaderOf(pageText) {
  const start = pageText.indexOf('\nfunction fromBase85(text) {');
  if (start < 0) {
    throw new Error('the page carries no base 85 reader');
  }
  // To the brace that closes the function (it holds no brace in a string).
  let end = pageText.indexOf('{', start);
  for (let depth = 0; ; end++) {
    depth += pageText[end] === '{' ? 1 : pageText[end] === '}' ? -1 : 0;
    if (depth === 0) {
      break;
    }
  }
  return new Function(`${pageText.slice(start, end + 1)}\nreturn fromBase85;`)();
}

export async function coreOf(pageText) {
  const match = /<script id="core" type="application\/octet-stream">([^<]*)<\/script>/
    .exec(pageText);
  if (!match) {
    throw new Error('the page carries no core');
  }
  const bytes = Buffer.from(match[1].trim(), 'base64');
  const { instance, module } = await WebAssembly.instantiate(bytes);
  const core = instance.exports;
  // The second module, deflated: the editors' formats (and pictures).
  const second = /<script id="picture-core" type="application\/octet-stream">([^<]*)<\/script>/
    .exec(pageText);
  const formatsModule = second ? (await WebAssembly.instantiate(
    inflateRawSync(base85ReaderOf(pageText)(second[1].trim())))).instance.exports : null;
  return {
    bytes,
    imports: WebAssembly.Module.imports(module),
    // The second module itself, as the page calls it for pictures.
    pictures: formatsModule,
    // What the page does for a second it shows, and nothing more.
    make: (seed) => core.pal256_make(seed),
    // The run number and the palette (the ACT file's bytes) of `second`.
    shown(second) {
      const seed = second >>> 0;
      const act = Buffer.from(core.memory.buffer, core.pal256_make(seed), ACT_SIZE);
      return { number: core.pal256_run_number(seed), act: Buffer.from(act) };
    },
    // The ramps of `seed`'s palette that show: [first, base, end] each.
    ramps(seed) {
      core.pal256_make(seed);
      const bytes = new Uint8Array(core.memory.buffer, core.pal256_ramps());
      return Array.from({ length: bytes[0] }, (_, i) =>
        Array.from(bytes.subarray(1 + 3 * i, 4 + 3 * i)));
    },
    // The editors' formats of `seed`'s palette, as the page saves them:
    // file name ending -> bytes.
    formats(seed) {
      const f = formatsModule;
      const act = new Uint8Array(core.memory.buffer, core.pal256_make(seed), ACT_SIZE);
      new Uint8Array(f.memory.buffer, f.pal256_picture_palette(), ACT_SIZE).set(act);
      const table = new Uint8Array(core.memory.buffer, core.pal256_ramps());
      const ramps = table.subarray(0, 1 + 3 * table[0]);
      new Uint8Array(f.memory.buffer, f.pal256_format_ramps(), ramps.length).set(ramps);
      const number = core.pal256_run_number(seed);
      const made = (kind) => {
        const at = f.pal256_format(kind, number);
        return Buffer.from(Buffer.from(f.memory.buffer, at, f.pal256_format_size()));
      };
      return new Map([['.png', made(0)], ['_512.png', made(1)], ['.pal', made(2)],
        ['.hex', made(3)], ['.ase', made(4)], ['.gpl', made(5)]]);
    },
    // The run number and both files for `seed`, laid out as the reference's.
    record(seed) {
      const record = Buffer.alloc(SEED_RECORD);
      record.writeUInt16LE(core.pal256_run_number(seed), 0);
      const act = core.pal256_make(seed);
      const pcx = core.pal256_pcx();
      const memory = Buffer.from(core.memory.buffer);
      memory.copy(record, 2, act, act + ACT_SIZE);
      memory.copy(record, 2 + ACT_SIZE, pcx, pcx + PCX_SIZE);
      return record;
    },
  };
}
