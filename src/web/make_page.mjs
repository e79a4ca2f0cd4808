// Assembles the browser page: the template with the version and the
// WebAssembly core (base64) put in, and a Content-Security-Policy that lets
// exactly its own inline style and script run, by their SHA-256 hashes.
//
// Usage: node make_page.mjs TEMPLATE CORE.wasm VERSION OUTPUT.html
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [template, core, version, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node make_page.mjs TEMPLATE CORE.wasm VERSION OUTPUT.html');
  process.exit(2);
}

let page = readFileSync(template, 'utf8')
  .replaceAll('@VERSION@', version)
  .replace('@CORE@', readFileSync(core).toString('base64'));

// The one element of each kind whose text the policy allows.
const hashOf = (pattern, what) => {
  const found = [...page.matchAll(pattern)];
  if (found.length !== 1) {
    throw new Error(`the template needs exactly one ${what}, has ${found.length}`);
  }
  return `'sha256-${createHash('sha256').update(found[0][1]).digest('base64')}'`;
};
const style = hashOf(/<style>([\s\S]*?)<\/style>/g, '<style>');
const script = hashOf(/<script>([\s\S]*?)<\/script>/g, 'inline <script>');
page = page.replace('@STYLE_HASH@', style).replace('@SCRIPT_HASH@', script);

if (/@[A-Z_]+@/.test(page)) {
  throw new Error(`a placeholder is left: ${page.match(/@[A-Z_]+@/)[0]}`);
}
writeFileSync(output, page);
