import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, it } from 'node:test';

import { appPerSuite, editorText, root, tabStrip } from './harness.mjs';

const { deflate } = createRequire(path.join(root, 'web/package.json'))('pako');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const link = (code) => `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify({ code, raviviz: '{}' })), { level: 9 })).toString('base64url')}`;

/**
 * A fresh start of the page with `hash` as the address's link; `folder`,
 * when given, is the first recent folder and, with `reopen`, the last one,
 * which the start reopens with its saved tabs.
 */
async function restart(app, { hash, folder = null, reopen = false }) {
  await app.execute(
    `const [folder, hash, reopen] = arguments;
     localStorage.removeItem('raviviz-last-folder');
     if (folder) localStorage.setItem('raviviz-recent-folders', JSON.stringify([folder]));
     if (folder && reopen) localStorage.setItem('raviviz-last-folder', folder);
     window.__earlier = true;
     history.replaceState(null, '', hash ? '#' + hash : location.pathname);
     location.reload();`,
    [folder, hash, reopen],
  );
  await app.waitFor(`return !window.__earlier && document.readyState === 'complete' && !!document.querySelector('[data-testid=main-page]')`);
}

const previewShows = (app, word) =>
  app.waitFor(
    `const svg = document.querySelector('#view > #container > svg');
     return !!svg && svg.textContent.includes(arguments[0]) && !document.getElementById('view').classList.contains('opacity-50');`,
    [word],
    60000,
  );
const editorShows = (app, word) => app.waitFor(`const t = ${editorText}; return t.includes(arguments[0]) && t;`, [word], 60000);
/** A new folder `name` in the home folder holding `file.mmd` with one node `word`; yields both paths. */
function folderWith(app, name, word) {
  const folder = path.join(app.dirs.home, name);
  mkdirSync(folder);
  const file = path.join(folder, 'file.mmd');
  writeFileSync(file, `flowchart LR\n  ${word}\n`);
  return { folder, file };
}

const activeTabPath = `return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path')`;

/** The link's diagram is in the active draft, in the editor and the preview alike. */
async function draftShows(app, word) {
  await app.waitFor(`${activeTabPath} === '__draft__'`, [], 30000);
  await previewShows(app, word);
  assert.match(await editorShows(app, word), new RegExp(`^flowchart LR\\n  ${word}`));
}

describe('a diagram link the page starts with', () => {
  const suite = appPerSuite();

  it('stays in the draft, editor and preview alike, when a folder is opened from Open Recent', async () => {
    const { app } = suite;
    const { folder } = folderWith(app, 'opened', 'OnDisk');
    await restart(app, { hash: link('flowchart LR\n  Linked --> There'), folder });
    await draftShows(app, 'Linked');

    await app.invoke('plugin:event|emit', { event: 'menu', payload: 'open-recent-folder-0-0' });
    await app.waitFor(`return document.querySelector('[data-testid=explorer] header span')?.title === arguments[0]`, [folder], 30000);
    await draftShows(app, 'Linked');
    assert.deepEqual(await tabStrip(app), ['__draft__ *']);
  });

  it('is shown in the draft when the last folder and its tabs are restored at start', async () => {
    const { app } = suite;
    const { folder, file } = folderWith(app, 'restored', 'Saved');
    await app.execute(`localStorage.setItem('raviviz-tabs:' + arguments[0], JSON.stringify({ paths: [arguments[1]], activePath: arguments[1] }))`, [
      folder,
      file,
    ]);
    await restart(app, { hash: link('flowchart LR\n  Carried --> Along'), folder, reopen: true });
    await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 2`, [], 30000);
    await draftShows(app, 'Carried');
    assert.deepEqual(await tabStrip(app), ['__draft__ *', file]);

    // The file's tab still shows the file.
    await app.execute(`document.querySelector('[role=tab][data-tab-path="' + arguments[0] + '"]').click()`, [file]);
    await previewShows(app, 'Saved');
    await editorShows(app, 'Saved');
  });

  it('followed while a file is open goes to the draft, and the file keeps its text', async () => {
    const { app } = suite;
    const { file } = folderWith(app, 'followed', 'Mine');
    // The draft already holds an earlier link, shown in the editor before.
    await restart(app, { hash: link('flowchart LR\n  Earlier') });
    await draftShows(app, 'Earlier');
    await app.invoke('plugin:event|emit', { event: 'open-files', payload: [file] });
    await app.waitFor(`${activeTabPath} === arguments[0]`, [file], 30000);
    await editorShows(app, 'Mine');

    await app.execute('location.hash = arguments[0]', [link('flowchart LR\n  Followed --> Link')]);
    await draftShows(app, 'Followed');
    // Past the autosave delay: nothing of the link reached the file.
    await sleep(3000);
    assert.equal(readFileSync(file, 'utf8'), 'flowchart LR\n  Mine\n');
    await app.execute(`document.querySelector('[role=tab][data-tab-path="' + arguments[0] + '"]').click()`, [file]);
    await editorShows(app, 'Mine');
  });
});
