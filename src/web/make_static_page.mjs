// Makes the page's static copy for bench/web_bench.mjs: the built page's
// own markup and styles with the palette of one second (1797000000) written
// in, every swatch's colour inline, and no script and no policy. What the
// page costs beyond it to show its first palette is the script's.
//
// Usage: node make_static_page.mjs PAGE.html OUTPUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { coreOf } from './page_core.mjs';

const [pagePath, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node make_static_page.mjs PAGE.html OUTPUT.html');
  process.exit(2);
}
const SECOND = 1797000000;
const page = readFileSync(pagePath, 'utf8');
const core = await coreOf(page);
const { number, act } = core.shown(SECOND);
const hex = (i) => '#' + Array.from(act.subarray(3 * i, 3 * i + 3),
  (c) => c.toString(16).padStart(2, '0')).join('');

let cells = '';
for (let i = 0; i < 256; i++) {
  cells += `${i % 16 === 0 ? '<div role="row">' : ''}<div role="gridcell" ` +
    `tabindex="${i === 0 ? 0 : -1}" aria-selected="false" data-entry="${i}" ` +
    `style="background-color:${hex(i)}"></div>${i % 16 === 15 ? '</div>' : ''}`;
}
const fill = (text, id, value) => {
  const pattern = new RegExp(`(id="${id}"[^>]*>)(</)`);
  if (!pattern.test(text)) {
    throw new Error(`the page has no empty #${id}`);
  }
  return text.replace(pattern, `$1${value}$2`);
};
let copy = page
  .replace(/<meta http-equiv="Content-Security-Policy"[^>]*>\n/, '')
  .replace(/<script[\s\S]*?<\/script>\n?/g, '')
  .replace('<body>', `<body data-second="${SECOND}">`);
copy = fill(copy, 'grid', cells);
copy = fill(copy, 'utc', new Date(SECOND * 1000).toISOString().slice(0, 19).replace('T', ' '));
copy = fill(copy, 'number', String(number));
copy = fill(copy, 'pcx-name', `pal256_${number}.pcx`);
copy = fill(copy, 'act-name', `act256_${number}.act`);
if (/<script/.test(copy)) {
  throw new Error('a script is left in the static copy');
}
writeFileSync(output, copy);
