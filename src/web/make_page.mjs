// Assembles the browser page: the template with the version and the two
// WebAssembly modules (the first in base64, the second deflated and in
// base 85) put in, and a Content-Security-Policy that lets exactly its own
// inline style and its two scripts run, by their SHA-256 hashes (and the
// search's workers, made of its own text).
//
// Usage: node make_page.mjs TEMPLATE CORE.wasm PICTURE.wasm VERSION OUTPUT.html
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { toBase85 } from './base85.mjs';

const [template, core, picture, version, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node make_page.mjs TEMPLATE CORE.wasm PICTURE.wasm VERSION OUTPUT.html');
  process.exit(2);
}

let page = readFileSync(template, 'utf8').replaceAll('@VERSION@', version);
// The modules' texts, which go in last (below).
const MODULES = {
  '@CORE@': () => readFileSync(core).toString('base64'),
  // The picture module is compiled only when asked for, and the page
  // inflates it then (DecompressionStream): it goes in deflated, in base 85.
  '@PICTURE_CORE@': () => toBase85(deflateRawSync(readFileSync(picture), { level: 9 })),
};

// The page goes out without the comments and indentation of its markup,
// style and scripts, which are a tenth of its size: in the markup (outside
// its elements of text: style, scripts, the textarea) comments and the
// spaces that begin a line, which show the same as the line break before
// them; in the style and scripts whole comment lines, comments after code
// with no quote or slash in it (so that no string or pattern is cut), and
// leading spaces; every line break stays. (No template literal in a script
// may run over a line, or its text would change: checked.)
page = page.split(/(<(script|style|textarea)\b[\s\S]*?<\/\2>)/).map((part, i) =>
  (i % 3 === 0 ? part.replace(/<!--[\s\S]*?-->\n?/g, '').replace(/\n[ ]+/g, '\n') : part))
  .filter((_, i) => i % 3 !== 2).join('');
page = page.replace(/<style>([\s\S]*?)<\/style>/, (_, style) => `<style>${
  style.replace(/\/\*[\s\S]*?\*\//g, '').split('\n').map((line) => line.trim())
    .filter(Boolean).join('\n')}\n</style>`);
// The page's scripts: the first, which runs as the parser reaches it, the
// rest, which it runs later from its text, and the search's worker.
const SCRIPTS = [/<script>([\s\S]*?)<\/script>/g, /<script id="rest" type="text\/plain">([\s\S]*?)<\/script>/g,
  /<script id="searcher" type="text\/plain">([\s\S]*?)<\/script>/g];
for (const pattern of SCRIPTS) {
  page = page.replace(pattern, (whole, script) => {
    const lines = script.split('\n');
    const open = lines.find((line) => line.split('`').length % 2 === 0);
    if (open !== undefined) {
      throw new Error(`a template literal runs over a line: ${open.trim()}`);
    }
    const tag = whole.slice(0, whole.length - script.length - '</script>'.length);
    return `${tag}${lines.filter((line) => !/^\s*\/\//.test(line))
      .map((line) => line.replace(/^([^'"`/]*?)\s+\/\/ .*$/, '$1').trim()).join('\n')}</script>`;
  });
}

// The one element of each kind whose text the policy allows.
const hashOf = (pattern, what) => {
  const found = [...page.matchAll(pattern)];
  if (found.length !== 1) {
    throw new Error(`the template needs exactly one ${what}, has ${found.length}`);
  }
  return `'sha256-${createHash('sha256').update(found[0][1]).digest('base64')}'`;
};
const style = hashOf(/<style>([\s\S]*?)<\/style>/g, '<style>');
const scripts = [hashOf(SCRIPTS[0], 'inline <script>'), hashOf(SCRIPTS[1], '<script id="rest">')];
page = page.replace('@STYLE_HASH@', style).replace('@SCRIPT_HASH@', scripts.join(' '));

const left = (page.match(/@[A-Z_]+@/g) ?? []).filter((placeholder) => !(placeholder in MODULES));
if (left.length > 0) {
  throw new Error(`a placeholder is left: ${left[0]}`);
}
// The modules last, once nothing else is to be filled: base 85 may spell
// a placeholder's shape (it did: "@GT@"), and both texts are data that no
// step above is to touch. Each put in by a function, as base 85 holds '$',
// which a replacement string would read as a pattern.
for (const [placeholder, text] of Object.entries(MODULES)) {
  if (page.split(placeholder).length !== 2) {
    throw new Error(`the template needs exactly one ${placeholder}`);
  }
  page = page.replace(placeholder, text);
}
writeFileSync(output, page);
