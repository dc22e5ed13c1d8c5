import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';

import {
  appPerSuite,
  editorText,
  launch,
  pressIn,
  root,
  screenCapture,
  setAutoSave,
  startDisplay,
  tabStrip,
  toastTexts,
  typeInEditor,
  waitForWindow,
  windowsNamed,
} from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Runs `body` with a program of its own, ended afterwards. */
async function withOwnApp(options, body) {
  await startDisplay();
  const app = await launch(options);
  try {
    await body(app);
  } finally {
    await app.close();
  }
}

/** Waits up to 5 s until no window is named `pattern`. */
async function waitForNoWindow(app, pattern) {
  for (let i = 0; i < 50 && (await windowsNamed(app, pattern)).length; i++) await sleep(100);
}

describe('the workspace in the window', () => {
  const suite = appPerSuite();

  it('asks before closing over two dirty tabs, and Cancel keeps the window and the edits', async () => {
    const { app } = suite;
    const home = app.dirs.home;
    for (const name of ['a.mmd', 'b.mmd']) writeFileSync(path.join(home, name), 'graph TD\n  A --> B\n');
    await app.invoke('plugin:event|emit', { event: 'open-files', payload: [path.join(home, 'a.mmd'), path.join(home, 'b.mmd')] });
    await app.waitFor(`return document.querySelectorAll('[role=tab]').length === 2`);
    const [main] = await windowsNamed(app, '^Quillmap$');
    for (const name of ['a.mmd', 'b.mmd']) {
      await app.execute(`document.querySelector('[role=tab][data-tab-path$="/${name}"]').click(); return true;`);
      await typeInEditor(app, main, '  B --> C');
    }
    await app.waitFor(`return document.querySelectorAll('[data-testid=dirty-dot]').length === 2`);

    await app.invoke('plugin:window|close');
    const question = await waitForWindow(app, '^Quillmap$', main);
    await pressIn(app, question, 'Escape');
    await sleep(500);
    assert.deepEqual(await windowsNamed(app, '^Quillmap$'), [main]);
    assert.deepEqual(await windowsNamed(app, '^Unsaved Draft$'), []);
    assert.equal(await app.execute(`return document.querySelectorAll('[data-testid=dirty-dot]').length`), 2);
  });

  it('shows a change made on disk by another program in the clean tab', async () => {
    const { app } = suite;
    const home = app.dirs.home;
    const file = path.join(home, 'watched.mmd');
    writeFileSync(file, 'graph TD\n  A --> B\n');
    await app.invoke('plugin:event|emit', { event: 'open-files', payload: [file] });
    await app.waitFor(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path') === arguments[0]`, [file]);
    await sleep(300);
    writeFileSync(file, 'graph LR\n  X --> Y\n');
    await app.waitFor(`return ${editorText} === 'graph LR\\n  X --> Y\\n'`, [], 10000);
    assert.deepEqual(await tabStrip(app), [path.join(home, 'a.mmd'), path.join(home, 'b.mmd'), `${file} *`]);
  });
});

describe('closing a clean window', () => {
  it('closes with no question when only a blank draft is open', () =>
    withOwnApp({}, async (app) => {
      const [main] = await windowsNamed(app, '^Quillmap$');
      assert.ok(main);
      app.invoke('plugin:window|close').catch(() => {});
      await waitForNoWindow(app, '^Quillmap$');
      assert.deepEqual(await windowsNamed(app, 'Quillmap|Unsaved Draft'), []);
    }));
});

/** Sets the page's colour mode and reloads the page. */
async function reloadInMode(app, mode) {
  await app.execute(`localStorage.setItem('mode-watcher-mode', arguments[0]); location.reload();`, [mode]);
  await sleep(500);
  await app.waitFor(`return location.pathname === '/edit' && document.readyState === 'complete' && !!document.querySelector('[data-slot=editor] textarea')`);
}

/** Opens `file` in a tab, as a second launch naming it would, and waits until it is the active tab. */
async function openInTab(app, file) {
  await app.invoke('plugin:event|emit', { event: 'open-files', payload: [file] });
  await app.waitFor(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path') === arguments[0]`, [file]);
}

const activeTabPath = `return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path')`;
/** Whether the tab of `arguments[0]` shows its unsaved-changes dot. */
const isDirtyTab = `return !!document.querySelector(\`[role=tab][data-tab-path="\${arguments[0]}"] [data-testid=dirty-dot]\`)`;

/** Saves the page as `name`.png under build/screenshots. */
async function pageCapture(app, name) {
  const shots = path.join(root, 'build/screenshots');
  mkdirSync(shots, { recursive: true });
  // Toasts slide in.
  await sleep(600);
  writeFileSync(path.join(shots, `${name}.png`), await app.screenshot());
}
// "graph TD" with a Latin-1 "é", which is not UTF-8.
const latin1 = Buffer.concat([Buffer.from('graph TD\n  A[caf'), Buffer.from([0xe9]), Buffer.from(']\n')]);
// The start of a PNG file: binary, with NUL bytes.
const binary = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52]);

