// The page's scripts as inline.js writes them: text that the HTML parser
// would read as the start of a comment or of a nested script stays inside
// its own script element, and means to the script what it meant before.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const zlib = require('zlib');
const { buildDir, launch } = require('./browser');
const { scriptText } = require('../script_text');

// "<!--" and then "<script" put the parser where the element's own
// "</script>" no longer ends it; here in a comment, strings, a template, a
// regular expression, and after backslashes (one escapes the "<", two are a
// backslash of their own).
const tricky = String.raw`// <!-- as the parser sees it, this opens <script> ...
var probe = ['<!--', "<script>", ` + '`<SCRIPT type="x">`' + String.raw`, '</script>', "</ScRiPt >"];
probe.push(/<script\b[^>]*>/i.test('<script async>'), /<!--|<\/script/.exec('a </script'));
probe.push('\<script', "\\<script", '\\\<!--', 'x<!--y'.length);
/* <!-- <script> */
window.probe = probe;
`;
// What the script makes of them, run as it is.
function expected(source) {
  const window = {};
  vm.runInNewContext(source, { window });
  return JSON.parse(JSON.stringify(window.probe));
}

test('a script with "<!--", "<script" and "</script" stays one element and runs as written', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-inline-'));
  const browser = await launch();
  try {
    // The whole page as the build makes it, with this script as the program,
    // and with a plain one: both must give the page the same elements.
    const build = async (name, program) => {
      fs.writeFileSync(path.join(dir, name + '.js'), program);
      fs.writeFileSync(path.join(dir, name + '.wasm'), ''); // packed into the page, never run
      execFileSync(process.execPath, [path.join(__dirname, '..', 'inline.js'), '--title', 'T',
        '--program', path.join(dir, name + '.js'), '--out', path.join(dir, name + '.html')]);
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto('file://' + path.join(dir, name + '.html'));
      const tags = await page.evaluate(() => [...document.body.children].map((e) => e.tagName));
      return { page, errors, tags };
    };
    const plain = await build('plain', 'window.probe = null;\n');
    const { page, errors, tags } = await build('tricky', tricky);
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.probe), expected(tricky));
    assert.deepEqual(tags, plain.tags);
    assert.deepEqual(tags.slice(-2), ['MAIN', 'SCRIPT']); // the page's script and the program's, in one

    // Followed by markup, which the parser still reads as markup.
    await page.setContent(`<body><script>${scriptText(tricky)}</script><p id="after">after</p>` +
      `<script>window.second = true;</script></body>`);
    assert.deepEqual(await page.evaluate(() => window.probe), expected(tricky));
    assert.equal(await page.$eval('#after', (e) => e.textContent), 'after');
    assert.equal(await page.evaluate(() => window.second), true);
  } finally {
    await browser.done();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('script text: the strings escaped where they stand, code it cannot rewrite refused', () => {
  const cases = [
    // [source, escaped]: each sets v
    ['let v = "a</script>b";', 'let v = "a\\x3C/script>b";'],
    ['let v = /<!--/.exec("a<!--")[0];', 'let v = /\\x3C!--/.exec("a\\x3C!--")[0];'],
    ['let v = "\\<SCRIPT";', 'let v = "\\x3CSCRIPT";'],
    ['let v = "\\\\<script";', 'let v = "\\\\\\x3Cscript";'],
    ['let v = "<scripture <scr <!- </style>";', 'let v = "\\x3Cscripture <scr <!- </style>";'],
  ];
  for (const [source, escaped] of cases) {
    assert.equal(scriptText(source), escaped);
    assert.equal(vm.runInNewContext(escaped + ' v'), vm.runInNewContext(source + ' v'));
  }
  // Where "<" is an operator or starts an HTML-like comment, "\x3C" is no JavaScript.
  for (const source of ['let script = 1, a = 0 < script, b = a<script;', 'x = 1 <!-- comment']) {
    assert.throws(() => scriptText(source, 'code.js'), /^Error: code\.js: "<!--", "<script" or "<\/script" outside/);
  }
});

test("xterm.js's parts share the page's global scope: a name the page's scripts declare there too stops the build", () => {
  // A name that xterm.js declares at its top level, from the page as built:
  // its first part declares them all.
  const page = fs.readFileSync(path.join(buildDir, 'zarvenhold.html'), 'utf8');
  const packed = /<script id="terminal-js" type="application\/gzip">([^<]*)<\/script>/.exec(page)[1];
  const parts = zlib.gunzipSync(Buffer.from(packed.trim(), 'base64')).toString().split('\0');
  assert.ok(parts.length > 1, 'xterm.js in one part');
  const name = /^'use strict';var (\w+)[,;]/.exec(parts[0])[1];

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-inline-'));
  try {
    fs.writeFileSync(path.join(dir, 'p.wasm'), '');
    const build = (program) => {
      fs.writeFileSync(path.join(dir, 'p.js'), program);
      execFileSync(process.execPath, [path.join(__dirname, '..', 'inline.js'), '--title', 'T',
        '--program', path.join(dir, 'p.js'), '--out', path.join(dir, 'p.html')], { stdio: 'pipe' });
    };
    build(`var ${name}x = 1;\n`);
    for (const program of [`var ${name} = 1;`, `let ${name} = 1;`, `function ${name}() {}`, `if (self) { var ${name}; }`]) {
      assert.throws(() => build(program + '\n'), (e) => e.stderr.toString().includes(`both declare ${name} at their top level`), program);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
