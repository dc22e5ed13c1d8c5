import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { appPerSuite, dragInto, geometry, identifier, launch, mainWindow, startDisplay, tabStrip, waitForStoredOnDisk, windowsNamed, xdotool } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Clicks the element matching `selector` as the page's user would. */
async function click(app, selector) {
  const element = await app.command('POST', '/element', { using: 'css selector', value: selector });
  await app.command('POST', `/element/${Object.values(element)[0]}/click`, {});
}

/** Activates the native "menu" action with `id`, as a click on that menu item does. */
function activateMenuItem(app, id) {
  return run('gdbus', ['call', '--session', '--dest', identifier, '--object-path', `/${identifier.replaceAll('.', '/')}`,
    '--method', 'org.gtk.Actions.Activate', 'menu', `[<'${id}'>]`, '{}'], { env: app.environment() });
}

describe('the main page at first start', () => {
  const suite = appPerSuite();

  it('shows the explorer closed, the panes at 0/30/40/30 and the onboarding tooltip after about 3 s', async () => {
    const { app } = suite;
    const started = Date.now();
    const sizes = await app.waitFor(
      `const panes = [...document.querySelectorAll('[data-pane]')];
       return panes.length === 4 && panes.map((p) => Math.round(parseFloat(p.style.flexGrow || p.style.flex)))`,
    );
    assert.deepEqual(sizes, [0, 30, 40, 30]);
    await app.waitFor(`return !!document.querySelector('[data-testid=onboarding-tooltip]')`, [], 8000);
    const after = Date.now() - started;
    assert.ok(after > 2000, `the tooltip showed after ${after} ms`);

    await click(app, '[data-testid=explorer-toggle]');
    await app.waitFor(`return !document.querySelector('[data-testid=onboarding-tooltip]')`);
    assert.equal(await app.execute(`return localStorage.getItem('raviviz-onboarded')`), '1');
    assert.equal(await app.execute(`return localStorage.getItem('raviviz-sidebar-open')`), 'true');
  });

  it('opens the recent file the native Open Recent item points at, and ignores an index past the list', async () => {
    const { app } = suite;
    const home = app.dirs.home;
    const files = ['a.mmd', 'b.mmd', 'c.mmd'].map((name) => path.join(home, name));
    for (const file of files) writeFileSync(file, 'graph TD\n  A --> B\n');
    await app.invoke('plugin:event|emit', { event: 'open-files', payload: files });
    await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 3`);
    // Recent files, newest first: c, b, a. Index 2 is a, whose tab is closed first.
    await app.execute(`document.querySelector('[role=tab][data-tab-path$="/a.mmd"] button').click(); return true;`);
    await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 2`);
    await activateMenuItem(app, 'open-recent-file-7-9');
    await activateMenuItem(app, 'open-recent-file-7-2');
    await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 3`);
    assert.deepEqual(await tabStrip(app), [files[1], files[2], `${files[0]} *`]);
  });

  it('opens a file dropped on the window from another program and stays at its address', async () => {
    const { app } = suite;
    const dropped = path.join(app.dirs.root, 'outside', 'dropped.mmd');
    mkdirSync(path.dirname(dropped));
    writeFileSync(dropped, 'graph LR\n  D --> E\n');
    await dragInto(app, await mainWindow(app), [pathToFileURL(dropped).href], {
      beforeRelease: () => app.waitFor(`return !!document.querySelector('[data-testid=drop-overlay]')`, [], 5000),
      afterRelease: () =>
        app.waitFor(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path') === arguments[0]`, [dropped]),
    });
    assert.equal(await app.execute(`return !!document.querySelector('[data-testid=drop-overlay]')`), false);
    assert.equal((await app.url()).split('#')[0], 'quillmap://localhost/edit');
  });

  it('minimises, maximises, restores and closes the window with the title bar buttons', async () => {
    const { app } = suite;
    const main = await mainWindow(app);
    const before = await geometry(app, main);
    await click(app, '[data-testid=window-maximize]');
    for (let i = 0; i < 50 && (await geometry(app, main)).width !== 1600; i++) await sleep(100);
    assert.equal((await geometry(app, main)).width, 1600);
    await app.waitFor(`return document.querySelector('[data-testid=window-maximize]').title === 'Restore'`);

    await click(app, '[data-testid=window-maximize]');
    for (let i = 0; i < 50 && (await geometry(app, main)).width === 1600; i++) await sleep(100);
    assert.equal((await geometry(app, main)).width, before.width);
    await app.waitFor(`return document.querySelector('[data-testid=window-maximize]').title === 'Maximize'`);

    await click(app, '[data-testid=window-minimize]');
    const shown = async () => (await windowsNamed(app, '^Quillmap$')).includes(main);
    for (let i = 0; i < 50 && (await shown()); i++) await sleep(100);
    assert.equal(await shown(), false, 'minimised');
    await xdotool(app, 'windowactivate', main);
    for (let i = 0; i < 50 && !(await shown()); i++) await sleep(100);
    assert.equal(await shown(), true, 'shown again');

    await click(app, '[data-testid=window-close]');
    for (let i = 0; i < 50 && (await shown()); i++) await sleep(100);
    assert.equal(await shown(), false, 'closed');
  });
});

