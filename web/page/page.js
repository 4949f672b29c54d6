// The page around the show: loading (with progress, and a message for each way it can
// fail), the click-to-start overlay with the sound choice, the text panel (what the show
// prints: its start-up report and closing banner), the canvas with its border, full
// screen, mute and volume, the keys, the sound output, pausing while the page is hidden or
// its sound is stopped by the browser, the offline copy, and the test hooks.
//
//   index.html                         the show, started by a click or tap
//   index.html#scene=N                 from the first frame of scene N (1..7), played
//                                      ahead to it without drawing, as demo --scene does
//   index.html#scale=integer           the picture at a whole number of pixels per unit
//   index.html?nosound                 the overlay's default is no sound
//   index.html?test=virtual&every=N    the whole show at once on the virtual clock; then
//       window.showResult = { frames, polls, crc32 }; &to=K stops after video frame K,
//       &key=K presses a key at show K, &scene=N writes from scene N's first frame on
//       (&polls=K: K polls from there),
//       &sound=S also renders the first S seconds of the sound through the page's worklet
//       into window.showSound (base64 16-bit stereo)
//   index.html?slowtimer               the show as on a machine whose timer cannot keep
//                                      the rate (its warning, and the tap that goes on)
// While the show plays, window.showStatus = { scene, position, row, frames, audioTime,
// underruns }; window.showFirstFrame is the time from the click to the first picture (ms);
// window.showProblem the message of a failed load.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const hash = new URLSearchParams(location.hash.slice(1));
  const $ = (id) => document.getElementById(id);
  const terminal = $('terminal');
  const screen = $('screen');
  const canvas = $('picture');
  const overlay = $('overlay');
  const stage = $('stage');
  const context2d = canvas.getContext('2d', { alpha: false });
  const image = context2d.createImageData(320, 200);
  const touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  // The sizes of the site's files, written in by the build (for the progress when a host
  // sends them compressed).
  const sizes = {/*SIZES*/};

  window.showStatus = null;
  window.showEnded = null;
  window.showFirstFrame = null;
  // For the tests: the page's sound output, and its gain.
  window.showTest = { audioContext: () => sound.ctx, gain: () => (sound.gain ? sound.gain.gain.value : null) };

  function print(text) {
    terminal.textContent += text + '\n';
    terminal.scrollTop = terminal.scrollHeight;
  }

  // A load failure: what went wrong and what to do, in place of the overlay's choices.
  function problem(text) {
    $('loading').hidden = true;
    $('choices').hidden = true;
    const p = $('problem');
    p.textContent = text;
    p.hidden = false;
    window.showProblem = text;
  }

  // --- the picture -------------------------------------------------------------------
  // The content is 336 x 256 units: the 320 x 240 picture (200 rows at 4:3) inside an
  // 8-unit border, as large as fits, sharp pixels; #scale=integer keeps whole pixels.
  const wholeScale = hash.get('scale') === 'integer';
  function layout() {
    const w = stage.clientWidth, h = stage.clientHeight;
    let cw, ch;
    const k = Math.floor(Math.min(w / 336, h / 256) * devicePixelRatio) / devicePixelRatio;
    if (wholeScale && Math.floor(Math.min(w / 336, h / 256) * devicePixelRatio) >= 1) {
      cw = 336 * k;
      ch = 256 * k;
    } else {
      cw = w;
      ch = Math.round(w * 256 / 336);
      if (ch > h) { ch = h; cw = Math.round(h * 336 / 256); }
    }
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
  // In full screen the button has nothing to offer (F11, Esc or the browser's own leave it).
  document.addEventListener('fullscreenchange', () => { $('fullscreen').hidden = !!document.fullscreenElement; });

  // --- pausing -------------------------------------------------------------------------
  // The show's clock is the page's clock less the time the show was held: while the page is
  // hidden, and while the browser keeps the sound stopped. The show and its sound stop
  // together and go on in step.
  const hold = { since: null, total: 0, reasons: new Set() };
  function now() { return (hold.since ?? performance.now()) - hold.total; }
  function pause(reason) {
    if (!hold.reasons.size) hold.since = performance.now();
    hold.reasons.add(reason);
    showNotice();
  }
  function unpause(reason) {
    if (!hold.reasons.delete(reason)) return;
    if (!hold.reasons.size) {
      hold.total += performance.now() - hold.since;
      hold.since = null;
    }
    showNotice();
  }

  // The notice over the show: why it is held, or that it waits for a key.
  let waitingForKey = false;
  function showNotice() {
    let text = '';
    if (hold.reasons.has('sound')) text = 'The browser has stopped the sound. ' + (touch ? 'Tap' : 'Click or press a key') + ' to go on.';
    else if (waitingForKey) text = (touch ? 'Tap' : 'Click or press a key') + ' to go on.';
    $('notice-text').textContent = text;
    $('notice').hidden = text === '';
  }

  // --- keys ----------------------------------------------------------------------------
  // As DOS getch gives them: plain codes, cursor keys as 0 and a scan code. The browser's
  // own keys (anything with Ctrl, Alt or Meta, the function keys) stay the browser's: the
  // show never sees them. A held key counts once, so the Enter that started the show does
  // not end it.
  const keys = [];
  const extended = { ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
                     PageUp: 73, PageDown: 81, Insert: 82, Delete: 83 };
  let running = false;
  document.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey || /^F\d+$/.test(e.key)) return;
    if (!running) {
      if (e.key === 'Enter' && !overlay.hidden && !$('choices').hidden) { e.preventDefault(); start(!params.has('nosound')); }
      return;
    }
    if (e.repeat) { e.preventDefault(); return; }
    if (hold.reasons.has('sound')) { e.preventDefault(); resumeSound(); return; }
    let codes = null;
    if (e.key === 'Escape') codes = [27];
    else if (e.key === 'Enter') codes = [13];
    else if (e.key === 'Backspace') codes = [8];
    else if (e.key === 'Tab') codes = e.shiftKey ? [0, 15] : [9];
    else if (extended[e.key]) codes = [0, extended[e.key]];
    else if (e.key.length === 1 && e.key.charCodeAt(0) < 127) codes = [e.key.charCodeAt(0)];
    if (!codes) return;
    e.preventDefault();
    keys.push(...codes);
  });

  // A tap or click gives the key the show waits for, or the sound back.
  stage.addEventListener('click', (e) => {
    if (!running || e.target.closest('#controls')) return;
    if (hold.reasons.has('sound')) resumeSound();
    else if (waitingForKey) keys.push(13);
  });
  $('end').addEventListener('click', (e) => { e.currentTarget.blur(); if (running) keys.push(27); });

  // --- sound -----------------------------------------------------------------------------
  const sound = { ctx: null, node: null, gain: null, rate: 44100, epoch: 0, report: null, handed: 0,
                  suspending: false };
  const volume = $('volume');
  const mute = $('mute');
  let muted = false;

  async function openSound() {
    const ctx = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    try {
      if (!ctx.audioWorklet) throw new Error('this page has no AudioWorklet (it needs HTTPS or localhost)');
      await ctx.audioWorklet.addModule('worklet.js');
      const node = new AudioWorkletNode(ctx, 'show-output', { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = (e) => { if (e.data.epoch === sound.epoch) sound.report = e.data; };
      const gain = ctx.createGain();
      node.connect(gain).connect(ctx.destination);
      await ctx.resume();
      sound.ctx = ctx;
      sound.node = node;
      sound.gain = gain;
      sound.rate = ctx.sampleRate;
      setGain();
      ctx.addEventListener('statechange', soundStateChanged);
    } catch (e) {
      ctx.close();
      throw e;
    }
  }
  function setGain() {
    if (sound.gain) sound.gain.gain.value = muted ? 0 : Number(volume.value) / 100;
    mute.setAttribute('aria-pressed', String(muted));
    mute.classList.toggle('muted', muted);
  }
  mute.addEventListener('click', (e) => { muted = !muted; setGain(); e.currentTarget.blur(); });
  volume.addEventListener('input', () => { if (Number(volume.value) > 0) muted = false; setGain(); });

  // The browser may stop the sound by itself (another tab takes the output, a phone call):
  // the show waits for it and says so.
  function soundStateChanged() {
    const ctx = sound.ctx;
    if (!ctx || !running || sound.suspending || hold.reasons.has('hidden')) return;
    if (ctx.state === 'running') unpause('sound');
    else if (ctx.state !== 'closed') pause('sound');
  }
  function resumeSound() {
    if (sound.ctx) sound.ctx.resume().then(soundStateChanged, () => {});
  }

  // Hidden, the page is throttled: the show and its sound are held until it is seen again.
  document.addEventListener('visibilitychange', () => {
    if (!running) return;
    if (document.visibilityState === 'hidden') {
      pause('hidden');
      if (sound.ctx && sound.ctx.state === 'running') {
        sound.suspending = true;
        sound.ctx.suspend().finally(() => { sound.suspending = false; });
      }
    } else {
      const go = () => unpause('hidden');
      if (sound.ctx && !hold.reasons.has('sound')) {
        sound.suspending = true;
        sound.ctx.resume().then(go, go).finally(() => { sound.suspending = false; soundStateChanged(); });
      } else go();
    }
  });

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
  let startMs = 0;
  let clickMs = 0;
  const page = {
    options: {},
    now,
    paused: () => hold.reasons.size > 0,
    setMode(mode) {
      screen.hidden = mode !== 0x13;
      terminal.hidden = mode === 0x13;
    },
    draw(ptr, border) {
      image.data.set(module.HEAPU8.subarray(ptr, ptr + 256000));
      context2d.putImageData(image, 0, 0);
      screen.style.backgroundColor = '#' + (border >>> 0).toString(16).padStart(6, '0');
      if (window.showFirstFrame === null) window.showFirstFrame = performance.now() - clickMs;
    },
    takeKey() { return keys.length ? keys.shift() : -1; },
    waitingForKey(on) { waitingForKey = on; showNotice(); },
    audioReady() { return sound.node !== null; },
    audioStart(rate, channels) {
      if (!sound.node || rate !== sound.rate || channels !== 2) return false;
      sound.epoch += 1;
      sound.report = null;
      sound.handed = 0;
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
      const audioTime = sound.node ? Math.max(0, played() - latency()) / sound.rate : (now() - startMs) / 1000;
      window.showStatus = { scene, position, row, frames, audioTime,
                            underruns: sound.report ? sound.report.underruns : 0 };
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

  // --- loading ---------------------------------------------------------------------------------
  // The wasm and the data are fetched here, with progress, and handed to the module; each
  // failure is said with what to do about it.
  const loaded = {};
  function progress() {
    let have = 0, total = 0;
    for (const name of ['show.wasm', 'show.data']) {
      const l = loaded[name] || { have: 0, total: sizes[name] || 0 };
      have += l.have;
      total += Math.max(l.total, l.have);
    }
    const kb = (n) => Math.round(n / 1024).toLocaleString('en');
    $('loading').textContent = total > 0 ? `Loading… ${kb(have)} of ${kb(total)} KB` : `Loading… ${kb(have)} KB`;
  }
  const incomplete = 'The site is incomplete: copy every file web/build.sh made to the host.';
  async function fetchFile(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error(`${name} could not be loaded (${e.message}). Check the connection and load the page again.`);
    }
    if (!response.ok) throw new Error(`${name} could not be loaded (${response.status} ${response.statusText}). ${incomplete}`);
    const length = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length') || 0);
    const l = loaded[name] = { have: 0, total: sizes[name] || length };
    if (!response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      l.have += value.length;
      progress();
    }
    const bytes = new Uint8Array(l.have);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return bytes;
  }
  function loadScript(name) {
    return new Promise((ok, bad) => {
      const s = document.createElement('script');
      s.src = name;
      s.onload = ok;
      s.onerror = () => bad(new Error(`${name} could not be loaded. ${incomplete}`));
      document.body.appendChild(s);
    });
  }

  let module = null;
  let aborted = null;
  async function load() {
    if (location.protocol === 'file:')
      throw new Error('This page was opened as a file, and a browser does not let such a page load its show: ' +
                      'serve this folder over http (web/serve.sh, or any web server) and open it from there.');
    progress();
    const [wasm, data] = await Promise.all([fetchFile('show.wasm'), fetchFile('show.data'), loadScript('show.js')]);
    if (typeof createShow !== 'function') throw new Error(`show.js is not the show's program. ${incomplete}`);
    try {
      return await createShow({
        page,
        print,
        printErr: (text) => { print(text); console.warn(text); },
        locateFile: (name) => name,
        wasmBinary: wasm,
        getPreloadedPackage: () => data.buffer,
        onAbort: (what) => { aborted = String(what); },
        onExit: ended,
      });
    } catch (e) {
      throw new Error(`The show's program (show.wasm) could not be started: ${aborted || e.message || e}. ${incomplete}`);
    }
  }
  const ready = load().then((m) => {
    module = m;
    return m;
  });
  ready.catch((e) => problem(e.message));

  // The "about" line: the project's name and version, from the program itself.
  ready.then((m) => { $('about').textContent = m.UTF8ToString(m._page_version()); }, () => {});

  // --- starting and ending -------------------------------------------------------------------
  function ended(status) {
    running = false;
    window.showEnded = { status };
    page.setMode(3);
    $('end').hidden = true;
    waitingForKey = false;
    showNotice();
    if (sound.ctx) sound.ctx.close();
    $('ended').hidden = false;
    $('again').focus();
  }

  async function start(withSound) {
    if (running || !overlay.hidden && $('choices').hidden) return;
    overlay.hidden = true;
    running = true;
    clickMs = performance.now();
    page.options.sound = withSound ? 1 : 0;
    page.options.slow_timer = params.has('slowtimer') ? 1 : 0;
    page.options.scene = Number(hash.get('scene')) || 0;
    if (withSound) {
      try {
        await openSound();
      } catch (e) {
        print('(no sound output on this page: ' + e.message + ')');
        page.options.sound = 0;
      }
    }
    const m = await ready;
    startMs = now();
    page.setMode(3);
    $('end').hidden = false;
    m.callMain([]);
  }

  if (touch) {
    $('start-hint').textContent = 'Tap to start';
    $('key-hint').textContent = 'The × button ends the show.';
  }
  if (params.get('test') === 'virtual') {
    overlay.hidden = true;
    for (const name of ['every', 'to', 'key', 'sound', 'scene', 'polls']) if (params.has(name)) page.options[name] = Number(params.get(name));
    page.options.virtual = 1;
    ready.then((m) => { page.setMode(3); m.callMain([]); });
  } else {
    $('start-sound').addEventListener('click', (e) => { e.stopPropagation(); start(true); });
    $('start-quiet').addEventListener('click', (e) => { e.stopPropagation(); start(false); });
    overlay.addEventListener('click', () => start(!params.has('nosound')));
    ready.then(() => { $('loading').hidden = true; $('choices').hidden = false; }, () => {});
  }

  // The offline copy: a service worker keeps the site's files, so that a page seen once
  // plays again without a connection (where the page is served over HTTPS or from localhost).
  if ('serviceWorker' in navigator && window.isSecureContext && !params.has('test'))
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline copy: ' + e.message));
})();
