// The page as visitors meet it, in headless chromium, the long runs side by side with the
// short checks:
// - the whole show in real time with "No sound", and with sound where the worklet cannot
//   be had (no AudioWorklet, as on a plain-http host): the page falls back to no sound and
//   says so; each ends by itself, status 0. A site without worklet.js does the same;
// - with sound under a busy main thread (1 s stalls every 10 s): no gap in the sound, the
//   song status in step with the audio clock; the sound stopped by the browser and the
//   page hidden: the show waits (its frames and song stand still) and goes on in step;
// - the slow-timer warning (asked for) goes on with a click; on a loaded machine the page
//   never shows it;
// - loading shows its progress; each load failure says what is wrong: a missing show.js,
//   show.wasm or show.data, a damaged show.wasm, the page opened from file://, JavaScript
//   off;
// - the browser's own keys stay the browser's and do not end the show; the Enter that
//   starts the show does not end it;
// - the controls: about line, icon and sharing tags, mute and volume, the end button and
//   "Play again", "Tap to start" on a touch screen, #scale=integer, the full-screen button
//   hidden in full screen;
// - scene 5 on the virtual clock from its first frame: the native capture's --scene 5; in
//   real time (#scene=5) at scene 5 at once, the song where the capture has it;
// - the server's compressed copies and validators, and a second visit offline.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { browser, crc32, fail, nativeBuild, serve, site } from './lib.mjs';

const started = Date.now();
const log = (text) => console.log(`[${((Date.now() - started) / 1000).toFixed(0).padStart(3)} s] ${text}`);
const server = await serve();
const b = await browser();

