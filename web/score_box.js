// The score box: the score checked as "Play" will parse it, and during playback the time, the
// markers and the sounding notes marked in a mirror of the box.
import { $ } from './state.js';
import { stringIndexAt, utf8At } from './core_memory.js';

// The score as "Play" will parse it, checked by the page's own core: the parser's messages at
// their line and column. An error selects its character, focuses the box, marks it invalid and
// plays nothing; a warning shows and selects alike, and the score plays. False for an error.
export function checkScore(state, text) {
  const { core } = state;
  const box = state.controls.scoreBox;
  const size = core._DorvaneScoreTextSize();
  const cut = text.subarray(0, Math.min(text.length, size - 1));
  const address = core._DorvaneScoreText();
  core.HEAPU8.set(cut, address);
  core.HEAPU8[address + cut.length] = 0;
  const valid = core._DorvaneCheckScore() === 1;
  const lines = [];
  let selected = null;
  for (let i = 0; i < core._DorvaneScoreMessageCount(); ++i) {
    const [index, line, column, isError] = [0, 1, 2, 3].map((k) => core._DorvaneScoreMessageField(i, k));
    const message = utf8At(core, core._DorvaneScoreMessageText(i));
    lines.push(`line ${line}, column ${column}: ${isError ? 'error' : 'warning'}: ${message}`);
    if (isError || selected === null) selected = index;
  }
  const beyond = core._DorvaneScoreWarningsBeyond();
  if (beyond > 0) lines.push(`${beyond} more warnings of the same kind`);
  const shown = $('score-messages');
  shown.textContent = lines.join('\n');
  shown.classList.toggle('warning', valid);
  if (valid) box.removeAttribute('aria-invalid');
  else box.setAttribute('aria-invalid', 'true');
  if (selected !== null) {
    const start = stringIndexAt(box.value, selected);
    box.focus();
    box.setSelectionRange(start, stringIndexAt(box.value, selected + 1));
  }
  return valid;
}

// During playback: the time since "Play" and the markers in a status line, and the sounding notes
// marked in a mirror of the score box, from the steps the worklet reports performed. Marks are
// shown only for the text as it was played: an edit ends them until the next "Play".
const playback = { stepsPerSecond: 1, marker: '', steps: 0, mirrorSpans: '', follow: false, box: null };

function showPlayback() {
  const seconds = Math.floor(playback.steps / playback.stepsPerSecond);
  const time = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  $('playback').textContent = playback.marker === '' ? time : `${playback.marker} ${time}`;
}

export function startFollowing() {
  playback.marker = '';
  playback.steps = 0;
  playback.follow = true;
  showPlayback();
}

export function showMarker(text) {
  playback.marker = text;
  showPlayback();
}

// The mirror holds the text as played, transparent, with a mark on each sounding note.
export function markSounding(spans) {
  const key = spans.map(([a, b]) => `${a}-${b}`).join(',');
  if (key === playback.mirrorSpans) return;
  playback.mirrorSpans = key;
  const mirror = $('scoreMirror');
  const text = playback.box.value;
  const parts = [];
  let at = 0;
  for (const [begin, end] of spans.sort((a, b) => a[0] - b[0])) {
    const from = stringIndexAt(text, begin);
    const to = stringIndexAt(text, end);
    if (from < at) continue;
    parts.push(text.slice(at, from));
    const mark = document.createElement('mark');
    mark.textContent = text.slice(from, to);
    parts.push(mark);
    at = to;
  }
  parts.push(text.slice(at), '\u200b');
  mirror.replaceChildren(...parts);
  mirror.scrollTop = playback.box.scrollTop;
}

export function followPlayback(core, steps) {
  playback.steps = steps;
  showPlayback();
  if (!playback.follow) return;
  const spans = [];
  core._DorvaneFollowScore(steps);
  for (let t = 0; t < core._DorvaneScoreTrackCount(); ++t) {
    const begin = core._DorvaneSoundingText(t, 0);
    if (begin >= 0) spans.push([begin, core._DorvaneSoundingText(t, 1)]);
  }
  markSounding(spans);
}

export function setUpScoreBox(state) {
  const { core } = state;
  playback.stepsPerSecond = core._DorvaneStepsPerSecond();
  const box = state.controls.scoreBox;
  playback.box = box;
  const mirror = document.createElement('div');
  mirror.id = 'scoreMirror';
  mirror.setAttribute('aria-hidden', 'true');
  // Under the box, in its font and padding (page.css).
  box.before(mirror);
  box.addEventListener('scroll', () => { mirror.scrollTop = box.scrollTop; });
  box.addEventListener('input', () => {
    box.removeAttribute('aria-invalid');
    playback.follow = false;
    markSounding([]);
  });
}
