# CI steps for the browser page (src/web/): its core and its tests are
# built and run by the web preset, in Debian's chromium and firefox-esr,
# headless. Sourced by .ci/run, which runs each function as a gate; `$dist`
# and `$version` come from there.

web_install() {
  npm ci --prefix tools/web --no-audit --no-fund
}

# The native program the page's tests compare with, read as the rest of the
# native code is (the page's core is the palette code tidy_linux reads).
tidy_web() {
  clang-tidy -p build/web --quiet src/web/web_reference.cpp
}

# The release's page is the page the tests ran: the same bytes.
web_release_check() {
  cmp "$dist/pal256-$version-web.html" build/web/src/web/pal256.html
}
