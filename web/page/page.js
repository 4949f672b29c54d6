// The page around the show: the click-to-start overlay with the sound choice, the text
// panel (what the show prints: its start-up report and closing banner), the canvas with
// its border, full screen, the keys, the sound output, and the test and bench hooks.
//
//   index.html                         the show, started by a click
//   index.html?test=virtual&every=N    the whole show at once on the virtual clock; then
//       window.showResult = { frames, polls, crc32 }; &to=K stops after video frame K,
//       &key=K presses a key at show K, &sound=S also renders the first S seconds of the
//       sound through the page's worklet into window.showSound (base64 16-bit stereo)
//   index.html?bench                   the bench tool's scene figures
//   index.html?nosound                 the overlay's default is no sound
// While the show plays, window.showStatus = { scene, position, row, frames, audioTime }.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const terminal = $('terminal');
  const screen = $('screen');
  const canvas = $('picture');
  const overlay = $('overlay');
  const stage = $('stage');
  const context2d = canvas.getContext('2d', { alpha: false });
  const image = context2d.createImageData(320, 200);

  window.showStatus = null;
  window.showEnded = null;

  function print(text) {
    terminal.textContent += text + '\n';
    terminal.scrollTop = terminal.scrollHeight;
  }

  // --- the picture -------------------------------------------------------------------
  // The content is 336 x 256 units: the 320 x 240 picture (200 rows at 4:3) inside an
  // 8-unit border, as large as fits, sharp pixels.
  function layout() {
    const w = stage.clientWidth, h = stage.clientHeight;
    let cw = w, ch = Math.round(w * 256 / 336);
    if (ch > h) { ch = h; cw = Math.round(h * 336 / 256); }
    screen.style.width = cw + 'px';
    screen.style.height = ch + 'px';
  }
  window.addEventListener('resize', layout);
  layout();

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => {});
  }
  $('fullscreen').addEventListener('click', (e) => { toggleFullscreen(); e.currentTarget.blur(); });

  // --- keys ----------------------------------------------------------------------------
  // As DOS getch gives them: plain codes, cursor and function keys as 0 and a scan code.
  const keys = [];
  const extended = { ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
                     PageUp: 73, PageDown: 81, Insert: 82, Delete: 83, F12: 134 };
  let running = false;
  document.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (!running) {
      if (e.key === 'Enter' && !overlay.hidden) { e.preventDefault(); start(!params.has('nosound')); }
      return;
    }
    if (e.metaKey) return;
    let codes = null;
    if (e.key === 'Escape') codes = [27];
    else if (e.key === 'Enter') codes = [13];
    else if (e.key === 'Backspace') codes = [8];
    else if (e.key === 'Tab') codes = e.shiftKey ? [0, 15] : [9];
    else if (extended[e.key]) codes = [0, extended[e.key]];
    else if (/^F([1-9]|10)$/.test(e.key)) codes = [0, 58 + Number(e.key.slice(1))];
    else if (e.key.length === 1) {
      const c = e.key.charCodeAt(0);
      if (e.ctrlKey && /^[a-z]$/i.test(e.key)) codes = [e.key.toLowerCase().charCodeAt(0) - 96];
      else if (c < 127) codes = [c];
    }
    if (!codes) return;
    e.preventDefault();
    keys.push(...codes);
  });

  // --- sound -----------------------------------------------------------------------------
  const sound = { ctx: null, node: null, rate: 44100, epoch: 0, report: null, handed: 0, startTime: 0 };

  async function openSound() {
    const ctx = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    await ctx.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(ctx, 'show-output', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (e) => { if (e.data.epoch === sound.epoch) sound.report = e.data; };
    node.connect(ctx.destination);
    await ctx.resume();
    sound.ctx = ctx;
    sound.node = node;
    sound.rate = ctx.sampleRate;
  }

  function played() {
    const r = sound.report;
    if (!sound.ctx || !r) return 0;
    const moved = r.starved ? 0 : Math.max(0, sound.ctx.currentTime - r.time) * sound.rate;
    return Math.min(r.consumed + moved, sound.handed);
  }
  function latency() {
    const c = sound.ctx;
    return c ? ((c.outputLatency || 0) + (c.baseLatency || 0)) * sound.rate : 0;
  }

  // --- the show's side of the seams (Module.page) -------------------------------------------
  let shownMode = 3;
  let startMs = 0;
  const page = {
    options: {},
    setMode(mode) {
      shownMode = mode;
      screen.hidden = mode !== 0x13;
      terminal.hidden = mode === 0x13;
    },
    draw(ptr, border) {
      image.data.set(module.HEAPU8.subarray(ptr, ptr + 256000));
      context2d.putImageData(image, 0, 0);
      screen.style.backgroundColor = '#' + (border >>> 0).toString(16).padStart(6, '0');
    },
    takeKey() { return keys.length ? keys.shift() : -1; },
    audioReady() { return sound.node !== null; },
    audioStart(rate, channels) {
      if (!sound.node || rate !== sound.rate || channels !== 2) return false;
      sound.epoch += 1;
      sound.report = null;
      sound.handed = 0;
      sound.startTime = sound.ctx.currentTime;
      sound.node.port.postMessage({ type: 'reset', epoch: sound.epoch });
      return true;
    },
    audioPost(ptr, frames) {
      const samples = module.HEAP16.slice(ptr >> 1, (ptr >> 1) + frames * 2);
      sound.node.port.postMessage({ type: 'data', samples }, [samples.buffer]);
      sound.handed += frames;
    },
    audioPlayed: played,
    audioLatency: latency,
    audioStop() {
      if (sound.node) sound.node.port.postMessage({ type: 'flush' });
      sound.handed = played();
    },
    status(scene, position, row, frames) {
      const audioTime = sound.node ? Math.max(0, played() - latency()) / sound.rate
                                   : (performance.now() - startMs) / 1000;
      window.showStatus = { scene, position, row, frames, audioTime };
    },
    virtualDone(frames, polls, crcs, pollText, wav) {
      const lines = pollText.split('\n');
      lines.pop();
      const result = { frames, polls: lines, crc32: Array.from(crcs) };
      const seconds = Number(params.get('sound') || 0);
      if (seconds > 0) {
        renderSound(module.FS.readFile(wav), seconds).then((s) => {
          window.showSound = s;
          window.showResult = result;
        }, (e) => { console.error(e); window.showResult = { error: String(e) }; });
      } else {
        window.showResult = result;
      }
    },
  };

  // The first `seconds` of the show's sound (a WAV file of 16-bit stereo) through the
  // page's worklet in an OfflineAudioContext, back as 16-bit samples, base64.
  async function renderSound(wavBytes, seconds) {
    const view = new DataView(wavBytes.buffer, wavBytes.byteOffset, wavBytes.byteLength);
    let at = 12, data = -1, size = 0;
    while (at + 8 <= view.byteLength) {
      const id = String.fromCharCode(...wavBytes.subarray(at, at + 4));
      const n = view.getUint32(at + 4, true);
      if (id === 'data') { data = at + 8; size = n; break; }
      at += 8 + n + (n & 1);
    }
    if (data < 0) throw new Error('the show\'s WAV file has no data chunk');
    const frames = Math.min(Math.floor(size / 4), Math.round(seconds * 44100));
    const samples = new Int16Array(wavBytes.slice(data, data + frames * 4).buffer);
    const off = new OfflineAudioContext(2, frames, 44100);
    await off.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(off, 'show-output', { numberOfInputs: 0, outputChannelCount: [2],
                                                           processorOptions: { samples } });
    node.connect(off.destination);
    const buffer = await off.startRendering();
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    const out = new Int16Array(frames * 2);
    for (let i = 0; i < frames; ++i) {
      out[2 * i] = Math.max(-32768, Math.min(32767, Math.round(left[i] * 32768)));
      out[2 * i + 1] = Math.max(-32768, Math.min(32767, Math.round(right[i] * 32768)));
    }
    let text = '';
    const bytes = new Uint8Array(out.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  // --- starting ------------------------------------------------------------------------------
  let module = null;
  const ready = createShow({
    page,
    print,
    printErr: (text) => { print(text); console.warn(text); },
    locateFile: (name) => name,
    onExit: (status) => {
      running = false;
      window.showEnded = { status };
      page.setMode(3);
      if (sound.ctx) sound.ctx.close();
      $('ended').hidden = false;
    },
  }).then((m) => { module = m; return m; });

  async function start(withSound) {
    overlay.hidden = true;
    running = true;
    page.options.sound = withSound ? 1 : 0;
    if (withSound) {
      try {
        await openSound();
      } catch (e) {
        print('(no sound output on this page: ' + e.message + ')');
        page.options.sound = 0;
      }
    }
    const m = await ready;
    startMs = performance.now();
    page.setMode(3);
    m.callMain([]);
  }

  if (params.get('test') === 'virtual') {
    overlay.hidden = true;
    for (const name of ['every', 'to', 'key', 'sound']) if (params.has(name)) page.options[name] = Number(params.get(name));
    page.options.virtual = 1;
    ready.then((m) => { page.setMode(3); m.callMain([]); });
  } else if (params.has('bench')) {
    location.replace('bench.html' + location.search);
  } else {
    $('start-sound').addEventListener('click', (e) => { e.stopPropagation(); start(true); });
    $('start-quiet').addEventListener('click', (e) => { e.stopPropagation(); start(false); });
    overlay.addEventListener('click', () => start(!params.has('nosound')));
    ready.then(() => { $('loading').hidden = true; $('choices').hidden = false; });
  }
})();
