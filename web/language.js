// The page's two languages: the window's Japanese names for a browser whose first language is
// Japanese, English for any other; ?lang=ja or ?lang=en fixes it, and the switch at the top changes it. Each
// text is given in both, by the data-ja attributes of index.html or by say() for the texts the
// script makes, and shown in the language chosen.
const params = new URLSearchParams(location.search);
const asked = params.get('lang');
const languages = ['en', 'ja'];

const language = {
  current: languages.includes(asked) ? asked : /^ja\b/i.test(navigator.languages?.[0] ?? navigator.language ?? '') ? 'ja' : 'en',
  texts: [],  // [element, attribute or null for the text, { en, ja }]
};

// A text of an element (attribute null) or one of its attributes, in both languages.
export function say(element, texts, attribute = null) {
  language.texts.push([element, attribute, texts]);
  show(element, attribute, texts);
}

export const currentLanguage = () => language.current;

function show(element, attribute, texts) {
  const text = texts[language.current] ?? texts.en;
  // Only a text that changes is set: the page's first paint stays as it is.
  if (attribute === null) {
    if (element.textContent !== text) element.textContent = text;
  } else if (element.getAttribute(attribute) !== text) {
    element.setAttribute(attribute, text);
  }
}

function applyLanguage() {
  document.documentElement.lang = language.current;
  for (const [element, attribute, texts] of language.texts) show(element, attribute, texts);
  const other = language.current === 'ja' ? 'en' : 'ja';
  const button = document.getElementById('language');
  button.textContent = other === 'ja' ? '日本語' : 'English';
  button.lang = other;
  button.setAttribute('aria-label', other === 'ja' ? '日本語で表示' : 'Show in English');
}

// The static texts of index.html, and the switch.
export function setUpLanguage() {
  for (const element of document.querySelectorAll('[data-ja]'))
    say(element, { en: element.textContent, ja: element.dataset.ja });
  for (const attribute of ['label', 'placeholder']) {
    for (const element of document.querySelectorAll(`[data-ja-${attribute}]`)) {
      const name = attribute === 'label' ? 'aria-label' : attribute;
      say(element, { en: element.getAttribute(name), ja: element.getAttribute(`data-ja-${attribute}`) }, name);
    }
  }
  document.getElementById('language').addEventListener('click', () => {
    language.current = language.current === 'ja' ? 'en' : 'ja';
    const url = new URL(location.href);
    url.searchParams.set('lang', language.current);
    history.replaceState(null, '', url);
    applyLanguage();
  });
  applyLanguage();
}
