// Waiting for what the page does on its own time (the audio worklet's blocks and messages, the
// canvas it draws): every wait polls a condition inside the page until a deadline; none sleeps
// for a guessed while.

// Resolves with the value of predicate(...args) evaluated in the page once it is true; fails
// after options.timeout ms (20 s unless told), naming options.what. It is tried at every frame the
// page draws, or every options.polling ms (for a page behind another one, which draws none).
export async function waitUntil(page, predicate, options = {}, ...args) {
  const { timeout = 20000, what = 'the page', polling = 'raf' } = options;
  try {
    const handle = await page.waitForFunction(predicate, { timeout, polling }, ...args);
    return await handle.jsonValue();
  } catch (error) {
    if (error?.name === 'TimeoutError') throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    throw error;
  }
}

// Resolves once the page's audio clock has run the given seconds past where it stands now: what
// the page has played since, however long that takes the machine. Needs the page's tap.
export async function waitForAudioTime(page, seconds) {
  const start = await page.evaluate(() => window.tap.context.currentTime);
  await waitUntil(page, (until) => window.tap.context.currentTime >= until,
    { what: `${seconds} s more of the page's audio`, polling: 20 }, start + seconds);
}

// The captured blocks from the first one with sound, as one Int16Array of stereo frames.
export async function soundFromStart(page, blocks) {
  await waitUntil(page, (n) => {
    const b = window.dorvaneTest.blocks;
    const first = b.findIndex((block) => block.some((v) => v !== 0));
    return first >= 0 && b.length >= first + n;
  }, { timeout: 20000 }, blocks);
  const samples = await page.evaluate((n) => {
    const b = window.dorvaneTest.blocks;
    const first = b.findIndex((block) => block.some((v) => v !== 0));
    return b.slice(first, first + n).flatMap((block) => Array.from(block));
  }, blocks);
  return Int16Array.from(samples);
}
