// xterm.js (the engine of VS Code's terminal and most web terminals),
// headless, fed by a pseudo-terminal that script(1) makes.
//
//     node xtermjs_reader.js COLS ROWS CWD -- COMMAND...
//
// Commands on stdin, one a line: "snap" (answers one JSON line: cells, rows
// of [text, fg, bg, bold, blink, reverse] with fg/bg as ANSI indexes or null
// for the default, and cursor, [row, column, visible or null]),
// "resize COLS ROWS", "alive", "quit".
'use strict';
const { spawn } = require('child_process');
const readline = require('readline');
const { Terminal } = require('@xterm/headless');

const split = process.argv.indexOf('--');
const [cols, rows] = [Number(process.argv[2]), Number(process.argv[3])];
const cwd = process.argv[4];
const command = process.argv.slice(split + 1);

// The PC palette in ANSI order: a colour sent as RGB reads back as its index.
const pc = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170],
  [170, 85, 0], [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255],
  [255, 85, 85], [255, 85, 255], [255, 255, 85], [255, 255, 255]];
const swap = (c) => (c & 0x0a) | ((c & 1) << 2) | ((c & 4) >> 2);
const rgbIndex = new Map(pc.map((_, i) => {
  const [r, g, b] = pc[(i & 8) | swap(i & 7)];
  return [(r << 16) | (g << 8) | b, i];
}));

const quote = (word) => "'" + word.replace(/'/g, "'\\''") + "'";
const term = new Terminal({ cols, rows, allowProposedApi: true });
const child = spawn('script', ['-q', '-e', '-c', command.map(quote).join(' '), '/dev/null'],
  { cwd, stdio: ['pipe', 'pipe', 'ignore'] });
let alive = true;
child.on('exit', () => { alive = false; });
child.stdout.on('data', (data) => term.write(data));
// The terminal's answers (a cursor position report) go back to the program.
term.onData((data) => { if (alive) child.stdin.write(data); });

function colour(cell, fg) {
  const isDefault = fg ? cell.isFgDefault() : cell.isBgDefault();
  if (isDefault) return null;
  const value = fg ? cell.getFgColor() : cell.getBgColor();
  const isPalette = fg ? cell.isFgPalette() : cell.isBgPalette();
  if (isPalette) return value < 16 ? value : -1;
  return rgbIndex.has(value) ? rgbIndex.get(value) : -1;
}

function snap() {
  const buffer = term.buffer.active;
  const screen = [];
  for (let y = 0; y < term.rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; line && x < term.cols; ++x) {
      const cell = line.getCell(x);
      row.push([cell.getChars(), colour(cell, true), colour(cell, false), !!cell.isBold(),
        !!cell.isBlink(), !!cell.isInverse()]);
    }
    screen.push(row);
  }
  return JSON.stringify({ cells: screen, cursor: [buffer.cursorY, buffer.cursorX, null] });
}

const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'snap') {
    // Whatever the pty gave is parsed before the screen is read.
    term.write('', () => process.stdout.write(snap() + '\n'));
  } else if (words[0] === 'resize') {
    term.resize(Number(words[1]), Number(words[2]));
    process.stdout.write('ok\n');
  } else if (words[0] === 'alive') {
    process.stdout.write(alive ? 'yes\n' : 'no\n');
  } else {
    if (alive) child.kill('SIGTERM');
    process.exit(0);
  }
});
input.on('close', () => { if (alive) child.kill('SIGTERM'); process.exit(0); });
process.stdout.write('ready\n');
