// Each scene's frame time in the page's wasm against the native bench on this machine:
// the bench page (bench.html) in headless chromium and NATIVE_BUILD/bench, the same
// figures, side by side. A measurement, not a test: it prints the table and fails only
// when a figure is missing.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchSite, browser, fail, nativeBuild, serve } from './lib.mjs';

const only = process.env.BENCH_ONLY ?? 'scene';
const dir = mkdtempSync(join(tmpdir(), 'web-bench-'));
execFileSync(join(nativeBuild, 'bench'), ['--data', join(nativeBuild, 'data'), '--only', only, '--json', join(dir, 'native.json')],
             { stdio: 'ignore' });
const native = readFileSync(join(dir, 'native.json'), 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));

const server = await serve(benchSite);
const b = await browser();
let web = [];
try {
  const page = await b.newPage();
  await page.goto(`${server.url}bench.html?only=${encodeURIComponent(only)}`);
  await page.waitForFunction(() => window.benchResult, null, { timeout: 10 * 60 * 1000, polling: 500 });
  web = (await page.evaluate(() => window.benchResult)).figures;
} finally {
  await b.close();
  server.close();
}
console.log(`${'figure'.padEnd(34)} ${'native us'.padStart(10)} ${'web us'.padStart(10)} ${'web/native'.padStart(10)}`);
for (const n of native) {
  const w = web.find((f) => f.name === n.name);
  if (!w) { fail(`the page has no figure "${n.name}"`); continue; }
  console.log(`${n.name.padEnd(34)} ${n.us.toFixed(1).padStart(10)} ${w.us.toFixed(1).padStart(10)} ${(w.us / n.us).toFixed(2).padStart(10)}`);
}
