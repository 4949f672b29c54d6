// The show's sound output: plays the 16-bit stereo chunks the show posts, in order, and
// silence when it has none. Every few render quanta it tells the page how many frames it
// has played and at what audio-clock time, so that the page knows how far the show is
// ahead of the speaker, and how many render quanta it had to fill with silence while the
// show was playing (underruns). Chunks given at construction (processorOptions.samples)
// play first.
class ShowOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.queue = [];
    this.head = 0;        // samples of queue[0] already played
    this.consumed = 0;    // frames played since the last reset
    this.epoch = 0;
    this.quanta = 0;
    this.starved = true;
    this.playing = false;  // sound has come since the last reset, and no flush since
    this.underruns = 0;
    const first = options && options.processorOptions && options.processorOptions.samples;
    if (first) this.queue.push(first);
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'data') {
        this.queue.push(m.samples);
        this.playing = true;
      } else if (m.type === 'reset') {
        this.queue = [];
        this.head = 0;
        this.consumed = 0;
        this.epoch = m.epoch;
        this.playing = false;
        this.underruns = 0;
        this.report();
      } else if (m.type === 'flush') {
        this.queue = [];
        this.head = 0;
        this.playing = false;
      }
    };
  }

  report() {
    this.port.postMessage({ epoch: this.epoch, consumed: this.consumed, time: currentTime, starved: this.starved,
                            underruns: this.underruns });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const n = left.length;
    let i = 0;
    while (i < n && this.queue.length > 0) {
      const chunk = this.queue[0];
      let h = this.head;
      const take = Math.min(n - i, (chunk.length - h) >> 1);
      for (let k = 0; k < take; ++k, ++i, h += 2) {
        left[i] = chunk[h] / 32768;
        if (right) right[i] = chunk[h + 1] / 32768;
      }
      if (h >= chunk.length) {
        this.queue.shift();
        this.head = 0;
      } else {
        this.head = h;
      }
    }
    for (let k = i; k < n; ++k) {
      left[k] = 0;
      if (right) right[k] = 0;
    }
    this.consumed += i;
    const starved = i < n;
    if (starved && this.playing) ++this.underruns;
    // The time reported is the end of this quantum, up to which `consumed` counts.
    if (++this.quanta % 8 === 0 || starved !== this.starved) {
      this.starved = starved;
      this.port.postMessage({ epoch: this.epoch, consumed: this.consumed, time: currentTime + n / sampleRate,
                              starved, underruns: this.underruns });
    }
    return true;
  }
}

registerProcessor('show-output', ShowOutput);
