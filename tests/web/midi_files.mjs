// Standard MIDI Files that the page's tests and the wasm renderer's test both give the core: large
// valid files that need more memory than a wasm module starts with, and the largest file read.

export const mib16 = 16 * 1024 * 1024;

const be = (value, bytes) => Array.from({ length: bytes }, (_, i) => (value >>> (8 * (bytes - 1 - i))) & 0xff);

// A Standard MIDI File of these tracks, each a list of bytes: delta times and events, End of
// Track added.
export function midiFile(format, tracks) {
  const parts = [Buffer.from([...Buffer.from('MThd'), ...be(6, 4), ...be(format, 2), ...be(tracks.length, 2), 0, 96])];
  for (const track of tracks) {
    const data = Buffer.concat([Buffer.from(track), Buffer.from([0, 0xff, 0x2f, 0])]);
    parts.push(Buffer.from([...Buffer.from('MTrk'), ...be(data.length, 4)]), data);
  }
  return Buffer.concat(parts);
}

// Every one of a file's 65535 tracks busy with a few notes.
export function manyTracksFile() {
  const fewNotes = [0, 0x90, 60, 100, 0, 64, 100, 0x60, 0x80, 60, 0, 0, 64, 0];
  return midiFile(1, Array.from({ length: 65535 }, () => fewNotes));
}

// The largest file read, 16 MiB, all note-ons. The header chunk, the track chunk's header and End
// of Track take 26 bytes; a note-on, then notes in running status, of 3 bytes each or 4 with a
// delta time written in two bytes, fill the rest.
export function largestMidiFile() {
  const noteOns = Buffer.alloc(mib16 - 26, 100);
  noteOns.set([0, 0x90, 60, 100]);
  let longer = (noteOns.length - 4) % 3;
  for (let at = 4; at < noteOns.length; at += 3) {
    if (longer > 0) {
      noteOns.set([0x80, 0, 60], at++);
      --longer;
    } else {
      noteOns.set([0, 60], at);
    }
  }
  const file = midiFile(0, [noteOns]);
  if (file.length !== mib16) throw new Error(`the largest MIDI file is ${file.length} bytes`);
  return file;
}
