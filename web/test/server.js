// A static host on 127.0.0.1 for the tests, serving folders as hosts do:
// with the caching headers some send, and the redirect of a folder's
// index.html that pretty-URL hosts make.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// `options`:
//   caching: 'none' (no caching header), 'last-modified' (Last-Modified, the
//     folder's time, and 304 to a request whose If-Modified-Since is that
//     time or later, as `python3 -m http.server` and a default nginx do), or
//     'max-age' (Cache-Control: max-age=600, as some static hosts send);
//   redirect: 0, or the status (301, 308) with which a folder's index.html
//     is sent to the folder itself;
//   pages: fixed pages, by path: { '/blank': '<!doctype html>...' }.
// Folders are mounted at paths: mount('/', dir) serves dir's files as
// /index.html etc., and the folder itself, "/", as its index.html; a later
// mount at the same path replaces the folder, as a host's new upload does.
// `modified` is the time its files were last changed, as a host says it.
async function serve({ caching = 'none', redirect = 0, pages = {} } = {}) {
  const mounts = new Map();
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (name in pages) {
      response.writeHead(200, { 'Content-Type': types['.html'] });
      return response.end(pages[name]);
    }
    const at = [...mounts.keys()].filter((mount) => name.startsWith(mount)).sort((a, b) => b.length - a.length)[0];
    if (at === undefined) return notFound(response);
    const { dir, modified } = mounts.get(at);
    const rest = name.slice(at.length);
    if (redirect && rest === 'index.html') {
      response.writeHead(redirect, { Location: at });
      return response.end();
    }
    const file = path.join(dir, rest || 'index.html');
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      return notFound(response);
    }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' };
    if (caching === 'last-modified') {
      headers['Last-Modified'] = modified.toUTCString();
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (since >= Math.floor(modified.getTime() / 1000) * 1000) {
        response.writeHead(304, headers);
        return response.end();
      }
    } else if (caching === 'max-age') {
      headers['Cache-Control'] = 'max-age=600';
    }
    response.writeHead(200, headers);
    response.end(fs.readFileSync(file));
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  let stopped = null;
  return {
    url: `http://127.0.0.1:${port}/`,
    // The same server under another name: another origin to a browser.
    otherOrigin: `http://localhost:${port}/`,
    mount(at, dir, modified = new Date()) {
      mounts.set(at, { dir: path.resolve(dir), modified });
    },
    // Ends the server and every connection it has open.
    stop() {
      stopped ||= new Promise((resolve) => {
        server.close(resolve);
        for (const socket of sockets) socket.destroy();
      });
      return stopped;
    },
  };
}

function notFound(response) {
  response.writeHead(404);
  response.end();
}

module.exports = { serve };
