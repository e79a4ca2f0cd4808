// Reads the pixels of a PNG image as browsers' screenshots write it (8 bits
// per channel, RGB or RGBA) and as pal256 writes its palette (8-bit
// indices into a PLTE palette), not interlaced; and writes RGBA pictures
// for the page to read. For the page's tests.
import { crc32, deflateSync, inflateSync } from 'node:zlib';

// An 8-bit RGBA PNG of `rgba` (RGB, its alpha left out, where `rgb`),
// with `extra` chunks ([type, data]) before its image data.
export function encodePng(width, height, rgba, extra = [], rgb = false) {
  const chunk = ([type, data]) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, rgb ? 2 : 6, 0, 0, 0], 8);
  const channels = rgb ? 3 : 4;
  const rows = Buffer.alloc(height * (channels * width + 1));
  for (let y = 0; y < height; y++) {
    const row = rgba.subarray(4 * width * y, 4 * width * (y + 1));
    const at = y * (channels * width + 1) + 1;
    if (rgb) {
      for (let x = 0; x < width; x++) {
        rows.set(row.subarray(4 * x, 4 * x + 3), at + 3 * x);
      }
    } else {
      rows.set(row, at);
    }
  }
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'),
    ...[['IHDR', header], ...extra, ['IDAT', deflateSync(rows)], ['IEND', Buffer.alloc(0)]].map(chunk)]);
}

// The same pixels as a Netpbm PAM, RGB_ALPHA.
export function encodePam(width, height, rgba) {
  return Buffer.concat([Buffer.from(`P7\nWIDTH ${width}\nHEIGHT ${height}\nDEPTH 4\n` +
    'MAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n', 'latin1'), rgba]);
}

export function decodePng(png) {
  const signature = '89504e470d0a1a0a';
  if (png.subarray(0, 8).toString('hex') !== signature) {
    throw new Error('not a PNG image');
  }
  let width = 0, height = 0, channels = 0;
  let palette = null;
  const data = [];
  const types = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    types.push(type);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = { 2: 3, 3: 1, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace !== 0) {
        throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
      }
    } else if (type === 'PLTE') {
      palette = Buffer.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  // Each line: a filter byte, then the line's bytes filtered against the
  // pixel to the left (a), the one above (b) and above-left (c).
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    palette,  // the PLTE chunk's bytes, or null
    types,    // the chunks' types, in order
    // The palette index of the pixel at (x, y), in an indexed image.
    index: (x, y) => pixels[y * stride + x],
    // The red, green and blue of the pixel at (x, y).
    rgb(x, y) {
      if (palette) {
        const i = pixels[y * stride + x];
        return [palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]];
      }
      const at = y * stride + x * channels;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    },
  };
}
