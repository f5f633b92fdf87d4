// The page's sound picker: the factory bank by category, as the page's instance of the core holds
// it, and "Random sound". A sound chosen is opened as a sound file is opened, so it goes onto the
// panel and to the audio thread the same way, and is then heard playing the bank's phrase.
//
//   setUpSoundPicker(container, { core, open, play, language, seed })
//     core      the page's instance of the core module (the DorvaneBank* exports)
//     open      (file) => Promise: opens a File holding a sound file, as "Open sound" does
//     play      (text) => void: plays a score text without touching the score box
//     language  'en' or 'ja'; by default the page's (<html lang>), followed when it changes
//     seed      () => number: the next random sound's seed; by default a fresh random one
//   Returns { setLanguage(language) }.

const texts = {
  en: {
    label: 'Factory sound', choose: '(choose a sound)', random: 'Random sound', preview: 'Play the phrase',
  },
  ja: {
    label: '音色', choose: '(音色を選ぶ)', random: 'ランダム音色', preview: 'フレーズを再生',
  },
};

function languageOf(value) {
  return String(value ?? '').toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

function freshSeed() {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

export function setUpSoundPicker(container, { core, open, play, language = null, seed = freshSeed }) {
  const text = (address) => core.UTF8ToString(address);
  const fileText = (address) => core.HEAPU8.slice(address, address + core._DorvaneBankTextLength());
  const phrase = text(core._DorvaneBankPhrase());
  const sounds = Array.from({ length: core._DorvaneBankSize() }, (_, i) => ({
    category: core._DorvaneBankCategory(i), name: text(core._DorvaneBankName(i)),
    description: text(core._DorvaneBankDescription(i)),
  }));

  const label = document.createElement('label');
  const select = document.createElement('select');
  select.id = 'sound-picker-list';
  const randomButton = document.createElement('button');
  randomButton.type = 'button';
  randomButton.id = 'random-sound';
  const previewButton = document.createElement('button');
  previewButton.type = 'button';
  previewButton.id = 'sound-picker-preview';
  const about = document.createElement('div');
  about.id = 'sound-picker-about';
  about.setAttribute('role', 'status');
  label.append(document.createElement('span'), ' ', select);
  container.replaceChildren(label, ' ', previewButton, ' ', randomButton, about);

  let shown = null;  // { name, description } of the sound last chosen
  let current = languageOf(language ?? document.documentElement.lang);

  function fill() {
    const t = texts[current];
    label.firstChild.textContent = t.label;
    randomButton.textContent = t.random;
    previewButton.textContent = t.preview;
    const chosen = select.value;
    const none = new Option(t.choose, '');
    const groups = [];
    sounds.forEach((sound, i) => {
      if (!groups[sound.category]) {
        groups[sound.category] = document.createElement('optgroup');
        groups[sound.category].label = text(core._DorvaneBankCategoryName(sound.category, current === 'ja' ? 1 : 0));
      }
      const option = new Option(sound.name, String(i));
      option.title = sound.description;
      groups[sound.category].append(option);
    });
    select.replaceChildren(none, ...groups.filter(Boolean));
    select.value = chosen;
    about.textContent = shown === null ? '' : `${shown.name}: ${shown.description}`;
  }

  async function choose(bytes, name, description) {
    await open(new File([bytes], `${name}.json`, { type: 'application/json' }));
    shown = { name, description };
    about.textContent = `${name}: ${description}`;
    play(phrase);
  }

  select.addEventListener('change', () => {
    if (select.value === '') return;
    const i = Number(select.value);
    choose(fileText(core._DorvaneBankText(i)), sounds[i].name, sounds[i].description);
  });
  previewButton.addEventListener('click', () => play(phrase));
  randomButton.addEventListener('click', () => {
    const drawn = seed() >>> 0;
    const bytes = fileText(core._DorvaneRandomSoundText(drawn));
    const drawnSound = JSON.parse(new TextDecoder().decode(bytes));
    select.value = '';
    choose(bytes, drawnSound.name, drawnSound.description);
  });

  if (language === null) {
    new MutationObserver(() => {
      const next = languageOf(document.documentElement.lang);
      if (next !== current) {
        current = next;
        fill();
      }
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
  }
  fill();
  return {
    setLanguage(next) {
      current = languageOf(next);
      fill();
    },
  };
}
