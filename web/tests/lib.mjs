// What the page's tests share: the site served on a free port of 127.0.0.1, Debian's
// chromium headless through playwright-core, the native reference outputs.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.WEB_SITE || join(repo, 'build-web/site');
export const benchSite = join(repo, 'build-web/bench');
export const nativeBuild = process.env.NATIVE_BUILD || join(repo, 'build');

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

export async function serve(dir = site) {
  // A site already served elsewhere (the release's test serves the web zip unpacked).
  if (process.env.WEB_URL && dir === site) return { url: process.env.WEB_URL, close: () => {} };
  const child = spawn(process.execPath, [join(repo, 'web/serve.mjs'), dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, bad) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) ok(m[0]);
    });
    child.on('exit', (code) => bad(new Error(`the server ended (status ${code})`)));
  });
  return { url, close: () => child.kill() };
}

export async function browser() {
  const executablePath = process.env.CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  if (!executablePath) throw new Error('no chromium found (Debian: apt-get install chromium)');
  return chromium.launch({ executablePath, headless: true,
                           args: ['--autoplay-policy=no-user-gesture-required', '--no-sandbox'] });
}

// The native capture's outputs for the whole show (every 7th show, the polls, the sound),
// made once into a temporary folder.
export function nativeCapture(every) {
  const capture = join(nativeBuild, 'capture');
  if (!existsSync(capture)) throw new Error(`no native capture at ${capture} (build the project first)`);
  const dir = mkdtempSync(join(tmpdir(), 'web-native-'));
  execFileSync(capture, ['--data', join(nativeBuild, 'data'), '--frames', join(dir, 'frames'), '--every', String(every),
                         '--polls', join(dir, 'polls'), '--wav', join(dir, 'sound.wav')], { stdio: ['ignore', 'ignore', 'pipe'] });
  return {
    frames: readFileSync(join(dir, 'frames')),
    polls: readFileSync(join(dir, 'polls'), 'utf8'),
    wav: readFileSync(join(dir, 'sound.wav')),
    dir,
  };
}

// zlib's CRC-32.
const table = new Uint32Array(256).map((_, i) => {
  let c = i;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
export function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The PCM bytes of a WAV file's data chunk.
export function wavData(wav) {
  let at = 12;
  while (at + 8 <= wav.length) {
    const id = wav.toString('latin1', at, at + 4);
    const n = wav.readUInt32LE(at + 4);
    if (id === 'data') return wav.subarray(at + 8, at + 8 + n);
    at += 8 + n + (n & 1);
  }
  throw new Error('no data chunk in the WAV file');
}
