// Base 85 text for bytes the page carries in an element of text (the
// picture module): five digits for each four bytes, read as a big-endian
// 32-bit number, its highest digit first; a last group of n bytes (1 to 3)
// as the first n + 1 digits of its number padded with zero bytes. Digit d
// is the character 35 + d, moved up past '/' and past '<', so that no
// "</script" can end the element and no "<!--" start a comment in it. It
// is a fifth shorter than base64. The page reads it with its own
// fromBase85, which src/web/core_test.mjs holds to this definition.

const digitChar = (d) => {
  const code = 35 + d;
  return String.fromCharCode(code + (code >= 47 ? 1 : 0) + (code >= 59 ? 1 : 0));
};

export function toBase85(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 4) {
    const n = Math.min(4, bytes.length - at);
    let value = 0;
    for (let i = 0; i < 4; i++) {
      value = value * 256 + (i < n ? bytes[at + i] : 0);
    }
    const digits = [];
    for (let i = 0; i < 5; i++) {
      digits.unshift(digitChar(value % 85));
      value = Math.floor(value / 85);
    }
    text += digits.slice(0, n + 1).join('');
  }
  return text;
}
