// Sound files and shared addresses, read and written by the page's instance of the core.
import { $, post } from './state.js';
import { decodeUtf8, outputBytes, putInput, utf8Encoder } from './core_memory.js';

// The sound's trackbars, in its table's order: [index, control].
function soundTrackbars(core) {
  return Array.from({ length: core._DorvaneTrackbarCount() }, (_, k) => [k, $('c' + core._DorvaneSoundTrackbarId(k))]);
}

function soundLists(core) {
  return [0, 1, 2].map((row) => [row, $('c' + core._DorvaneWaveformList(row))]);
}

// The core's sound set from what the panel shows.
function soundFromPanel(state) {
  const { core, noteFlags } = state;
  core._DorvaneSoundReset();
  for (const [k, range] of soundTrackbars(core)) core._DorvaneSoundSetPosition(k, Number(range.value));
  for (const [row, list] of soundLists(core)) core._DorvaneSoundSetWaveform(row, list.selectedIndex);
  const noteCount = core._DorvaneNoteCount();
  for (const row of [1, 2]) {
    for (let note = 0; note < noteCount; ++note)
      core._DorvaneSoundSetKey(row, note, noteFlags !== null && noteFlags[row * noteCount + note] !== 0 ? 1 : 0);
  }
}

// The core's sound shown on the panel and sent to the worklet, as the user would set it.
export function showSound(state) {
  const { core } = state;
  for (const [k, range] of soundTrackbars(core)) {
    range.value = core._DorvaneSoundPosition(k);
    range.dispatchEvent(new Event('input'));
  }
  for (const [row, list] of soundLists(core)) {
    list.selectedIndex = core._DorvaneSoundWaveform(row);
    post(state, { type: 'waveform', row, item: list.selectedIndex });
  }
  const noteCount = core._DorvaneNoteCount();
  const rows = [1, 2].map((row) => [row, Int32Array.from({ length: noteCount }, (_, note) => core._DorvaneSoundKey(row, note))]);
  post(state, { type: 'modulatorKeys', rows });
}

function saveSound(state) {
  const { core } = state;
  soundFromPanel(state);
  core._DorvaneSoundWrite();
  const bytes = outputBytes(core);
  if (state.hooks !== null) state.hooks.savedSounds.push(decodeUtf8(bytes));
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/json' }));
  link.download = 'sound.json';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

export async function openSound(state, file) {
  const { core } = state;
  // One byte more than a sound file may hold is enough for the reader to refuse a larger one.
  const limit = core._DorvaneSoundFileLimit();
  const bytes = new Uint8Array(await file.slice(0, limit + 1).arrayBuffer());
  putInput(core, bytes, file.name);
  if (!core._DorvaneSoundRead(bytes.length)) {
    state.notice.textContent = decodeUtf8(outputBytes(core));
    return;
  }
  state.notice.textContent = '';
  showSound(state);
}

// Bytes through a compression stream, at most limit bytes out; null beyond that.
async function transform(bytes, stream, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const joined = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.length;
  }
  return joined;
}

async function share(state) {
  const { core, notice } = state;
  soundFromPanel(state);
  const score = utf8Encoder.encode(state.controls.scoreBox.value);
  putInput(core, score);
  const field = $('share-address');
  if (!core._DorvaneShareWrite(score.length)) {
    // A score the address cannot carry whole is not shared cut.
    field.value = '';
    notice.textContent = decodeUtf8(outputBytes(core));
    return;
  }
  notice.textContent = '';
  const deflated = await transform(outputBytes(core), new CompressionStream('deflate-raw'), Infinity);
  putInput(core, deflated);
  core._DorvaneShareEncode(deflated.length);
  const address = `${location.href.split('#')[0]}#${decodeUtf8(outputBytes(core))}`;
  history.replaceState(null, '', address);
  field.value = address;
  field.focus();
  field.select();
  try {
    await navigator.clipboard.writeText(address);
  } catch (error) {
    // Not allowed here: the address stays selected in its field, ready to copy.
  }
}

// The sound and the score of a shared address, if the page was opened with one. A fragment that is
// broken or not Dorvane's is refused with a message; the page then keeps its defaults.
export async function restoreShared(state) {
  const { core } = state;
  const fragment = location.hash.slice(1);
  if (fragment === '') return;
  const refuse = (message) => {
    state.notice.textContent = `${message}; the page starts from the defaults.`;
  };
  putInput(core, utf8Encoder.encode(fragment));
  if (!core._DorvaneShareDecode(utf8Encoder.encode(fragment).length)) {
    refuse(decodeUtf8(outputBytes(core)));
    return;
  }
  let text = null;
  try {
    text = await transform(outputBytes(core), new DecompressionStream('deflate-raw'), core._DorvaneShareTextLimit());
  } catch (error) {
    refuse('the shared address: damaged (its data does not decompress)');
    return;
  }
  if (text === null) {
    refuse('the shared address: it holds more than a sound and a score');
    return;
  }
  putInput(core, text);
  if (!core._DorvaneShareRead(text.length)) {
    refuse(decodeUtf8(outputBytes(core)));
    return;
  }
  state.controls.scoreBox.value = decodeUtf8(outputBytes(core));
  showSound(state);
}

export function setUpSoundFiles(state) {
  const { notice } = state;
  $('save-sound').addEventListener('click', () => saveSound(state));
  const fileInput = $('open-sound-file');
  $('open-sound').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (file) openSound(state, file).catch((error) => { notice.textContent = `The sound could not be opened: ${error}`; });
  });
  $('share').addEventListener('click', () => {
    share(state).catch((error) => { notice.textContent = `The address could not be made: ${error}`; });
  });
}
