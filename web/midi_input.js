// MIDI input: the page asks for Web MIDI (without system exclusive) as it loads where the browser
// has already allowed it, and at the first click or key otherwise (or again, if it was refused
// then), so that no permission prompt greets a visitor who has not touched the page yet. Where
// the browser has refused it for this site, that is said at once. Every input is listened to; its
// messages go to the worklet, whose core applies them by the program's rule.
import { $, post, startSound } from './state.js';

const midi = { access: null, asking: false };

function forwardMidi(state, data) {
  if (!data || data.length === 0) return;
  // Where the browser lets a MIDI message start the sound, it does, as a key does.
  startSound(state);
  post(state, { type: 'midi', status: data[0], data1: data[1] ?? 0, data2: data[2] ?? 0 });
}

function listenToMidi(state, access) {
  const names = [];
  for (const input of access.inputs.values()) {
    input.onmidimessage = (event) => forwardMidi(state, event.data);
    if (input.state !== 'disconnected') names.push(input.name || input.id);
  }
  $('midiInputs').textContent = names.length > 0 ? `MIDI inputs: ${names.join(', ')}` : 'MIDI inputs: none connected';
  if (state.hooks !== null) state.hooks.midiInputs = names;
}

async function askForMidi(state) {
  if (midi.access !== null || midi.asking) return;
  const status = $('midiInputs');
  if (typeof navigator.requestMIDIAccess !== 'function') {
    status.textContent = 'This browser has no Web MIDI, so a MIDI keyboard cannot play Dorvane here.';
    return;
  }
  midi.asking = true;
  try {
    const access = await navigator.requestMIDIAccess({ sysex: false });
    midi.access = access;
    access.onstatechange = () => listenToMidi(state, access);
    listenToMidi(state, access);
  } catch (error) {
    status.textContent = refused;
  } finally {
    midi.asking = false;
  }
}

const refused = 'Web MIDI access was refused, so a MIDI keyboard cannot play Dorvane here.';

// The browser's standing answer for this site: 'granted', 'denied', or 'prompt' (also where it
// cannot tell).
async function midiPermission() {
  try {
    return (await navigator.permissions.query({ name: 'midi', sysex: false })).state;
  } catch (error) {
    return 'prompt';
  }
}

export async function setUpMidiInputs(state) {
  const permission = typeof navigator.requestMIDIAccess === 'function' ? await midiPermission() : 'granted';
  if (permission === 'granted') askForMidi(state);
  else if (permission === 'denied') $('midiInputs').textContent = refused;
  const again = () => {
    if (midi.access !== null) return;
    askForMidi(state);
  };
  document.addEventListener('pointerdown', again, { once: true, capture: true });
  document.addEventListener('keydown', again, { once: true, capture: true });
}
