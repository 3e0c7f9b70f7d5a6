// Makes the game's web site, a folder that any static host serves and a
// browser installs as an app that plays offline: the page as index.html,
// with the app's manifest and its service worker registered; the icons;
// the worker, its cache named after the release, and the files it keeps
// with their digests.
//   node site.js --page zarvenhold.html --version VERSION --out FOLDER
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.page || !args.version || !args.out) {
  console.error('usage: node site.js --page PAGE.html --version VERSION --out FOLDER');
  process.exit(2);
}
const here = __dirname;
const colour = '#000000'; // the page's own background

const icons = [
  { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
  { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
  { src: 'icon-maskable-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable' },
];
const manifest = {
  name: 'Zarvenhold',
  short_name: 'Zarvenhold',
  description: 'Word game: find the magic word that breaks the spell',
  lang: 'en',
  start_url: './',
  scope: './',
  display: 'standalone',
  background_color: colour,
  theme_color: colour,
  icons,
};

// The manifest and the worker only where they can be had: over http(s), in
// a browser that has workers. From disk the page plays as the single file
// does, and logs nothing (a browser refuses to read a manifest from disk).
const head = `<meta name="theme-color" content="${colour}">
<link rel="apple-touch-icon" href="icon-192.png">
<script>
if (location.protocol === 'https:' || location.protocol === 'http:') {
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('The game will not play offline:', e));
  }
}
</script>
`;
const page = fs.readFileSync(args.page, 'utf8');
if (page.split('</head>').length !== 2) throw new Error(`${args.page}: no single </head>`);

fs.rmSync(args.out, { recursive: true, force: true });
fs.mkdirSync(args.out, { recursive: true });
fs.writeFileSync(path.join(args.out, 'index.html'), page.replace('</head>', () => head + '</head>'));
fs.writeFileSync(path.join(args.out, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');
for (const icon of icons) fs.copyFileSync(path.join(here, 'icons', icon.src), path.join(args.out, icon.src));

// What the worker keeps: the folder's address (the start URL) and every file
// but the worker itself, each with its digest (SHA-256, as subresource
// integrity writes it), so that the worker keeps only this release's bytes.
// Its cache is named after the version and a digest of those files, so that
// any change to them is a new worker, which a browser installs: a build
// with the same version but other files too.
const kept = ['index.html', 'manifest.webmanifest', ...icons.map((icon) => icon.src)];
const integrity = (file) => `sha256-${crypto.createHash('sha256').update(fs.readFileSync(path.join(args.out, file))).digest('base64')}`;
const files = { './': integrity('index.html') };
for (const file of kept) files[file] = integrity(file);
const digest = crypto.createHash('sha256');
for (const file of kept) digest.update(fs.readFileSync(path.join(args.out, file)));
const worker = fs.readFileSync(path.join(here, 'sw.js'), 'utf8')
  .replace('@RELEASE@', () => `${args.version}+${digest.digest('hex').slice(0, 16)}`)
  .replace('@FILES@', () => JSON.stringify(files, null, 2));
fs.writeFileSync(path.join(args.out, 'sw.js'), worker);