describe('work on disk is never replaced unasked', () => {
  const suite = appPerSuite();

  it('puts a sample chosen over an open file into the draft, and the file keeps its bytes', async () => {
    const { app } = suite;
    const file = path.join(app.dirs.home, 'kept.mmd');
    writeFileSync(file, 'graph TD\n  A --> B\n');
    await openInTab(app, file);
    await app.execute(`document.querySelector('[data-testid=samples-card] > button').click()`);
    await app.execute(`document.querySelector('[data-sample=Sequence]').click()`);
    await app.waitFor(`${activeTabPath} === '__draft__'`);
    await app.waitFor(`return ${editorText}.startsWith('sequenceDiagram')`);
    // Longer than the autosave delay.
    await sleep(3000);
    assert.equal(readFileSync(file, 'utf8'), 'graph TD\n  A --> B\n');
    assert.equal(await app.execute(isDirtyTab, [file]), false);
    assert.deepEqual(await tabStrip(app), ['__draft__ *', file]);
  });

  it('asks before saving over a file changed on disk, and autosave leaves it alone', async () => {
    const { app } = suite;
    await setAutoSave(app, false);
    const [main] = await windowsNamed(app, '^Quillmap$');
    const file = path.join(app.dirs.home, 'shared.mmd');
    writeFileSync(file, 'graph TD\n  A --> B\n');
    await openInTab(app, file);
    await typeInEditor(app, main, '  B --> C');
    writeFileSync(file, 'graph LR\n  X --> Y\n');
    // Autosave turned on now: its first run finds the outside change.
    await setAutoSave(app, true);
    await app.waitFor(`return ${toastTexts}.some((t) => t.includes('"shared.mmd" was changed on disk: your edits are not saved automatically.'))`, [], 20000);
    await pageCapture(app, 'file-changed-toast-light');
    await sleep(2500);
    assert.equal(readFileSync(file, 'utf8'), 'graph LR\n  X --> Y\n');
    assert.equal(await app.execute(isDirtyTab, [file]), true);

    // Ctrl+S asks; Escape keeps both the file and the edits.
    await pressIn(app, main, 'ctrl+s');
    let question = await waitForWindow(app, '^File Changed on Disk$');
    await screenCapture(app, 'file-changed-question-light');
    await pressIn(app, question, 'Escape');
    await waitForNoWindow(app, '^File Changed on Disk$');
    await sleep(300);
    assert.equal(readFileSync(file, 'utf8'), 'graph LR\n  X --> Y\n');
    assert.ok((await app.execute(`return ${editorText}`)).includes('B --> C'));

    // Asked again, Return chooses the first button, Overwrite.
    await pressIn(app, main, 'ctrl+s');
    question = await waitForWindow(app, '^File Changed on Disk$');
    await pressIn(app, question, 'Return');
    await app.waitFor(isDirtyTab.replace('return !!', 'return !'), [file]);
    assert.match(readFileSync(file, 'utf8'), /^graph TD\n {2}A --> B\n.*B --> C/s);
  });

  it('refuses a binary .mmd with a message, and the file is unchanged after typing', async () => {
    const { app } = suite;
    const [main] = await windowsNamed(app, '^Quillmap$');
    const file = path.join(app.dirs.home, 'image.mmd');
    writeFileSync(file, binary);
    const before = await tabStrip(app);
    await app.invoke('plugin:event|emit', { event: 'open-files', payload: [file] });
    await app.waitFor(`return ${toastTexts}.some((t) => t.includes('Cannot open "image.mmd": it is not a text file (it holds NUL bytes).'))`);
    assert.deepEqual(await tabStrip(app), before);
    await pageCapture(app, 'binary-refused-light');
    await typeInEditor(app, main, '  C --> D');
    await sleep(3000);
    assert.deepEqual(readFileSync(file), binary);
  });

  it('shows a file that is not UTF-8 but writes it only when the user saves it after a warning', async () => {
    const { app } = suite;
    const [main] = await windowsNamed(app, '^Quillmap$');
    const file = path.join(app.dirs.home, 'latin1.mmd');
    writeFileSync(file, latin1);
    await openInTab(app, file);
    await app.waitFor(`return ${toastTexts}.some((t) => t.includes('"latin1.mmd" is not valid UTF-8'))`);
    // The warning comes as the tab opens; the editor shows the text a little later.
    await app.waitFor(`return ${editorText}.includes('caf')`);
    assert.equal(await app.execute(`return ${editorText}`), 'graph TD\n  A[caf\uFFFD]\n');
    await typeInEditor(app, main, '  A --> B');
    await sleep(3000);
    assert.deepEqual(readFileSync(file), latin1);

    await pressIn(app, main, 'ctrl+s');
    const question = await waitForWindow(app, '^Not UTF-8 Text$');
    await screenCapture(app, 'not-utf8-question-light');
    await pressIn(app, question, 'Escape');
    await sleep(500);
    assert.deepEqual(readFileSync(file), latin1);
    assert.equal(await app.execute(isDirtyTab, [file]), true);
  });
});

