// The page in real time, as a visitor starts it: a click on the overlay; within 12 s the
// audio clock runs; the song position and row follow the audio clock as the native show's
// polls place them; a frame is presented for every 70 Hz tick over at least 30 s; after
// the intro the canvas shows scene 1's picture; F11 and Alt+Enter do not end the show, Esc
// does, with the banner on the page; nothing is reported on the console.
import { browser, fail, nativeCapture, serve } from './lib.mjs';

const seconds = Number(process.env.REALTIME_SECONDS || 40);
const native = nativeCapture(1000000);
// Where each (position, row) starts on the song's clock: its first poll, 70 a second.
const rowStart = new Map();
native.polls.split('\n').forEach((line, k) => {
  const [position, , row] = line.split(' ');
  const key = `${position} ${row}`;
  if (line && !rowStart.has(key)) rowStart.set(key, k / 70);
});

const server = await serve();
const b = await browser();
try {
  const page = await b.newPage({ viewport: { width: 1024, height: 768 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}index.html`);
  await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
  await page.click('#start-sound');
  const clicked = Date.now();

  const status = () => page.evaluate(() => window.showStatus);
  let s = null;
  while (Date.now() - clicked < 12000) {
    s = await status();
    if (s && s.audioTime > 0.2) break;
    await page.waitForTimeout(100);
  }
  if (!s || !(s.audioTime > 0.2)) throw new Error(`the audio clock did not run within 12 s (status ${JSON.stringify(s)})`);
  console.log(`audio clock running ${(Date.now() - clicked) / 1000} s after the click`);

  // The status against the song's clock, twice a second; the screenshot once the intro is over.
  const samples = [];
  let shot = null;
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    await page.waitForTimeout(500);
    const t = await status();
    samples.push(t);
    if (!shot && t.scene === 1 && t.frames > 70) shot = await page.screenshot();
  }
  // In step: one offset between the audio clock and the song's clock (the output plays
  // silence from its opening until the song starts) puts every sample inside its row.
  let low = -Infinity, high = Infinity;
  for (const t of samples) {
    const start = rowStart.get(`${t.position} ${t.row}`);
    if (start === undefined) { fail(`status at a row the native show never polls: ${JSON.stringify(t)}`); continue; }
    const next = rowStart.get(`${t.position} ${t.row + 1}`) ?? rowStart.get(`${t.position + 1} 0`) ?? start + 1;
    low = Math.max(low, start - t.audioTime);
    high = Math.min(high, next - t.audioTime);
  }
  const slack = 0.03;   // the status and the clock are read a moment apart
  console.log(`${samples.length} status samples over ${seconds} s: position ${samples[0].position} row ${samples[0].row} ` +
              `to position ${samples.at(-1).position} row ${samples.at(-1).row}; the audio clock ` +
              `${(-(low + high) / 2).toFixed(3)} s ahead of the song, every sample within ${Math.max(0, low - high).toFixed(3)} s of it`);
  if (low > high + slack) fail(`the song status does not follow the audio clock: no one offset fits (${low.toFixed(3)} > ${high.toFixed(3)})`);

  // Frames presented against the song's time, from the first frame of scene 1.
  const first = samples.find((t) => t.frames > 0);
  const last = samples.at(-1);
  const songTime = last.audioTime - first.audioTime;
  const rate = (last.frames - first.frames) / songTime;
  console.log(`frames: ${last.frames - first.frames} presented in ${songTime.toFixed(2)} s of song time = ${rate.toFixed(2)} a second`);
  if (songTime < 20) fail(`only ${songTime.toFixed(1)} s of song time with frames`);
  if (rate < 70 * 0.95 || rate > 70 * 1.01) fail(`${rate.toFixed(2)} frames a second, not 70`);

  if (!shot) fail('no screenshot: scene 1 never showed 70 frames');
  else {
    // The screenshot's picture area (the canvas's place on the page): the middle band of
    // rows 40..159 holds the object.
    const box = await page.locator('#picture').boundingBox();
    const lit = await page.evaluate(async ({ png, box }) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const top = Math.round(box.y + box.height * 40 / 200), bottom = Math.round(box.y + box.height * 160 / 200);
      const d = g.getImageData(Math.round(box.x), top, Math.round(box.width), bottom - top).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 48) ++n;
      return n / (d.length / 4);
    }, { png: shot.toString('base64'), box });
    console.log(`scene 1 screenshot: ${(lit * 100).toFixed(1)} % of the middle band lit`);
    if (lit < 0.02) fail('the screenshot after the intro is black in the middle band');
  }

  // F11 and Alt+Enter toggle full screen and are not keys for the show.
  for (const key of ['F11', 'Alt+Enter']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
    if (await page.evaluate(() => window.showEnded)) fail(`${key} ended the show`);
  }
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.showEnded, null, { timeout: 10000 });
  const end = await page.evaluate(() => ({ status: window.showEnded.status,
                                           text: document.getElementById('terminal').textContent,
                                           shown: !document.getElementById('terminal').hidden }));
  if (end.status !== 0) fail(`the show ended with status ${end.status}`);
  if (!end.shown || !end.text.includes('The show has ended. Thank you for watching!'))
    fail(`no banner on the page after Esc: "${end.text}"`);
  if (!end.text.includes('Loading music')) fail(`no start-up report on the page: "${end.text}"`);
  if (errors.length) fail(`console errors: ${errors.join(' | ')}`);
  if (!process.exitCode) console.log('PASS: real time');
} finally {
  await b.close();
  server.close();
}
