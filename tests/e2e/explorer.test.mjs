import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, it } from 'node:test';

import { appPerSuite, geometry, mainWindow, root, xdotool } from './harness.mjs';

const { deflate } = createRequire(path.join(root, 'web/package.json'))('pako');

/**
 * A fresh start of the page with the explorer shown in `view`, `folder` as
 * the first recent folder and `hash` as the address's link.
 */
async function restart(app, { folder, view = 'grid', hash = '', reopen = true }) {
  await app.execute(
    `localStorage.setItem('raviviz-sidebar-open', 'true');
     localStorage.setItem('raviviz-sidebar-view', JSON.stringify(arguments[1]));
     localStorage.setItem('raviviz-recent-folders', JSON.stringify([arguments[0]]));
     if (arguments[3]) localStorage.setItem('raviviz-last-folder', arguments[0]);
     window.__earlier = true;
     history.replaceState(null, '', arguments[2] ? '#' + arguments[2] : location.pathname);
     location.reload();`,
    [folder, view, hash, reopen],
  );
  await app.waitFor(`return !window.__earlier && document.readyState === 'complete'`);
}

// The cards in the document, those a tenth of which is on screen, and
// whether all of those show their picture.
const gridState = `
  const grid = document.querySelector('[data-testid=thumbnail-grid]');
  if (!grid) return null;
  const view = grid.getBoundingClientRect();
  const cards = [...grid.querySelectorAll('[data-path]')];
  const onScreen = cards.filter((card) => {
    const r = card.getBoundingClientRect();
    return Math.min(r.bottom, view.bottom) - Math.max(r.top, view.top) >= r.height / 10;
  });
  return {
    renders: Number(grid.dataset.renders),
    inDocument: cards.length,
    onScreen: onScreen.map((card) => card.dataset.path.split('/').pop()),
    drawn: onScreen.length > 0 && onScreen.every((card) => card.querySelector('[data-testid=thumbnail-picture] svg')),
    pictures: cards.map((card) => {
      const r = card.querySelector('.picture').getBoundingClientRect();
      return r.width / r.height;
    }),
  };`;

/** Waits until every card on screen shows its picture and no render is left; returns the grid's state. */
async function settledGrid(app) {
  let last;
  for (let quiet = 0; quiet < 10; ) {
    const state = await app.waitFor(`const s = (() => {${gridState}})(); return s?.drawn && s`, [], 90000);
    quiet = last && state.renders === last.renders ? quiet + 1 : 0;
    last = state;
    await new Promise((r) => setTimeout(r, 100));
  }
  return last;
}

