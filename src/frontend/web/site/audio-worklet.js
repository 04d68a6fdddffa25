// Plays the blocks of samples the page sends (mono, 44100 Hz) with a small lead so that the
// gaps between frames never reach the output; a queue that grows too long is cut from its
// oldest end, so the sound stays close to the picture. After a 'report' message it tells the page
// of each block once done with it (played, cut or flushed): [number, samples played, loudest].
class KalibagiAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;         // read position in blocks[0]
    this.queued = 0;         // samples waiting
    this.playing = false;    // false while the lead fills up
    this.step = 44100 / sampleRate;
    this.phase = 0;
    this.prefill = Math.round(44100 * 0.03);
    this.cap = Math.round(44100 * 0.1);
    this.report = null;      // with 'report': per block waiting, [number, played, loudest]
    this.nextNumber = 0;     // the number of the next block to come
    this.done = [];          // reports not yet sent
    this.port.onmessage = (e) => {
      if (e.data === 'report') {
        this.report = [];
        return;
      }
      if (e.data === 'flush') {
        if (this.report) {
          for (const r of this.report) this.done.push(r);
          this.report = [];
          this.send();
        }
        this.blocks = []; this.offset = 0; this.queued = 0; this.playing = false;
        return;
      }
      if (this.report) this.report.push([this.nextNumber, 0, 0]);
      ++this.nextNumber;
      this.blocks.push(e.data);
      this.queued += e.data.length;
      while (this.queued > this.cap && this.blocks.length > 1) this.drop(this.blocks[0].length - this.offset);
    };
  }

  drop(n) {
    this.queued -= n;
    this.offset += n;
    while (this.blocks.length && this.offset >= this.blocks[0].length) {
      this.offset -= this.blocks[0].length;
      this.blocks.shift();
      if (this.report && this.report.length) this.done.push(this.report.shift());
    }
  }

  send() {
    if (this.done.length) {
      this.port.postMessage(this.done);
      this.done = [];
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= this.prefill) this.playing = true;
    for (let i = 0; i < out.length; ++i) {
      if (!this.playing || this.queued <= 0) {
        out[i] = 0;
        this.playing = false;
        continue;
      }
      out[i] = this.blocks[0][this.offset];
      if (this.report && this.report.length) {
        const r = this.report[0];
        ++r[1];
        r[2] = Math.max(r[2], Math.abs(out[i]));
      }
      this.phase += this.step;
      const whole = Math.floor(this.phase);
      this.phase -= whole;
      if (whole > 0) this.drop(whole);
    }
    if (this.report) this.send();
    return true;
  }
}
registerProcessor('kalibagi-audio', KalibagiAudio);