/** Closes the program's window once the page's `keys` are on disk, and ends it keeping its folders for a later start. */
async function closeOnceStored(app, keys) {
  await waitForStoredOnDisk(app, keys);
  await app.invoke('plugin:window|close').catch(() => {});
  for (let i = 0; i < 50 && (await windowsNamed(app, '^Quillmap$')).length; i++) await sleep(100);
  await app.close({ keepDirs: true });
}

describe('the main page at a later start', () => {
  it('opens a file passed at launch after the restored tabs of the last folder, and makes it active', async () => {
    await startDisplay();
    const first = await launch();
    const folder = path.join(first.dirs.home, 'w');
    mkdirSync(folder);
    for (const name of ['a.mmd', 'b.mmd', 'c.mmd']) writeFileSync(path.join(folder, name), 'graph TD\n  A --> B\n');
    await first.execute(
      `localStorage.setItem('raviviz-last-folder', arguments[0]);
       localStorage.setItem('raviviz-tabs:' + arguments[0], JSON.stringify({ paths: [arguments[0] + '/a.mmd', arguments[0] + '/b.mmd'], activePath: arguments[0] + '/a.mmd' }));
       return true;`,
      [folder],
    );
    await closeOnceStored(first, ['raviviz-last-folder', `raviviz-tabs:${folder}`]);

    const app = await launch({ args: [path.join(folder, 'c.mmd')], reuse: first.dirs });
    try {
      await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 3`);
      assert.deepEqual(await tabStrip(app), [path.join(folder, 'a.mmd'), path.join(folder, 'b.mmd'), `${path.join(folder, 'c.mmd')} *`]);
    } finally {
      await app.close();
    }
  });
});

describe('the main page started with a file after another session', () => {
  it("draws the file first, never the last session's diagram", async () => {
    await startDisplay();
    const first = await launch();
    await first.execute(
      `localStorage.setItem('codeStore', JSON.stringify({ code: 'flowchart TD\\n  Last --> Session', grid: true, raviviz: '{}', panZoom: true, rough: false, updateDiagram: true }));
       return true;`,
    );
    await closeOnceStored(first, ['codeStore']);

    const file = path.join(first.dirs.home, 'new.mmd');
    writeFileSync(file, 'flowchart TD\n  New --> File\n');
    const app = await launch({ args: [file], reuse: first.dirs });
    try {
      // Drawings are numbered from one in a page: the file's is the first.
      const drawn = await app.waitFor(`const svg = document.querySelector('#container svg'); return svg && svg.textContent.includes('File') && svg.id;`, [], 30000);
      assert.equal(drawn, 'graph-1');
    } finally {
      await app.close();
    }
  });
});

describe('the thumbnail grid', () => {
  const suite = appPerSuite();

  it('draws the diagrams of the open folder and keeps the placeholder of a broken one', async () => {
    const { app } = suite;
    // A long folder name: the render ids of its files, cut to 64 characters, are all the same.
    const folder = path.join(app.dirs.home, 'a-folder-with-a-long-name-for-its-diagrams');
    mkdirSync(path.join(folder, 'sub'), { recursive: true });
    writeFileSync(path.join(folder, 'good.mmd'), 'flowchart TD\n  A[Start] --> B[End]\n');
    writeFileSync(path.join(folder, 'broken.mmd'), 'flowchart TD\n  A -->\n');
    writeFileSync(path.join(folder, 'sub', 'deep.mmd'), 'pie\n  "x" : 1\n');
    await app.invoke('update_recent', { folders: [], files: [] });
    await app.execute(`localStorage.setItem('raviviz-recent-folders', JSON.stringify([arguments[0]])); return true;`, [folder]);
    await app.execute(`window.__before = true; location.reload(); return true;`);
    await app.waitFor(`return !window.__before && !!document.querySelector('[data-testid=explorer-toggle]')`);
    await click(app, '[data-testid=explorer-toggle]');
    await activateMenuItem(app, 'open-recent-folder-1-0');
    const cards = await app.waitFor(
      `const cards = [...document.querySelectorAll('[data-testid=thumbnail-grid] [data-path]')];
       return cards.length === 3 && cards.map((c) => c.dataset.path)`,
    );
    assert.deepEqual(cards, ['broken.mmd', 'good.mmd', 'sub/deep.mmd'].map((n) => path.join(folder, n)));
    await app.waitFor(
      `return document.querySelector('[data-path$="/good.mmd"] [data-testid=thumbnail-picture] svg') &&
              document.querySelector('[data-path$="/deep.mmd"] [data-testid=thumbnail-picture] svg')`,
      [],
      60000,
    );
    assert.ok(await app.execute(`return !!document.querySelector('[data-path$="/broken.mmd"] [data-testid=thumbnail-placeholder]')`));
    // The picture is sanitised markup: no script survives.
    assert.equal(await app.execute(`return document.querySelectorAll('[data-testid=thumbnail-grid] script').length`), 0);
  });
});
