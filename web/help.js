// The Help button shows the user's guide below the window and moves the focus into it; the button
// again, or Escape inside the guide, hides it and gives the focus back to the button.
import { $ } from './state.js';

export function setUpHelp() {
  const button = $('help-button');
  const help = $('help');
  let loaded = null;
  const show = async (open) => {
    if (open) {
      loaded ??= fetch('guide.html').then((r) => {
        if (!r.ok) throw new Error(`guide.html: ${r.status}`);
        return r.text();
      }).then((text) => { help.innerHTML = text; });
      try {
        await loaded;
      } catch (error) {
        loaded = null;
        help.textContent = `The guide could not be loaded: ${error.message}`;
      }
    }
    help.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
    (open ? help : button).focus();
  };
  button.addEventListener('click', () => show(help.hidden));
  help.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      show(false);
    }
  });
}
