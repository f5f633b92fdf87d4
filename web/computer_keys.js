// The computer keyboard: the same physical keys play the same notes as in the program, and the
// key-code label shows the code of the key held.
import { isFormControl, post, startSound } from './state.js';

// KeyboardEvent.code to the Windows virtual-key code of the key at that position on a JIS
// keyboard, so that the same physical keys play the same notes as in the program. A Map, so that
// a code it does not hold ("constructor", "__proto__") finds nothing.
const virtualKeys = new Map(Object.entries({
  ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
  Backspace: 0x08, Tab: 0x09, Enter: 0x0D, Escape: 0x1B, Space: 0x20, CapsLock: 0x14,
  PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
  ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E,
  Comma: 0xBC, Period: 0xBE, Slash: 0xBF, IntlRo: 0xE2,
  Semicolon: 0xBB, Quote: 0xBA, Backslash: 0xDD,
  BracketLeft: 0xC0, BracketRight: 0xDB,
  Minus: 0xBD, Equal: 0xDE, IntlYen: 0xDC,
  Backquote: 0xF3, NonConvert: 0x1D, Convert: 0x1C, KanaMode: 0xF2,
}));
for (let c = 0x41; c <= 0x5A; ++c) virtualKeys.set('Key' + String.fromCharCode(c), c);
for (let d = 0; d <= 9; ++d) virtualKeys.set('Digit' + d, 0x30 + d);
for (let f = 1; f <= 12; ++f) virtualKeys.set('F' + f, 0x6F + f);

export function setUpComputerKeys(state) {
  const { core } = state;
  const { keyLabel } = state.controls;
  const onKey = (event, isDown) => {
    if (isFormControl(event.target) || event.target.closest?.('#help')) return;
    // On a drawn key, Tab moves the focus on to the next keyboard or control, as on any button.
    if (event.code === 'Tab' && event.target.closest?.('.key')) return;
    const virtualKey = virtualKeys.get(event.code) ?? 0;
    if (virtualKey !== 0 && !event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
    keyLabel.textContent = core.UTF8ToString(core._DorvaneKeyCodeLabel(virtualKey, isDown ? 1 : 0));
    if (isDown) startSound(state);
    post(state, { type: 'key', virtualKey, isDown, isRepeat: isDown && event.repeat });
  };
  document.addEventListener('keydown', (event) => onKey(event, true));
  document.addEventListener('keyup', (event) => onKey(event, false));
  // Where the focus goes now, the key-ups of the keys held will not reach onKey: their notes end
  // here, as the window ends them when it loses the focus.
  window.addEventListener('blur', () => post(state, { type: 'releaseHeldKeys' }));
  document.addEventListener('focusin', (event) => {
    if (isFormControl(event.target) || event.target.closest?.('#help')) post(state, { type: 'releaseHeldKeys' });
  });
}
