// The page on the virtual clock against the native capture: every 7th show's frame memory
// (CRC-32) and every song poll for the whole show, and the first 10 s of the sound as the
// page's worklet renders it, sample for sample.
import { browser, crc32, fail, nativeCapture, serve, wavData } from './lib.mjs';

const every = 7;
const soundSeconds = 10;
const started = Date.now();
const native = nativeCapture(every);
const nativeCrcs = [];
for (let at = 0; at < native.frames.length; at += 64000) nativeCrcs.push(crc32(native.frames.subarray(at, at + 64000)));
const nativePolls = native.polls.split('\n').filter((l) => l !== '');
console.log(`native: ${nativeCrcs.length} shows kept, ${nativePolls.length} polls (${(Date.now() - started) / 1000} s)`);

const server = await serve();
const b = await browser();
try {
  const page = await b.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  const t0 = Date.now();
  await page.goto(`${server.url}index.html?test=virtual&every=${every}&sound=${soundSeconds}`);
  await page.waitForFunction(() => window.showResult, null, { timeout: 15 * 60 * 1000, polling: 500 });
  const result = await page.evaluate(() => window.showResult);
  const sound = Buffer.from(await page.evaluate(() => window.showSound || ''), 'base64');
  console.log(`page: ${result.crc32.length} shows kept, ${result.polls.length} polls, ${result.frames} frames ` +
              `(${(Date.now() - t0) / 1000} s)`);
  if (result.error) fail(`the page: ${result.error}`);
  if (errors.length) fail(`console errors: ${errors.join(' | ')}`);

  if (result.frames !== nativePolls.length) fail(`frames: page ${result.frames}, native ${nativePolls.length}`);
  const firstPoll = result.polls.findIndex((l, i) => l !== nativePolls[i]);
  if (result.polls.length !== nativePolls.length || firstPoll >= 0)
    fail(`polls differ (page ${result.polls.length}, native ${nativePolls.length}; first difference at poll ` +
         `${firstPoll >= 0 ? firstPoll : Math.min(result.polls.length, nativePolls.length)}: ` +
         `page "${result.polls[firstPoll]}", native "${nativePolls[firstPoll]}")`);
  const firstShow = result.crc32.findIndex((c, i) => c !== nativeCrcs[i]);
  if (result.crc32.length !== nativeCrcs.length || firstShow >= 0)
    fail(`frame CRCs differ (page ${result.crc32.length}, native ${nativeCrcs.length}; first difference at kept show ` +
         `${firstShow} = show ${firstShow * every})`);

  const pcm = wavData(native.wav).subarray(0, soundSeconds * 44100 * 4);
  if (sound.length !== pcm.length) fail(`sound: page ${sound.length} bytes, native ${pcm.length}`);
  else {
    const a = new Int16Array(sound.buffer, sound.byteOffset, sound.length / 2);
    const n = new Int16Array(pcm.buffer.slice(pcm.byteOffset, pcm.byteOffset + pcm.length));
    const at = a.findIndex((v, i) => v !== n[i]);
    if (at >= 0) fail(`sound differs first at sample ${at} (frame ${at >> 1}): page ${a[at]}, native ${n[at]}`);
  }
  if (!process.exitCode)
    console.log(`PASS: ${result.crc32.length} frame CRCs, ${result.polls.length} polls and ${soundSeconds} s of sound equal native`);
} finally {
  await b.close();
  server.close();
}
