// The Linux build of the same program, played in a pseudo-terminal (through
// script(1), from util-linux) with the bytes the browser's terminal sent, and
// its output drawn by a second xterm.js terminal in the test's page: the
// screen the Linux game draws for the same keys, on the same emulator.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const nativeBuild = path.resolve(process.env.ZARVENHOLD_NATIVE_BUILD || path.join(__dirname, '..', '..', 'build'));

class LinuxGame {
  // `program`: the file name in the native build (zarvenhold, keycodes).
  constructor(program) {
    const file = path.join(nativeBuild, program);
    if (!fs.existsSync(file)) throw new Error(`${file} missing: build the game for Linux first`);
    this.chunks = []; // joined when read: a long output comes in many
    this.child = spawn('script', ['-qfec', file, '/dev/null'], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.child.stdout.on('data', (data) => this.chunks.push(data));
    this.status = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve(signal ? `signal ${signal}` : code)));
  }

  // All it has written so far.
  get output() {
    if (this.chunks.length !== 1) this.chunks = [Buffer.concat(this.chunks)];
    return this.chunks[0];
  }

  type(bytes) {
    this.child.stdin.write(Buffer.from(bytes, 'utf8'));
  }

  // The screen its output so far (from byte `from` on) draws on an 80×24
  // xterm.js terminal made in `page`.
  screen(page, from = 0) {
    return page.evaluate(async (bytes) => {
      const host = document.createElement('div');
      document.body.appendChild(host);
      const term = new Terminal({ cols: 80, rows: 24 }); // the pseudo-terminal put in the "\r"s
      term.open(host);
      await new Promise((resolve) => term.write(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)), resolve));
      const buffer = term.buffer.active;
      const lines = [];
      for (let y = 0; y < term.rows; ++y) lines.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
      term.dispose();
      host.remove();
      return lines.join('\n').replace(/\n+$/, '');
    }, this.output.subarray(from).toString('base64'));
  }

  end() {
    this.child.stdin.end();
    this.child.kill();
  }
}

module.exports = { LinuxGame };