async function newPage(options = {}, url = 'index.html') {
  const context = await b.newContext({ viewport: { width: 1024, height: 768 }, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  if (url) await page.goto(server.url + url);
  return page;
}
const status = (page) => page.evaluate(() => window.showStatus);
const ended = (page) => page.evaluate(() => window.showEnded);

// The whole show in real time, ending by itself.
async function wholeShow(name, setUp, button, wantText) {
  // The offline copy's worker would fetch past the test's routes.
  const page = await newPage({ serviceWorkers: 'block' }, null);
  await setUp(page);
  await page.goto(server.url + 'index.html');
  await page.waitForSelector(button, { state: 'visible', timeout: 60000 });
  await page.click(button);
  const clicked = Date.now();
  await page.waitForFunction(() => window.showEnded, null, { timeout: 400000, polling: 1000 });
  const seconds = (Date.now() - clicked) / 1000;
  const end = await ended(page);
  const text = await page.textContent('#terminal');
  log(`${name}: ended by itself after ${seconds.toFixed(1)} s, status ${end.status}`);
  if (end.status !== 0) fail(`${name}: status ${end.status}`);
  if (seconds < 150) fail(`${name}: the show ended after ${seconds.toFixed(1)} s, not in real time`);
  if (!text.includes('The show has ended. Thank you for watching!')) fail(`${name}: no banner: "${text}"`);
  for (const t of wantText) if (!text.includes(t)) fail(`${name}: the page does not say "${t}": "${text}"`);
  if (page.errors.length) fail(`${name}: console errors: ${page.errors.join(' | ')}`);
  await page.context().close();
}

// Samples of the status at one offset from the song's clock (as the native polls place
// each row): the largest distance from a common offset, in seconds.
const native = (() => {
  const dir = mkdtempSync(join(tmpdir(), 'web-page-'));
  execFileSync(join(nativeBuild, 'capture'), ['--data', join(nativeBuild, 'data'), '--polls', join(dir, 'polls')],
               { stdio: ['ignore', 'ignore', 'pipe'] });
  const rowStart = new Map();
  readFileSync(join(dir, 'polls'), 'utf8').split('\n').forEach((line, k) => {
    const [position, , row] = line.split(' ');
    if (line && !rowStart.has(`${position} ${row}`)) rowStart.set(`${position} ${row}`, k / 70);
  });
  return { rowStart };
})();
function stepError(samples) {
  let low = -Infinity, high = Infinity;
  for (const t of samples) {
    const start = native.rowStart.get(`${t.position} ${t.row}`);
    if (start === undefined) return Infinity;
    const next = native.rowStart.get(`${t.position} ${t.row + 1}`) ?? native.rowStart.get(`${t.position + 1} 0`) ?? start + 1;
    low = Math.max(low, start - t.audioTime);
    high = Math.min(high, next - t.audioTime);
  }
  return Math.max(0, low - high);
}

async function startWithSound(page) {
  await page.waitForSelector('#start-sound', { state: 'visible', timeout: 60000 });
  await page.click('#start-sound');
  await page.waitForFunction(() => window.showStatus && window.showStatus.audioTime > 0.5, null, { timeout: 20000 });
}

// 1 s stalls of the main thread every 10 s: the sound has no gap and the status stays in
// step. Then the sound stopped by the browser, and the page hidden.
async function stallsAndPauses() {
  const page = await newPage();
  await startWithSound(page);
  await page.waitForTimeout(2000);
  const before = (await status(page)).underruns;
  await page.evaluate(() => {
    window.stalls = 0;
    window.stallTimer = setInterval(() => {
      const t = performance.now();
      while (performance.now() - t < 1000);
      ++window.stalls;
    }, 10000);
  });
  const samples = [];
  const until = Date.now() + 31000;
  while (Date.now() < until) {
    await page.waitForTimeout(400);
    samples.push(await status(page));
  }
  const stalls = await page.evaluate(() => { clearInterval(window.stallTimer); return window.stalls; });
  const last = samples.at(-1);
  log(`stalls: ${stalls} stalls of 1 s in 31 s; ${last.underruns} underruns (${before} before the stalls); ` +
      `in step within ${stepError(samples).toFixed(3)} s`);
  if (stalls < 3) fail(`stalls: only ${stalls} stalls happened`);
  if (last.underruns !== 0) fail(`stalls: the sound had ${last.underruns} gaps (render quanta of silence)`);
  const slack = 0.03;   // as in the real-time test: the status and the clock are read a moment apart
  if (stepError(samples) > slack) fail(`stalls: the song status left the audio clock by ${stepError(samples).toFixed(3)} s`);

  // Held: nothing moves for a second; the notice says why where there is something to do.
  async function held(name, hold, release, notice) {
    await hold();
    await page.waitForTimeout(300);
    const a = await status(page);
    await page.waitForTimeout(1200);
    const b2 = await status(page);
    const text = (await page.isVisible('#notice')) ? await page.textContent('#notice') : '';
    if (a.frames !== b2.frames || a.row !== b2.row || a.position !== b2.position || Math.abs(a.audioTime - b2.audioTime) > 0.01)
      fail(`${name}: the show went on while held (${JSON.stringify(a)} then ${JSON.stringify(b2)})`);
    if (notice && !text.includes(notice)) fail(`${name}: the notice says "${text}", not "${notice}"`);
    await release();
    await page.waitForTimeout(1500);
    const c = await status(page);
    if (!(c.frames > b2.frames + 50)) fail(`${name}: the show did not go on (${JSON.stringify(b2)} then ${JSON.stringify(c)})`);
    samples.push(c);
    log(`${name}: held for 1.2 s at frame ${b2.frames}, then on to frame ${c.frames}; notice "${text}"`);
  }
  await held('sound stopped by the browser', () => page.evaluate(() => window.showTest.audioContext().suspend()),
             () => page.click('#stage', { position: { x: 500, y: 400 } }), 'The browser has stopped the sound');
  const setVisibility = (state) => page.evaluate((state) => {
    Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  await held('page hidden', () => setVisibility('hidden'), () => setVisibility('visible'), null);
  for (let i = 0; i < 5; ++i) { await page.waitForTimeout(400); samples.push(await status(page)); }
  const error = stepError(samples);
  log(`after the pauses: in step within ${error.toFixed(3)} s; ${samples.at(-1).underruns} underruns`);
  if (error > slack) fail(`pauses: the song status left the audio clock by ${error.toFixed(3)} s`);
  if (page.errors.length) fail(`stalls and pauses: console errors: ${page.errors.join(' | ')}`);
  await page.context().close();
}

// The short checks, one after the other.
async function shortChecks() {
  // Load failures.
  const damaged = new Uint8Array(4096).fill(7);
  for (const [name, route, want] of [
    ['no show.js', (r) => r.fulfill({ status: 404, body: 'not found' }), 'show.js could not be loaded'],
    ['no show.wasm', (r) => r.fulfill({ status: 404, body: 'not found' }), 'show.wasm could not be loaded (404'],
    ['no show.data', (r) => r.fulfill({ status: 404, body: 'not found' }), 'show.data could not be loaded (404'],
    ['damaged show.wasm', (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: Buffer.from(damaged) }),
     'could not be started'],
  ]) {
    const page = await newPage({ serviceWorkers: 'block' }, null);
    const file = name.split(' ').pop();
    await page.route(`**/${file}`, route);
    await page.goto(server.url + 'index.html');
    await page.waitForSelector('#problem', { state: 'visible', timeout: 30000 }).catch(() => {});
    const text = (await page.isVisible('#problem')) ? await page.textContent('#problem') : '(no message)';
    log(`${name}: "${text}"`);
    if (!text.includes(want)) fail(`${name}: the message is "${text}", wanted "${want}"`);
    if (await page.isVisible('#loading')) fail(`${name}: still "Loading…"`);
    await page.context().close();
  }
  {
    const page = await newPage({}, null);
    await page.goto(pathToFileURL(join(site, 'index.html')).href);
    await page.waitForSelector('#problem', { state: 'visible', timeout: 10000 }).catch(() => {});
    const text = await page.textContent('#problem');
    log(`file://: "${text}"`);
    if (!text.includes('serve this folder over http')) fail(`file://: the message is "${text}"`);
    await page.context().close();
  }
  {
    const page = await newPage({ javaScriptEnabled: false }, null);
    await page.goto(server.url + 'index.html');
    const text = await page.evaluate(() => document.body.innerText).catch(() => '');
    log(`no JavaScript: "${text.replace(/\s+/g, ' ')}"`);
    if (!text.includes('enable JavaScript') || text.includes('Loading')) fail(`no JavaScript: no message ("${text}")`);
    await page.context().close();
  }

  // Progress: with the data held back, the wasm's bytes are counted against the whole.
  {
    const page = await newPage({ serviceWorkers: 'block' }, null);
    await page.route('**/show.data', async (r) => { await new Promise((ok) => setTimeout(ok, 2000)); await r.continue(); });
    await page.goto(server.url + 'index.html');
    await page.waitForTimeout(1000);
    const text = await page.textContent('#loading');
    const m = text.match(/Loading… ([\d,]+) of ([\d,]+) KB/);
    const [have, total] = m ? [m[1], m[2]].map((n) => Number(n.replace(/,/g, ''))) : [0, 0];
    log(`progress with the data held back: "${text}"`);
    if (!m || !(have > 0 && have < total)) fail(`no progress while loading: "${text}"`);
    await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
    await page.context().close();
  }

  // A site without worklet.js: with sound asked for, the show plays without and says so.
  {
    const copy = mkdtempSync(join(tmpdir(), 'web-site-'));
    cpSync(site, copy, { recursive: true });
    rmSync(join(copy, 'worklet.js'));
    rmSync(join(copy, 'worklet.js.gz'), { force: true });
    rmSync(join(copy, 'worklet.js.br'), { force: true });
    const own = await serve(copy);
    const page = await newPage({ serviceWorkers: 'block' }, null);
    await page.goto(own.url + 'index.html');
    await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
    await page.click('#start-sound');
    await page.waitForFunction(() => window.showStatus && window.showStatus.audioTime > 1, null, { timeout: 30000 });
    const text = await page.textContent('#terminal');
    log(`no worklet.js: "${text.split('\n')[0]}"`);
    if (!text.includes('no sound output on this page') || !text.includes('Using No Sound'))
      fail(`no worklet.js: the page does not say it plays without sound: "${text}"`);
    await page.click('#end');
    await page.waitForFunction(() => window.showEnded, null, { timeout: 20000 });
    if ((await ended(page)).status !== 0) fail('no worklet.js: the show did not end with status 0');
    await page.context().close();
    own.close();
    rmSync(copy, { recursive: true, force: true });
  }

  // The page's front: progress, about line, icon and sharing tags, all served.
  {
    const page = await newPage();
    await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
    const front = await page.evaluate(async () => {
      const get = (sel, attr) => document.querySelector(sel)?.getAttribute(attr);
      const icon = get('link[rel=icon]', 'href'), image = get('meta[property="og:image"]', 'content');
      const types = [];
      for (const f of [icon, image, get('link[rel=manifest]', 'href')]) {
        const r = await fetch(f);
        types.push(`${f} ${r.status} ${r.headers.get('Content-Type')}`);
      }
      return { about: document.getElementById('about').textContent, title: get('meta[property="og:title"]', 'content'),
               description: get('meta[name=description]', 'content'), types,
               hint: document.getElementById('start-hint').textContent };
    });
    log(`front: about "${front.about}", ${front.types.join(', ')}, hint "${front.hint}"`);
    if (!/^kuvakalastamo \d+\.\d+\.\d+/.test(front.about)) fail(`no about line with the version: "${front.about}"`);
    if (!front.title || !front.description) fail('no title or description for sharing');
    if (front.types.some((t) => !/ 200 (image\/png|application\/manifest\+json)$/.test(t))) fail(`not served: ${front.types}`);
    if (front.hint !== 'Click to start') fail(`the hint is "${front.hint}" without a touch screen`);

    // Keys: Enter starts and, held (repeats), does not end the show; the browser's own keys
    // are left to the browser (not prevented) and do not end it either.
    await page.evaluate(() => {
      window.keyLog = [];
      window.addEventListener('keydown', (e) => { window.keyLog.push([e.key, e.defaultPrevented]); e.preventDefault(); });
    });
    await page.keyboard.down('Enter');
    for (let i = 0; i < 3; ++i) { await page.waitForTimeout(100); await page.keyboard.down('Enter'); }
    await page.keyboard.up('Enter');
    await page.waitForFunction(() => window.showStatus && window.showStatus.frames > 20, null, { timeout: 30000 });
    for (const key of ['F5', 'Control+r', 'Control+Equal', 'Control+Minus', 'Alt+ArrowLeft', 'Control+w', 'F12']) {
      await page.keyboard.press(key);
    }
    await page.waitForTimeout(1000);
    const keys = await page.evaluate(() => window.keyLog);
    const prevented = keys.filter(([k, p]) => p && k !== 'Enter').map(([k]) => k);
    log(`keys: ${keys.length} key events, prevented by the page: ${prevented.join(' ') || 'none'}; ended ${JSON.stringify(await ended(page))}`);
    if (prevented.length) fail(`the page kept the browser's keys ${prevented.join(', ')}`);
    if (await ended(page)) fail('the browser\'s keys or the starting Enter ended the show');

    // Mute and volume act on the sound's gain.
    await page.click('#mute');
    const mutedGain = await page.evaluate(() => window.showTest.gain());
    await page.click('#mute');
    await page.fill('#volume', '40');
    await page.dispatchEvent('#volume', 'input');
    const gain = await page.evaluate(() => window.showTest.gain());
    log(`mute: gain ${mutedGain}; volume 40: gain ${gain}`);
    if (mutedGain !== 0 || Math.abs(gain - 0.4) > 1e-6) fail(`mute and volume: gains ${mutedGain} and ${gain}`);

    // Full screen hides its button; the end button ends the show; "Play again" starts anew.
    await page.keyboard.press('F11');
    await page.waitForTimeout(500);
    const inFull = await page.evaluate(() => !!document.fullscreenElement);
    const buttonShown = await page.isVisible('#fullscreen');
    log(`full screen: ${inFull}, its button shown ${buttonShown}`);
    if (inFull && buttonShown) fail('the full-screen button is shown in full screen');
    if (!inFull) log('full screen: not available in this browser (not checked)');
    await page.keyboard.press('F11');
    await page.click('#end');
    await page.waitForFunction(() => window.showEnded, null, { timeout: 20000 });
    const end = await ended(page);
    if (end.status !== 0) fail(`the end button: status ${end.status}`);
    if (!(await page.isVisible('#again'))) fail('no "Play again" after the show');
    await page.click('#again');
    await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
    log(`end button: status ${end.status}; "Play again" shows the start again`);
    if (page.errors.length) fail(`front: console errors: ${page.errors.join(' | ')}`);
    await page.context().close();
  }

  // A touch screen: "Tap to start", a tap starts; whole pixels with #scale=integer.
  {
    const page = await newPage({ hasTouch: true, isMobile: true, viewport: { width: 800, height: 600 } },
                               'index.html#scale=integer');
    await page.waitForSelector('#start-quiet', { state: 'visible', timeout: 30000 });
    const hint = await page.textContent('#start-hint');
    await page.tap('#start-quiet');
    await page.waitForFunction(() => window.showStatus && window.showStatus.frames > 5, null, { timeout: 30000 });
    const box = await page.locator('#screen').boundingBox();
    log(`touch: "${hint}"; #scale=integer: ${box.width} x ${box.height}`);
    if (hint !== 'Tap to start') fail(`touch screen: the hint is "${hint}"`);
    if (box.width % 336 !== 0 || box.height % 256 !== 0 || box.width / 336 !== box.height / 256)
      fail(`#scale=integer: the screen is ${box.width} x ${box.height}, not a whole multiple of 336 x 256`);
    await page.tap('#end');
    await page.waitForFunction(() => window.showEnded, null, { timeout: 20000 });
    await page.context().close();
  }

  // The slow-timer warning goes on with a click; on a loaded machine no warning at all.
  {
    const page = await newPage({}, 'index.html?slowtimer');
    await page.waitForSelector('#start-quiet', { state: 'visible', timeout: 30000 });
    await page.click('#start-quiet');
    await page.waitForSelector('#notice', { state: 'visible', timeout: 10000 }).catch(() => {});
    const notice = (await page.isVisible('#notice')) ? await page.textContent('#notice') : '';
    await page.mouse.click(500, 400);
    await page.waitForFunction(() => window.showStatus && window.showStatus.frames > 5, null, { timeout: 30000 }).catch(() => {});
    const s = await status(page);
    log(`slow timer: notice "${notice}"; after a click: ${JSON.stringify(s)}`);
    if (!notice.includes('to go on')) fail(`slow timer: no notice to go on ("${notice}")`);
    if (!s || !(s.frames > 5)) fail('slow timer: a click did not go on with the show');
    await page.context().close();
  }
  {
    const page = await newPage({}, null);
    // Four workers spinning load the machine while the show starts.
    await page.addInitScript(() => {
      const spin = URL.createObjectURL(new Blob(['for (;;) {}'], { type: 'text/javascript' }));
      window.spinners = [0, 1, 2, 3].map(() => new Worker(spin));
    });
    await page.goto(server.url + 'index.html');
    await page.waitForSelector('#start-quiet', { state: 'visible', timeout: 60000 });
    await page.click('#start-quiet');
    await page.waitForFunction(() => window.showStatus, null, { timeout: 30000 });
    const text = await page.textContent('#terminal');
    const notice = await page.isVisible('#notice');
    log(`loaded machine: warning ${text.includes('synkkirutiini')}, notice ${notice}`);
    if (text.includes('synkkirutiini') || notice) fail(`loaded machine: the refresh warning was shown: "${text}"`);
    await page.context().close();
  }

  // Scene 5 from its first frame: the native capture's --scene 5 over 5 s, frame for frame.
  {
    const dir = mkdtempSync(join(tmpdir(), 'web-scene-'));
    execFileSync(join(nativeBuild, 'capture'), ['--data', join(nativeBuild, 'data'), '--scene', '5', '--seconds', '5',
                                                '--frames', join(dir, 'frames'), '--polls', join(dir, 'polls')],
                 { stdio: ['ignore', 'ignore', 'pipe'] });
    const frames = readFileSync(join(dir, 'frames'));
    const crcs = [];
    for (let at = 0; at < frames.length; at += 64000) crcs.push(crc32(frames.subarray(at, at + 64000)));
    const polls = readFileSync(join(dir, 'polls'), 'utf8').split('\n').filter((l) => l);
    const page = await newPage({}, `index.html?test=virtual&scene=5&polls=${polls.length}`);
    await page.waitForFunction(() => window.showResult, null, { timeout: 300000, polling: 500 });
    const r = await page.evaluate(() => window.showResult);
    const sameCrcs = r.crc32.length === crcs.length && r.crc32.every((c, i) => c === crcs[i]);
    const samePolls = r.polls.length === polls.length && r.polls.every((p, i) => p === polls[i]);
    log(`scene 5: ${r.crc32.length} frames and ${r.polls.length} polls (native ${crcs.length}, ${polls.length}); ` +
        `the same: ${sameCrcs && samePolls}`);
    if (!sameCrcs || !samePolls) fail('scene 5 on the page differs from the native capture\'s --scene 5');
    await page.context().close();
  }

  // #scene=5 in real time: played ahead, the show is at scene 5 at once, with the song
  // where the native capture has it at that scene's first frame, and plays on from there.
  {
    const dir = mkdtempSync(join(tmpdir(), 'web-scene-'));
    execFileSync(join(nativeBuild, 'capture'), ['--data', join(nativeBuild, 'data'), '--scene', '5', '--seconds', '1',
                                                '--polls', join(dir, 'polls')], { stdio: ['ignore', 'ignore', 'pipe'] });
    const firstPosition = Number(readFileSync(join(dir, 'polls'), 'utf8').split(' ')[0]);
    const page = await newPage({}, 'index.html#scene=5');
    await page.waitForSelector('#start-sound', { state: 'visible', timeout: 30000 });
    const clicked = Date.now();
    await page.click('#start-sound');
    await page.waitForFunction(() => window.showStatus && window.showStatus.scene >= 5, null, { timeout: 30000, polling: 20 });
    const seconds = (Date.now() - clicked) / 1000;
    const first = await status(page);
    await page.waitForTimeout(2000);
    const later = await status(page);
    log(`#scene=5: ${JSON.stringify(first)} ${seconds.toFixed(2)} s after the click (native: position ${firstPosition}); ` +
        `2 s later frame ${later.frames}, position ${later.position} row ${later.row}`);
    if (first.scene !== 5 || first.position !== firstPosition || first.frames > 70 || seconds > 10)
      fail(`#scene=5 started at ${JSON.stringify(first)}, ${seconds.toFixed(2)} s after the click`);
    if (!(later.frames - first.frames > 100) || later.scene !== 5) fail(`#scene=5 did not play on: ${JSON.stringify(later)}`);
    await page.click('#end');
    await page.waitForFunction(() => window.showEnded, null, { timeout: 20000 });
    await page.context().close();
  }

  // The server: compressed copies, validators, 304 for what the browser has.
  {
    const url = server.url + 'show.wasm';
    const first = await fetch(url, { headers: { 'Accept-Encoding': 'gzip' } });
    const body = Buffer.from(await first.arrayBuffer());
    const etag = first.headers.get('ETag');
    const again = await fetch(url, { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': etag } });
    log(`server: ${first.status} ${first.headers.get('Content-Encoding')} ${first.headers.get('Content-Length')} bytes, ` +
        `ETag ${etag}; again: ${again.status}`);
    if (first.headers.get('Content-Encoding') !== 'gzip' || body.length !== readFileSync(join(site, 'show.wasm')).length)
      fail('server: show.wasm not sent gzipped (or not whole)');
    if (!etag || again.status !== 304) fail(`server: no 304 for a file the browser has (${again.status})`);
  }
}

// A second visit without the server: the offline copy plays.
async function offline() {
  const own = await serve();
  const context = await b.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  await page.goto(own.url + 'index.html');
  await page.waitForSelector('#start-quiet', { state: 'visible', timeout: 30000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async () => (await caches.keys()).length > 0 &&
                                          (await (await caches.open((await caches.keys())[0])).keys()).length >= 10,
                             null, { timeout: 30000 });
  own.close();
  await new Promise((ok) => setTimeout(ok, 500));
  const second = await context.newPage();
  await second.goto(own.url + 'index.html');
  await second.waitForSelector('#start-quiet', { state: 'visible', timeout: 30000 }).catch(() => {});
  const ok = await second.isVisible('#start-quiet');
  if (ok) {
    await second.click('#start-quiet');
    await second.waitForFunction(() => window.showStatus && window.showStatus.frames > 10, null, { timeout: 30000 }).catch(() => {});
  }
  const s = await second.evaluate(() => window.showStatus);
  log(`offline: second visit with the server stopped: start shown ${ok}, ${s ? s.frames : 0} frames played`);
  if (!ok || !s || !(s.frames > 10)) fail('offline: the second visit did not play without the server');
  await context.close();
}

// The first picture after the click.
async function firstFrame() {
  const page = await newPage();
  await page.waitForSelector('#start-quiet', { state: 'visible', timeout: 30000 });
  await page.click('#start-quiet');
  await page.waitForFunction(() => window.showFirstFrame !== null, null, { timeout: 10000 });
  const ms = await page.evaluate(() => window.showFirstFrame);
  log(`first frame ${ms.toFixed(0)} ms after the click`);
  if (ms > 2000) fail(`the first frame came ${ms.toFixed(0)} ms after the click`);
  await page.context().close();
}

try {
  await Promise.all([
    wholeShow('No sound', async () => {}, '#start-quiet', ['Using No Sound']),
    // As on a plain-http host (not localhost): the page has no AudioWorklet.
    wholeShow('no worklet', (page) => page.addInitScript(() => {
      Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    }), '#start-sound', ['no sound output on this page', 'Using No Sound']),
    (async () => {
      await firstFrame();
      await stallsAndPauses();
      await shortChecks();
      await offline();
    })(),
  ]);
  if (!process.exitCode) log('PASS: the page as visitors meet it');
} finally {
  await b.close();
  server.close();
}
