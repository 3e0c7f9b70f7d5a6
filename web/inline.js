// Makes one self-contained page: page.html with xterm.js (packed), its style
// sheet, the page's scripts (gunzip.js and unpack.js, page.js), the
// program's JavaScript and its WebAssembly (beside it, PROGRAM.wasm, packed)
// written into it.
//   node inline.js --title TITLE --program PROGRAM.js --out PAGE.html [--ended TEXT]
// TEXT: what the page says when the program has ended ("The game has ended.").
'use strict';
const fs = require('fs');
const { gzipAsync } = require('@gfx/zopfli');
const { minify } = require('terser');
const path = require('path');
const vm = require('vm');
const { scriptText: script } = require('./script_text');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.title || !args.program || !args.out) {
  console.error('usage: node inline.js --title TITLE --program PROGRAM.js --out PAGE.html [--ended TEXT]');
  process.exit(2);
}
const here = __dirname;
const xterm = path.join(here, 'node_modules', '@xterm', 'xterm');
const read = (file) => fs.readFileSync(file, 'utf8');

// Inside <style> only "</style" ends it.
const style = (text) => text.replace(/<\/(style)/gi, '<\\/$1');
const html = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// xterm.js's ES module build, a third smaller than its UMD build, as a few
// classic scripts, each about `terminalPartSize` long, which the page runs
// in turn, each in a task of its own (unpack.js): one script holds taps and
// keys for as long as the browser takes to compile and run all of it, which
// on a phone's CPU is several times the 50 ms a task may take unnoticed.
// The parts share the page's global scope, as the statements of a module
// share its scope: the module's top-level statements in their order, its
// top-level names declared by the first part, as a module declares them all
// before it runs (its functions made there too), and its one export,
// Terminal, made a global by the last. The parts are joined with "\0",
// which no part holds (the scripts are ASCII and hold no control
// character). The page's other scripts must not declare the same names: the
// build stops if they do.
const terminalPartSize = 40 * 1024;

