// Makes one self-contained page: page.html with xterm.js, its style sheet,
// the page's script and the program's JavaScript (its WebAssembly inside)
// written into it.
//   node inline.js --title TITLE --program PROGRAM.js --out PAGE.html [--ended TEXT]
// TEXT: what the page says when the program has ended ("The game has ended.").
'use strict';
const fs = require('fs');
const path = require('path');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.title || !args.program || !args.out) {
  console.error('usage: node inline.js --title TITLE --program PROGRAM.js --out PAGE.html');
  process.exit(2);
}
const here = __dirname;
const xterm = path.join(here, 'node_modules', '@xterm', 'xterm');
const read = (file) => fs.readFileSync(file, 'utf8');

const { scriptText: script } = require('./script_text');

// Inside <style> only "</style" ends it.
const style = (text) => text.replace(/<\/(style)/gi, '<\\/$1');
const html = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// xterm.js's ES module build, a third smaller than its UMD build, as a
// classic script: its one export, Terminal, made a global, and its names kept
// in a scope of their own.
function terminalScript(module) {
  const exported = /export\{(\w+) as Terminal\};?\s*(\/\/# sourceMappingURL=\S*\s*)?$/;
  if (!exported.test(module)) throw new Error('xterm.mjs: no single export of Terminal at its end');
  return `(function () {\n'use strict';\n${module.replace(exported, 'window.Terminal = $1;')}\n})();`;
}

const parts = {
  TITLE: html(args.title),
  ENDED: html(args.ended || 'The game has ended.'),
  XTERM_CSS: style(read(path.join(xterm, 'css', 'xterm.css'))),
  XTERM_JS: script(terminalScript(read(path.join(xterm, 'lib', 'xterm.mjs'))), 'xterm.mjs'),
  PAGE_JS: script(read(path.join(here, 'page.js')), 'page.js'),
  PROGRAM_JS: script(read(args.program), args.program),
};
// A function as replacement, so that "$" in the parts stays as it is.
const page = read(path.join(here, 'page.html')).replace(/@([A-Z_]+)@/g, (all, name) =>
  name in parts ? parts[name] : all);
fs.writeFileSync(args.out, page);