describe('the explorer with a folder of 2,000 diagrams', () => {
  const suite = appPerSuite();
  const count = 2000;

  it('shows 16:9 cards in natural order and draws only those on screen', async () => {
    const { app } = suite;
    const folder = path.join(app.dirs.home, 'many');
    mkdirSync(folder);
    for (let i = 1; i <= count; i++) writeFileSync(path.join(folder, `d${i}.mmd`), `flowchart LR\n  A[Start ${i}] --> B[End]\n`);
    await restart(app, { folder });

    const top = await settledGrid(app);
    assert.deepEqual(top.onScreen, top.onScreen.map((_, i) => `d${i + 1}.mmd`));
    assert.equal(top.renders, top.onScreen.length, 'one render for each card on screen, none for the others');
    assert.ok(top.inDocument <= top.onScreen.length + 8, `${top.inDocument} cards in the document`);
    for (const ratio of top.pictures) assert.ok(Math.abs(ratio - 16 / 9) < 0.02, `a picture of ratio ${ratio}`);

    // Half way down the list: the cards there, and only they, are drawn.
    await app.execute(`const grid = document.querySelector('[data-testid=thumbnail-grid]'); grid.scrollTop = grid.scrollHeight / 2;`);
    const middle = await settledGrid(app);
    const first = Number(middle.onScreen[0].match(/\d+/)[0]);
    assert.ok(first > 900 && first < 1100, `the middle starts at ${middle.onScreen[0]}`);
    assert.deepEqual(middle.onScreen, middle.onScreen.map((_, i) => `d${first + i}.mmd`));
    assert.equal(middle.renders, top.renders + middle.onScreen.length);
    // By now the pictures are drawn in the hidden frame, a document of its own.
    assert.ok(await app.execute(`return !!document.querySelector('iframe[data-thumbnail-frame]')?.contentWindow.__quillmapThumbnailRenderer`));
  });

  it('keeps only the rows in view of the tree in the document', async () => {
    const { app } = suite;
    await app.execute(`document.querySelector('[aria-pressed][title="Tree view"]').click();`);
    const names = () =>
      app.waitFor(`const rows = [...document.querySelectorAll('[role=treeitem]')]; return rows.length > 0 && rows.map((r) => r.title)`);
    const top = await names();
    assert.deepEqual(top.slice(0, 4), ['d1.mmd', 'd2.mmd', 'd3.mmd', 'd4.mmd']);
    assert.ok(top.length < 60, `${top.length} rows in the document`);
    await app.execute(`const tree = document.querySelector('[data-testid=file-tree]'); tree.scrollTop = tree.scrollHeight;`);
    await app.waitFor(`return [...document.querySelectorAll('[role=treeitem]')].at(-1)?.title === 'd2000.mmd'`);
    assert.ok((await names()).length < 60);
  });

  it('gives the row or card under the pointer its buttons, which work', async () => {
    const { app } = suite;
    const pointAt = async (selector) => {
      const element = await app.command('POST', '/element', { using: 'css selector', value: selector });
      await app.command('POST', '/actions', {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: element, x: 0, y: 0 }] }],
      });
    };
    // Which rows or cards have buttons, and their titles.
    const buttons = (items) =>
      app.execute(
        `return [...document.querySelectorAll(arguments[0])].flatMap((item) => {
           const titles = [...item.querySelectorAll('[role=toolbar] button')].filter((b) => b.offsetParent).map((b) => b.title);
           return titles.length ? [item.title.split('/').pop() + ': ' + titles.join(' ')] : [];
         })`,
        [items],
      );
    const rows = '[role=treeitem]';
    await app.execute(`document.querySelector('[data-testid=file-tree]').scrollTop = 0`);
    await app.waitFor(`return document.querySelector('[role=treeitem][title="d3.mmd"]')`);
    await pointAt('[role=treeitem][title="d2.mmd"]');
    await app.waitFor(`return document.querySelector('[role=treeitem][title="d2.mmd"] [role=toolbar]')`);
    assert.deepEqual(await buttons(rows), ['d2.mmd: Rename Delete']);
    await pointAt('[role=treeitem][title="d3.mmd"]');
    await app.waitFor(`return document.querySelector('[role=treeitem][title="d3.mmd"] [role=toolbar]')`);
    assert.deepEqual(await buttons(rows), ['d3.mmd: Rename Delete']);
    await app.execute(`document.querySelector('[role=treeitem][title="d3.mmd"] button[title=Rename]').click()`);
    await app.waitFor(`return document.querySelector('[role=treeitem][title="d3.mmd"] [data-testid=rename-field]')`);
    await app.execute(`document.querySelector('[data-testid=rename-field]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    await app.waitFor(`return !document.querySelector('[data-testid=rename-field]')`);

    await app.execute(`document.querySelector('[aria-pressed][title="Thumbnail grid"]').click();`);
    const card = '[data-testid=thumbnail-grid] [data-path$="/d1.mmd"]';
    await app.waitFor(`return document.querySelector(arguments[0])`, [card]);
    await pointAt(card);
    await app.waitFor(`return document.querySelector(arguments[0] + ' [role=toolbar]')`, [card]);
    assert.deepEqual(await buttons('[data-testid=thumbnail-grid] [data-path]'), ['d1.mmd: Rename Delete']);
  });
});

describe('a diagram whose label holds an element fixed to the window', () => {
  const suite = appPerSuite();
  const cover = `flowchart TD\n  A["<div data-cover style='position:fixed;inset:0;z-index:2147483647;background:#f00'>cover</div>"] --> B\n`;

  it('stays in the preview and in its thumbnail, and the window stays usable', async () => {
    const { app } = suite;
    const folder = path.join(app.dirs.home, 'covers');
    mkdirSync(folder);
    writeFileSync(path.join(folder, 'cover.mmd'), cover);
    const link = `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify({ code: cover, raviviz: '{}' })), { level: 9 })).toString('base64url')}`;
    // The link at start, then the folder opened from Open Recent.
    await restart(app, { folder, hash: link, reopen: false });
    await app.waitFor(`return !!document.querySelector('#container svg')`, [], 60000);
    await app.invoke('plugin:event|emit', { event: 'menu', payload: 'open-recent-folder-0-0' });

    // Each cover lies inside the box that shows its drawing.
    const inside = (box) =>
      app.waitFor(
        `const box = document.querySelector(arguments[0]);
         const cover = box?.querySelector('[data-cover]');
         if (!cover) return null;
         const b = box.getBoundingClientRect(), c = cover.getBoundingClientRect();
         return { inside: c.left >= b.left && c.top >= b.top && c.right <= b.right && c.bottom <= b.bottom };`,
        [box],
        60000,
      );
    assert.deepEqual(await inside('#container'), { inside: true });
    assert.deepEqual(await inside('[data-path$="/cover.mmd"] .picture'), { inside: true });

    // A real click on the window's Close button reaches it (kept from closing the window here).
    await app.execute(
      `window.__moved = null; window.__closeClicked = null;
       addEventListener('mousemove', (e) => (window.__moved = { x: e.clientX, y: e.clientY }), true);
       addEventListener('click', (e) => {
         if (!e.target.closest('[data-testid=window-close]')) return;
         window.__closeClicked = e.isTrusted;
         e.stopPropagation();
       }, true);`,
    );
    const win = await geometry(app, await mainWindow(app));
    await xdotool(app, 'mousemove', String(win.x + 300), String(win.y + 300));
    const moved = await app.waitFor('return window.__moved');
    const button = await app.execute(
      `const r = document.querySelector('[data-testid=window-close]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    );
    const x = win.x + 300 - moved.x + button.x;
    const y = win.y + 300 - moved.y + button.y;
    await xdotool(app, 'mousemove', String(Math.round(x)), String(Math.round(y)));
    await xdotool(app, 'click', '1');
    assert.equal(await app.waitFor('return window.__closeClicked'), true);
  });
});
