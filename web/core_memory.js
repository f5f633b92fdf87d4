// Text and bytes in the core's memory, and the core's named tables, for the page's parts.
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');
export const utf8Encoder = new TextEncoder();

export const decodeUtf8 = (bytes) => utf8.decode(bytes);

function zeroTerminated(core, address, decoder) {
  const heap = core.HEAPU8;
  let end = address;
  while (heap[end] !== 0) ++end;
  return decoder.decode(heap.subarray(address, end));
}

// Zero-terminated Shift-JIS text in the core's memory; null for a null address.
export function textAt(core, address) {
  return address === 0 ? null : zeroTerminated(core, address, shiftJis);
}

export function utf8At(core, address) {
  return zeroTerminated(core, address, utf8);
}

// The UTF-16 index in text of the character at a byte of its UTF-8 form.
export function stringIndexAt(text, byteIndex) {
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < byteIndex) {
    const code = text.codePointAt(i);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    i += code >= 0x10000 ? 2 : 1;
  }
  return i;
}

// Bytes into the core's input, then anything more (a name, zero-terminated).
export function putInput(core, bytes, after = null) {
  const tail = after === null ? new Uint8Array(0) : utf8Encoder.encode(after + '\0');
  const at = core._DorvaneInput(bytes.length + tail.length);
  core.HEAPU8.set(bytes, at);
  core.HEAPU8.set(tail, at + bytes.length);
}

export function outputBytes(core) {
  const at = core._DorvaneOutput();
  return core.HEAPU8.slice(at, at + core._DorvaneOutputLength());
}

// Names to values, as the core lists them; asking for a name the core does not know is an error.
export function namedValues(what, count, nameOf, valueOf) {
  const values = {};
  for (let i = 0; i < count; ++i) values[nameOf(i)] = valueOf(i);
  return new Proxy(values, {
    get(target, name) {
      if (!(name in target)) throw new Error(`the core has no ${what} named ${String(name)}`);
      return target[name];
    },
  });
}
