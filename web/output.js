// The output: the level meter and the oscilloscope of what the page plays, and the recordings
// offered for download.
import { $ } from './state.js';

// The meter shows each channel's peak, red while samples reach the ceiling, with the highest peak
// held a while; the scope the last few milliseconds of the left channel. Both are drawn at the
// display's pace.
const Ceiling = 32767 / 32768;
const PeakHoldSeconds = 1.5;

export function showOutput(context, source) {
  const splitter = context.createChannelSplitter(2);
  source.connect(splitter);
  const analysers = [0, 1].map((channel) => {
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    splitter.connect(analyser, channel);
    return analyser;
  });
  const samples = analysers.map((a) => new Float32Array(a.fftSize));
  const level = $('level').getContext('2d');
  const scope = $('scope').getContext('2d');
  const [lw, lh] = [level.canvas.width, level.canvas.height];
  const [sw, sh] = [scope.canvas.width, scope.canvas.height];
  const held = [0, 1].map(() => ({ peak: 0, at: -Infinity, clipped: -Infinity }));
  const draw = (now) => {
    level.fillStyle = '#111';
    level.fillRect(0, 0, lw, lh);
    const barHeight = lh / 2 - 1;
    analysers.forEach((analyser, channel) => {
      analyser.getFloatTimeDomainData(samples[channel]);
      let peak = 0;
      for (const v of samples[channel]) peak = Math.max(peak, Math.abs(v));
      const hold = held[channel];
      if (peak >= Ceiling) hold.clipped = now;
      if (peak >= hold.peak || now - hold.at > PeakHoldSeconds * 1000) {
        hold.peak = peak;
        hold.at = now;
      }
      const y = channel * (barHeight + 2);
      const clipping = now - hold.clipped < PeakHoldSeconds * 1000;
      level.fillStyle = clipping ? '#e53935' : '#43a047';
      level.fillRect(0, y, Math.round(Math.min(peak, 1) * lw), barHeight);
      if (hold.peak > 0) {
        level.fillStyle = clipping ? '#ff8a80' : '#fdd835';
        level.fillRect(Math.min(lw - 2, Math.round(Math.min(hold.peak, 1) * lw) - 1), y, 2, barHeight);
      }
    });
    scope.fillStyle = '#111';
    scope.fillRect(0, 0, sw, sh);
    scope.strokeStyle = '#4fc3f7';
    scope.lineWidth = 1;
    scope.beginPath();
    const wave = samples[0];
    for (let x = 0; x < sw; ++x) {
      const v = wave[Math.floor((x * wave.length) / sw)];
      const y = Math.round((1 - v) * (sh - 1) / 2) + 0.5;
      if (x === 0) scope.moveTo(x, y);
      else scope.lineTo(x, y);
    }
    scope.stroke();
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
}

// The last recording's download; the one before it is let go, so the page holds one file at most.
let recordingUrl = null;

export function offerRecording(state, name, bytes, whole) {
  state.hooks?.recordings.push({ name, bytes, whole });
  if (recordingUrl !== null) URL.revokeObjectURL(recordingUrl);
  recordingUrl = URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' }));
  const link = document.createElement('a');
  link.href = recordingUrl;
  link.download = whole ? name : name.replace(/\.wav$/, '-incomplete.wav');
  // A recording cut short is offered for what it holds, never as the whole one, and not saved unasked.
  link.textContent = whole ? `${name} (${bytes.byteLength} bytes)`
    : `${link.download} (${bytes.byteLength} bytes, incomplete: only what was written before the recording failed)`;
  $('recordings').replaceChildren(link);
  if (whole) link.click();
}
