// Exporting, copying and sharing in the real program: PNG and SVG files
// written into the download folder, the overwrite question, the image on
// the real clipboard, the share links and the sample diagrams.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';
import { after, before, describe, it } from 'node:test';

import { createRequire } from 'node:module';
import { launch, root, startDisplay, windowsNamed, xdotool } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
/** Width, height and RGBA rows of an 8-bit RGBA or RGB PNG without interlacing. */
function decodePng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'a PNG signature');
  let offset = 8;
  let header;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], color: body[9] };
    if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  assert.equal(header.depth, 8);
  const channels = { 6: 4, 2: 3 }[header.color];
  assert.ok(channels, `colour type ${header.color}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + x] = (value + predictor) & 255;
    }
  }
  const colours = new Set();
  for (let i = 0; i < pixels.length; i += channels * 7) colours.add(pixels.readUIntBE(i, 3));
  return { width: header.width, height: header.height, colours: colours.size };
}

const { deflate } = createRequire(path.join(root, 'web/package.json'))('pako');
const link = (record) => `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify(record)), { level: 9 })).toString('base64url')}`;

const flowchart = 'flowchart TD\n  Start --> Middle\n  Middle --> Finish';

const toasts = `return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent.trim())`;

describe('export, copy and share', () => {
  let app;
  let downloads;
  let dirsRoot;
  let diagramFile;

  const click = (selector) =>
    app.execute(
      `const el = document.querySelector(arguments[0]); if (!el) throw new Error('no ' + arguments[0]); el.click();`,
      [selector],
    );
  const openCard = (testid) =>
    app.execute(
      `const b = document.querySelector('[data-testid="${testid}"] > button'); if (b.getAttribute('aria-expanded') !== 'true') b.click();`,
    );
  const waitForFile = async (file, since = 0) => {
    for (let i = 0; i < 150; i++) {
      if (existsSync(file) && statSync(file).mtimeMs > since && statSync(file).size > 0) return readFileSync(file);
      await sleep(100);
    }
    throw new Error(`${file} was not written`);
  };

  before(async () => {
    await startDisplay();
    // The system download folder is the conventional one, made before the start.
    dirsRoot = mkdtempSync(path.join(os.tmpdir(), 'quillmap-e2e-'));
    downloads = path.join(dirsRoot, 'home', 'Downloads');
    mkdirSync(downloads, { recursive: true });
    // A tab named flow.MMD exports flow.png and flow.svg.
    diagramFile = path.join(dirsRoot, 'home', 'flow.MMD');
    writeFileSync(diagramFile, flowchart);
    app = await launch({ reuse: { root: dirsRoot }, args: [diagramFile] });
    await app.waitFor(`return document.querySelector('#container svg')?.textContent.includes('Finish')`);
    await openCard('actions-card');
    await app.waitFor(`return document.querySelector('[data-testid="download-folder"]')?.textContent.trim() === arguments[0]`, [downloads]);
  });
  after(async () => {
    await app?.close();
  });

  it('writes the SVG file with the whole diagram at its natural size and says where it went', async () => {
    // The user's zoom on screen does not go into the file.
    await app.waitFor(`return document.querySelector('#container svg .svg-pan-zoom_viewport')`);
    await app.execute(`const svg = document.querySelector('#container svg');
      const box = svg.getBoundingClientRect();
      svg.dispatchEvent(new WheelEvent('wheel', { deltaY: -240, clientX: box.x + box.width / 4, clientY: box.y + box.height / 4, bubbles: true, cancelable: true }));`);
    await click('[data-testid="export-svg"]');
    const text = (await waitForFile(path.join(downloads, 'flow.svg'))).toString('utf8');
    const [declaration, stylesheet, ...markup] = text.split('\n');
    assert.equal(declaration, '<?xml version="1.0" encoding="UTF-8"?>');
    assert.match(stylesheet, /^<\?xml-stylesheet href="https:\/\/[^"]+\/font-awesome\/7\.2\.0\/css\/all\.min\.css" type="text\/css"\?>$/);
    for (const label of ['Start', 'Middle', 'Finish']) assert.ok(markup.join('\n').includes(label), label);
    // The page's own XML parser reads the file back as a well-formed SVG document.
    const parsed = await app.execute(
      `const doc = new DOMParser().parseFromString(arguments[0], 'image/svg+xml');
       return doc.querySelector('parsererror') ? 'error: ' + doc.querySelector('parsererror').textContent : doc.documentElement.localName;`,
      [text],
    );
    assert.equal(parsed, 'svg');
    await app.waitFor(`${toasts}.some((t) => t.startsWith('Downloaded to ' + arguments[0]) && t.includes('View'))`, [downloads]);

    const root = markup.join('\n').match(/^<svg[^>]*>/)[0];
    const attribute = (name) => root.match(new RegExp(`\\s${name}="([^"]*)"`))?.[1];
    const [, , boxWidth, boxHeight] = attribute('viewBox').split(/[\s,]+/).map(Number);
    assert.ok(boxWidth > 100 && boxHeight > 100, attribute('viewBox'));
    assert.deepEqual([attribute('width'), attribute('height')], [`${boxWidth}px`, `${boxHeight}px`]);
    assert.ok(!text.includes('svg-pan-zoom'), 'no pan and zoom in the file');
    // Another program draws it at that size.
    const png = path.join(dirsRoot, 'flow-svg.png');
    await run('rsvg-convert', ['--output', png, path.join(downloads, 'flow.svg')]);
    const drawn = decodePng(readFileSync(png));
    assert.deepEqual([drawn.width, drawn.height], [Math.ceil(boxWidth), Math.ceil(boxHeight)]);
  });

  it('writes a PNG of the whole diagram that is not blank, then one of a chosen width', async () => {
    await click('[data-testid="export-png"]');
    const png = decodePng(await waitForFile(path.join(downloads, 'flow.png')));
    // Twice the natural size: the flowchart is some hundred pixels a side.
    assert.ok(png.width > 200 && png.height > 200, `${png.width} × ${png.height}`);
    assert.ok(png.colours > 2, `a drawing, not one colour (${png.colours})`);
    // Pan and zoom come back after the draw.
    await app.waitFor(`return document.querySelector('#container svg .svg-pan-zoom_viewport')`);

    await app.execute(`[...document.querySelectorAll('[data-testid="png-size-mode"] button')].find((b) => b.textContent.trim() === 'Width').click()`);
    await app.execute(`const input = document.querySelector('[data-testid="png-size-value"]');
      input.value = '500'; input.dispatchEvent(new Event('input', { bubbles: true }));`);
    const since = statSync(path.join(downloads, 'flow.png')).mtimeMs;
    const windows = await windowsNamed(app, '^Quillmap$');
    await click('[data-testid="export-png"]');
    // The file exists, so the overwrite question comes first; OK is its default answer.
    await answerOverwrite(windows, 'Return');
    const sized = decodePng(await waitForFile(path.join(downloads, 'flow.png'), since));
    assert.equal(sized.width, 500);
    assert.ok(Math.abs(sized.height - (500 * png.height) / png.width) <= 1, `${sized.width} × ${sized.height}`);
  });

  /** Answers the overwrite question, a window that was not there in `before`, with `key`. */
  async function answerOverwrite(before, key) {
    for (let i = 0; i < 100; i++) {
      const fresh = (await windowsNamed(app, '^Quillmap$')).filter((id) => !before.includes(id));
      if (fresh.length === 1) {
        await xdotool(app, 'windowactivate', '--sync', fresh[0]);
        await xdotool(app, 'key', key);
        return;
      }
      await sleep(100);
    }
    throw new Error('no overwrite question');
  }

  it('writes nothing and shows nothing when the overwrite question is cancelled', async () => {
    const file = path.join(downloads, 'flow.svg');
    writeFileSync(file, 'kept');
    await app.waitFor(`${toasts}.length === 0`, [], 20000);
    const windows = await windowsNamed(app, '^Quillmap$');
    await click('[data-testid="export-svg"]');
    await answerOverwrite(windows, 'Escape');
    await sleep(1500);
    assert.equal(readFileSync(file, 'utf8'), 'kept');
    assert.deepEqual(await app.execute(toasts), []);
  });

  it('leaves a PNG of the diagram on the real clipboard', async () => {
    await click('[data-testid="copy-image"]');
    let bytes = Buffer.alloc(0);
    for (let i = 0; i < 100 && bytes.length === 0; i++) {
      await sleep(200);
      const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { env: app.environment() }).catch(() => ({ stdout: '' }));
      if (!stdout.includes('image/png')) continue;
      bytes = (await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], { env: app.environment(), encoding: 'buffer', maxBuffer: 1 << 26 })).stdout;
    }
    const png = decodePng(bytes);
    // The same size as the PNG file written with the same settings.
    const file = decodePng(readFileSync(path.join(downloads, 'flow.png')));
    assert.deepEqual([png.width, png.height], [file.width, file.height]);
    assert.ok(png.colours > 2, `a drawing, not one colour (${png.colours})`);
    assert.equal((await app.execute(toasts)).filter((t) => t.includes('Failed')).length, 0);
  });

  it('shows links that carry the current diagram', async () => {
    await click('[data-testid="share-button"]');
    const fields = await app.waitFor(`const d = document.querySelector('[data-testid="share-dialog"]');
      return d && [...d.querySelectorAll('input')].map((i) => i.value)`);
    assert.equal(fields.length, 3);
    assert.match(fields[1], /\/mermaid\/svg\/[A-Za-z0-9_-]+$/);
    assert.ok(fields[2].startsWith('[![](https://') && fields[2].endsWith(')'), fields[2]);
    // Both edit links carry the diagram and its configuration (the view the
    // preview reports may move on while the dialog opens).
    const current = await app.execute(`return JSON.parse(localStorage.getItem('codeStore'))`);
    for (const link of [fields[0], fields[2].slice(0, -1)]) {
      const carried = /\/edit#pako:([A-Za-z0-9_-]+)$/.exec(link);
      assert.ok(carried, link);
      const state = JSON.parse(inflateSync(Buffer.from(carried[1], 'base64url')).toString());
      assert.deepEqual([state.code, state.raviviz], [current.code, current.raviviz]);
    }
    await app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  });

  it('draws a sample diagram that is loaded into the editor', async () => {
    await openCard('samples-card');
    await click('[data-sample="Sequence"]');
    const role = await app.waitFor(`const svg = document.querySelector('#container svg');
      return svg?.getAttribute('aria-roledescription') === 'sequence' && svg.getAttribute('aria-roledescription')`);
    assert.equal(role, 'sequence');
    // The sample goes to the draft, which is shown; the file's tab and the file keep their text.
    const shown = await app.execute(`const tab = document.querySelector('[role=tab][aria-selected=true]');
      return tab.getAttribute('data-tab-path')`);
    assert.equal(shown, '__draft__');
    assert.equal(readFileSync(diagramFile, 'utf8'), flowchart);
    assert.match(await app.execute(`return document.querySelector('[data-testid="docs-button"]').getAttribute('href')`), /\/syntax\/sequenceDiagram\.html$/);
    // Back to the file for the exports that follow, which are named after it.
    await click(`[role=tab][data-tab-path="${diagramFile}"]`);
    await app.waitFor(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path') === arguments[0]`, [diagramFile]);
  });

  it('writes a PNG of the hand-drawn look', async () => {
    await app.execute('location.hash = arguments[0]', [link({ code: 'flowchart TD\n  Rough --> Sketch', raviviz: '{}', rough: true })]);
    await app.waitFor(`const svg = document.querySelector('#container > svg');
      return svg?.id === 'graph-div' && !svg.getAttribute('aria-roledescription') && svg.textContent.includes('Sketch')`);
    // A link goes to the draft, which exports under its own name.
    assert.equal(await app.execute(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path')`), '__draft__');
    await click('[data-testid="export-png"]');
    const png = decodePng(await waitForFile(path.join(downloads, 'Draft.png')));
    assert.equal(png.width, 500);
    assert.ok(png.colours > 2, `a drawing, not one colour (${png.colours})`);
  });
});
