// Debian's chromium, headless, through puppeteer-core from tools/web: for
// the page's tests, its benchmark and its picture in docs/.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../tools/web/package.json', import.meta.url));
export const puppeteer = require('puppeteer-core');

// As root Chromium needs --no-sandbox; the rest keep it off the network and
// its colours in sRGB, as screenshots are compared and shown.
export const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--force-color-profile=srgb',
  '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic', '--no-first-run'];

/// Starts chromium with `options` for puppeteer.launch and `args` after
/// the common ones.
export function launchChromium(options = {}, args = []) {
  return puppeteer.launch({
    headless: true,
    ...options,
    executablePath: '/usr/bin/chromium',
    args: [...CHROMIUM_ARGS, ...args],
  });
}
