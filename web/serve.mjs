// A static file server for the built site, on 127.0.0.1 only: node web/serve.mjs DIR PORT.
// Plain static hosting: no cross-origin isolation headers (the page needs none). A file's
// compressed copy beside it (FILE.br, FILE.gz, as web/build.sh makes them) is sent where
// the browser takes that encoding; every answer carries validators (ETag, Last-Modified)
// and "no-cache", so a second visit asks again and gets "304 Not Modified" for every file
// it already has.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

const root = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 8000);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

async function fileStat(file) {
  try {
    const s = await stat(file);
    return s.isFile() ? s : null;
  } catch {
    return null;
  }
}

const server = createServer(async (req, res) => {
  try {
    let path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (path.endsWith('/')) path += 'index.html';
    const file = join(root, normalize(path));
    if (!file.startsWith(root + '/')) throw new Error('outside');
    const plain = await fileStat(file);
    if (!plain) throw new Error('not a file');
    const accepted = String(req.headers['accept-encoding'] || '');
    let sent = file, encoding = null, s = plain;
    for (const [name, ending] of [['br', '.br'], ['gzip', '.gz']]) {
      if (!new RegExp(`\\b${name}\\b`).test(accepted)) continue;
      const copy = await fileStat(file + ending);
      if (copy && copy.mtimeMs >= plain.mtimeMs) { sent = file + ending; encoding = name; s = copy; break; }
    }
    const etag = `"${s.size.toString(16)}-${Math.floor(s.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache',
                      ETag: etag, 'Last-Modified': new Date(plain.mtimeMs).toUTCString(), Vary: 'Accept-Encoding' };
    if (encoding) headers['Content-Encoding'] = encoding;
    const match = req.headers['if-none-match'];
    const since = req.headers['if-modified-since'];
    if (match ? match.split(/\s*,\s*/).includes(etag) : since && Date.parse(since) >= Math.floor(plain.mtimeMs / 1000) * 1000) {
      res.writeHead(304, headers);
      res.end();
      return;
    }
    const body = await readFile(sent);
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found\n');
  }
});
server.on('error', (e) => { console.error(`serve: cannot serve on 127.0.0.1:${port}: ${e.message}`); process.exit(1); });
server.listen(port, '127.0.0.1', () => console.log(`serve: http://127.0.0.1:${server.address().port}/ (${root})`));