/** Types a draft and closes the window; returns the id of the "Unsaved Draft" question, pictured as `shot`. */
async function draftQuestion(app, main, shot) {
  await typeInEditor(app, main, 'graph TD; Kept --> Draft');
  app.invoke('plugin:window|close').catch(() => {});
  const question = await waitForWindow(app, '^Unsaved Draft$');
  await screenCapture(app, shot);
  return question;
}

describe('the draft question at closing', () => {
  it('keeps the window and the draft on Escape', () =>
    withOwnApp({}, async (app) => {
      const [main] = await windowsNamed(app, '^Quillmap$');
      await pressIn(app, await draftQuestion(app, main, 'draft-question-light'), 'Escape');
      await waitForNoWindow(app, '^Unsaved Draft$');
      await sleep(500);
      assert.deepEqual(await windowsNamed(app, '^Quillmap$'), [main]);
      assert.equal(await app.execute(activeTabPath), '__draft__');
      assert.ok((await app.execute(`return ${editorText}`)).includes('Kept --> Draft'));
    }));
});

describe('the new questions in dark mode', () => {
  it('are drawn in the dark theme', () =>
    withOwnApp({ env: { GTK_THEME: 'Adwaita:dark' } }, async (app) => {
      await reloadInMode(app, 'dark');
      const [main] = await windowsNamed(app, '^Quillmap$');
      await pressIn(app, await draftQuestion(app, main, 'draft-question-dark'), 'Escape');

      const file = path.join(app.dirs.home, 'latin1.mmd');
      writeFileSync(file, latin1);
      writeFileSync(path.join(app.dirs.home, 'image.mmd'), binary);
      await app.invoke('plugin:event|emit', { event: 'open-files', payload: [path.join(app.dirs.home, 'image.mmd')] });
      await openInTab(app, file);
      await app.waitFor(`return ${toastTexts}.length === 2`);
      await pageCapture(app, 'file-messages-dark');
      await typeInEditor(app, main, '  A --> B');
      writeFileSync(file, 'graph LR\n  X --> Y\n');
      await pressIn(app, main, 'ctrl+s');
      const question = await waitForWindow(app, '^File Changed on Disk$');
      await screenCapture(app, 'file-changed-question-dark');
      await pressIn(app, question, 'Escape');
    }));
});