async function terminalScripts(module, otherScripts) {
  const exported = /export\{(\w+) as Terminal\};?\s*(\/\/# sourceMappingURL=\S*\s*)?$/;
  const found = exported.exec(module);
  if (!found) throw new Error('xterm.mjs: no single export of Terminal at its end');
  const ast = await parsed(module.replace(exported, ''), true);
  const names = topLevelNames(ast);
  const taken = new Set();
  for (const other of otherScripts) for (const name of topLevelNames(await parsed(other, false))) taken.add(name);
  const clashes = names.filter((name) => taken.has(name));
  if (clashes.length) throw new Error(`xterm.js and the page's scripts both declare ${clashes.join(', ')} at their top level`);

  const lexical = ast.body.find((statement) => ['Let', 'Const', 'DefClass'].includes(statement.TYPE));
  if (lexical) throw new Error(`xterm.js: a top-level ${lexical.TYPE}, which its parts cannot share`);
  // Each statement ends with ";": printed alone, one may not.
  const print = (statement) => statement.print_to_string({ ascii_only: true, comments: /@license|Copyright/ }).replace(/;?$/, ';');
  const functions = ast.body.filter((statement) => statement.TYPE === 'Defun');
  const rest = ast.body.filter((statement) => statement.TYPE !== 'Defun');
  const parts = [`var ${names.join(',')};${functions.map(print).join('')}`];
  for (const statement of rest) {
    const text = print(statement);
    if (parts[parts.length - 1].length + text.length > terminalPartSize) parts.push('');
    parts[parts.length - 1] += text;
  }
  parts[parts.length - 1] += `window.Terminal=${found[1]};`;
  if (parts.some((part) => /[\0-\x08\x0e-\x1f\x7f-\uffff]/.test(part))) throw new Error('xterm.js: a part holds a control or non-ASCII character');
  const scripts = parts.map((part) => `'use strict';${part}`);
  scripts.forEach((text, i) => new vm.Script(text, { filename: `xterm.js, part ${i + 1}` })); // each reads alone
  return scripts.join('\0');
}

// The syntax tree of a script (or of a module), as terser reads it.
async function parsed(text, module) {
  const ast = (await minify(text, { module, compress: false, mangle: false, format: { ast: true, code: false, comments: /@license|Copyright/ } })).ast;
  ast.figure_out_scope({ module });
  return ast;
}

// The names a script declares in its global scope: its top-level variables,
// functions and classes, and the variables of its blocks.
const topLevelNames = (ast) => [...ast.variables.keys()];

// One change to xterm.js itself. Its copy of the screen for screen readers
// reads each row's width just after it changes the row, to scale the row
// to the terminal's columns: a layout forced for each row, each time its
// rows are sized (as screen-reader mode turns on) or filled (each time a
// screen is drawn). Here the rows changed in a task are measured together,
// in a microtask after the last change, with one layout, and each is
// scaled as before, before the browser paints (a row's width is its own
// text's, and no other row's scale changes it). The build stops if
// xterm.js's method is not the one this replaces.
const alignRowWidth = {
  from: '_alignRowWidth(e){e.style.transform="";let i=e.getBoundingClientRect().width,' +
    'r=this._rowColumns.get(e)?.slice(-1)?.[0];if(!r)return;' +
    'let n=r*this._renderService.dimensions.css.cell.width;e.style.transform=`scaleX(${n/i})`}',
  to: `_alignRowWidth(e) {
    e.style.transform = '';
    const rows = (this._rowsToAlign ??= new Set());
    if (!rows.size) {
      queueMicrotask(() => {
        const measured = [];
        for (const row of rows) {
          const columns = this._rowColumns.get(row)?.slice(-1)?.[0];
          if (columns) measured.push([row, columns, row.getBoundingClientRect().width]);
        }
        rows.clear();
        for (const [row, columns, width] of measured) {
          row.style.transform = 'scaleX(' + (columns * this._renderService.dimensions.css.cell.width) / width + ')';
        }
      });
    }
    rows.add(e);
  }`,
};

function changedTerminal(module) {
  const { from, to } = alignRowWidth;
  const at = module.indexOf(from);
  if (at < 0 || module.indexOf(from, at + 1) >= 0) throw new Error('xterm.mjs: its _alignRowWidth is not the one the build changes');
  return module.slice(0, at) + to + module.slice(at + from.length);
}

// Bytes gzipped, then as base64, which the page unpacks with the browser's
// DecompressionStream, or with gunzip.js where there is none (unpack.js):
// base64 alone defeats the server's gzip, and the WebAssembly would weigh
// 40% more in the gzipped page; gzipped first, the page weighs as it would
// with the bytes as they are. Zopfli (pinned in package-lock.json), whose
// gzip is 4% smaller than GNU gzip's -9, and the same bytes on every
// machine.
async function packed(bytes) {
  return Buffer.from(await gzipAsync(bytes, { numiterations: 15 })).toString('base64');
}

// The licence comments a script keeps, for the page's reader to see where
// the script itself is packed: in an HTML comment, which no "--" may end.
function licences(text) {
  return (text.match(/\/\*[\s\S]*?\*\//g) || []).filter((c) => /@license|Copyright/.test(c)).join('\n')
    .replace(/--/g, '- -');
}

// xterm.js's style sheet without the comments after its licence, and
// without the spaces that only lay it out.
function compactStyle(text) {
  const licence = /^\s*\/\*[\s\S]*?\*\/\n?/.exec(text);
  const head = licence ? licence[0] : '';
  return head + text.slice(head.length).replace(/\/\*[\s\S]*?\*\//g, '').replace(/\s+/g, ' ')
    .replace(/\s*([{};])\s*/g, '$1').trim();
}

// Scripts minified by terser (pinned in package-lock.json, so the same bytes
// on every build), in ASCII only: a single character past it and the browser
// holds the whole script as two-byte text, which it reads and compiles more
// slowly. The page's scripts and the program's JavaScript glue: a fifth of
// the page's weight gzipped.
async function minified(text) {
  return (await minify(text, { compress: true, mangle: true, format: { ascii_only: true } })).code;
}

// xterm.js comes minified, but keeps the long names of its private members
// (those it starts with "_"): renamed short, with the rest compressed, the
// script is a fifth smaller, and the browser reads and compiles it that much
// sooner. Its licences stay. The one such name it reads from outside itself
// stays as it is.
async function minifiedTerminal(module) {
  const options = {
    module: true,
    compress: true,
    mangle: { properties: { regex: /^_/, reserved: ['_VSCODE_NLS_LANGUAGE'] } },
    format: { ascii_only: true, comments: /@license|Copyright/ },
  };
  return (await minify(module, options)).code;
}

async function main() {
  // The page's own gunzip, used where the browser has no DecompressionStream,
  // in the same script as what unpacks the parts.
  const unpack = await minified(read(path.join(here, 'gunzip.js')) + read(path.join(here, 'unpack.js')));
  const pageScript = await minified(read(path.join(here, 'page.js')));
  const program = await minified(read(args.program));
  const terminal = await terminalScripts(await minifiedTerminal(changedTerminal(read(path.join(xterm, 'lib', 'xterm.mjs')))),
                                         [unpack, pageScript, program]);
  const parts = {
    TITLE: html(args.title),
    ENDED: html(args.ended || 'The game has ended.'),
    XTERM_CSS: style(compactStyle(read(path.join(xterm, 'css', 'xterm.css')))),
    XTERM_JS: await packed(Buffer.from(terminal)),
    XTERM_LICENCES: licences(terminal),
    UNPACK_JS: script(unpack, 'unpack.js'),
    // The page's script and the program's glue, which reads the page's
    // settings, share one script element (and the page's strict mode, which
    // emscripten's glue is written for): the browser runs them in one step,
    // and the program starts there, before the terminal's steps (which go
    // before the browser's own reading of the page) begin.
    PAGE_JS: script(pageScript, 'page.js'),
    PROGRAM_JS: script(program, args.program),
    PROGRAM_WASM: await packed(fs.readFileSync(args.program.replace(/\.js$/, '.wasm'))),
  };
  // The page's own style sheet, as xterm.js's: without its comments and the
  // spaces that only lay it out. A function as replacement, so that "$" in
  // the parts stays as it is.
  const page = read(path.join(here, 'page.html'))
    .replace(/<style>(?!@)([\s\S]*?)<\/style>/g, (all, css) => `<style>${compactStyle(css)}</style>`)
    .replace(/@([A-Z_]+)@/g, (all, name) => (name in parts ? parts[name] : all));
  fs.writeFileSync(args.out, page);
}
main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
