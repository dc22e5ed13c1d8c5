import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { binary, identifier, launch, sessionBusConfig, startDisplay } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A PNG of `width` x `height` opaque pixels. */
function png(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA
  const rows = Buffer.alloc(height * (1 + width * 4), 0x80);
  for (let y = 0; y < height; y++) rows[y * (1 + width * 4)] = 0; // filter: none
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * Turns the text form of a D-Bus reply (as gdbus prints it) into JSON:
 * tuples and arrays become arrays, variants their content, and type
 * annotations go.
 */
function gvariantToJson(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "'" || c === '"') {
      let value = '';
      for (i++; text[i] !== c; i++) value += text[i] === '\\' ? text[++i] : text[i];
      out += JSON.stringify(value);
    } else if (c === '(') out += '[';
    else if (c === ')') out += ']';
    else if (c === '<' || c === '>') continue;
    else if (/[A-Za-z@]/.test(c)) {
      let word = '';
      while (i < text.length && /[\w@{}]/.test(text[i])) word += text[i++];
      i--;
      if (word === 'true' || word === 'false') out += word;
    } else out += c;
  }
  return JSON.parse(out.replace(/,\s*\]/g, ']'));
}

/** Reads one menu of the application's exported menu bar over D-Bus. */
async function readMenus(env) {
  const groups = Array.from({ length: 400 }, (_, i) => i).join(',');
  const { stdout } = await run(
    'gdbus',
    ['call', '--session', '--dest', identifier, '--object-path', `/${identifier.replaceAll('.', '/')}/menus/menubar`,
      '--method', 'org.gtk.Menus.Start', `[${groups}]`],
    { env },
  );
  const menus = new Map();
  for (const [group, menu, items] of gvariantToJson(stdout)[0]) menus.set(`${group}/${menu}`, items);
  return menus;
}

/** The entries of a menu as a user sees them; sections become separators. */
function entries(menus, key, out = []) {
  for (const item of menus.get(key)) {
    if (item[':section']) {
      if (out.length) out.push({ separator: true });
      entries(menus, item[':section'].join('/'), out);
    } else {
      out.push({ id: item.target ?? item.action, label: item.label, action: item.action });
    }
  }
  return out;
}

/** The Open Recent submenu's entries, read from the exported menu bar. */
async function openRecent(env) {
  const menus = await readMenus(env);
  const file = menus.get('0/0')[0][':submenu'].join('/');
  const firstSection = menus.get(file)[0][':section'].join('/');
  const recent = menus.get(firstSection).find((item) => item[':submenu'])[':submenu'].join('/');
  return entries(menus, recent);
}

async function actionEnabled(env, name) {
  const { stdout } = await run(
    'gdbus',
    ['call', '--session', '--dest', identifier, '--object-path', `/${identifier.replaceAll('.', '/')}`,
      '--method', 'org.gtk.Actions.Describe', name],
    { env },
  );
  return gvariantToJson(stdout)[0][0];
}

/** Starts collecting the page's events named `name` afresh in window.__events[name]. */
function collectEvents(app, name) {
  return app.execute(
    `const name = arguments[0];
     if (!window.__events) {
       window.__events = {};
       window.addEventListener('message', (e) => {
         const d = e.data;
         if (e.source === window && d && d.quillmap === 'event' && window.__events[d.name]) window.__events[d.name].push(d.payload);
       });
     }
     window.__events[name] = [];
     return true;`,
    [name],
  );
}

async function xdotool(env, ...args) {
  const { stdout } = await run('xdotool', args, { env });
  return stdout.trim();
}

/** Ids of the visible top-level windows whose title matches `pattern`. */
async function windowsNamed(env, pattern) {
  const found = await xdotool(env, 'search', '--onlyvisible', '--name', pattern).catch(() => '');
  return found ? found.split('\n') : [];
}

/** Presses Escape in every dialog that has the focus, until the main window has it again. */
async function dismissDialogs(env, mainWindow) {
  for (let i = 0; i < 40; i++) {
    const active = await xdotool(env, 'getactivewindow').catch(() => '');
    if (active === mainWindow) {
      await sleep(300);
      if ((await xdotool(env, 'getactivewindow').catch(() => '')) === mainWindow) return;
      continue;
    }
    if (active) await xdotool(env, 'key', 'Escape').catch(() => {});
    await sleep(200);
  }
  throw new Error('a dialog stayed open');
}

describe('the native shell', () => {
  let app;
  let env;
  let dir;
  let files;

  before(async () => {
    await startDisplay();
    dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-shell-'));
    files = {
      upper: path.join(dir, 'diagram.MMD'),
      chart: path.join(dir, 'chart.raviviz'),
      notes: path.join(dir, 'notes.txt'),
    };
    for (const f of Object.values(files)) writeFileSync(f, 'graph TD\n  A --> B\n');
    // The files lie in the program's home folder, where the page may read them.
    app = await launch({
      args: [files.upper, path.join(dir, 'missing.mmd'), files.notes, files.chart, files.upper],
      env: { HOME: dir },
    });
    env = app.environment();
  });

  after(async () => {
    await app?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('hands the start-up files to the page once, which opens them in order', async () => {
    // The page took [upper, chart, upper]: the repeated file only becomes active again.
    const tabs = await app.waitFor(
      `const tabs = [...document.querySelectorAll('[role=tab]')];
       return tabs.length === 2 && tabs.map((t) => t.getAttribute('data-tab-path') + (t.getAttribute('aria-selected') === 'true' ? ' *' : ''))`,
    );
    assert.deepEqual(tabs, [`${files.upper} *`, files.chart]);
    assert.deepEqual(await app.invoke('get_opened_files'), { ok: [] });
  });

  it('takes a second launch over: its files reach the page with absolute paths', async () => {
    await collectEvents(app, 'open-files');
    const elsewhere = path.join(dir, 'elsewhere');
    mkdirSync(elsewhere);
    writeFileSync(path.join(elsewhere, 'relative.mmd'), 'graph LR\n');
    const second = spawn(binary, ['relative.mmd', 'notes.txt', files.chart], { cwd: elsewhere, env, stdio: 'ignore' });
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0);
    const received = await app.waitFor(`return window.__events['open-files'].length && window.__events['open-files']`);
    assert.deepEqual(received, [[path.join(elsewhere, 'relative.mmd'), files.chart]]);
    // Nothing but the one window.
    assert.equal((await windowsNamed(env, '^Quillmap$')).length, 1);
  });

  it('mirrors the recent lists in the Open Recent submenu', async () => {
    // The page's own list: the files opened at start and from the second launch, newest first.
    const relative = path.join(dir, 'elsewhere', 'relative.mmd');
    const expected = [relative, files.chart, files.upper].map((p) => p.replaceAll('_', '__'));
    let shown;
    for (let i = 0; i < 50; i++) {
      shown = (await openRecent(env)).filter((entry) => !entry.separator).map((entry) => entry.label);
      if (shown.length === expected.length) break;
      await sleep(100);
    }
    assert.deepEqual(shown, expected);

    assert.deepEqual(await app.invoke('update_recent', { folders: ['/home/u/my_project'], files: [] }), { ok: null });
    const first = await openRecent(env);
    assert.equal(first.length, 1);
    const generation = Number(/^open-recent-folder-(\d+)-0$/.exec(first[0].id)?.[1]);
    assert.ok(Number.isInteger(generation), first[0].id);
    // The underscore is shown as it is, not taken as a mnemonic mark.
    assert.equal(first[0].label, '/home/u/my__project');

    await app.invoke('update_recent', { folders: ['/f'], files: ['/a.mmd', '/b.raviviz'] });
    const g = generation + 1;
    assert.deepEqual(await openRecent(env), [
      { id: `open-recent-folder-${g}-0`, label: '/f', action: 'app.menu' },
      { separator: true },
      { id: `open-recent-file-${g}-0`, label: '/a.mmd', action: 'app.menu' },
      { id: `open-recent-file-${g}-1`, label: '/b.raviviz', action: 'app.menu' },
    ]);
    await app.invoke('update_recent', { folders: [], files: [] });
    assert.deepEqual(await openRecent(env), [
      { id: `recent-empty-${generation + 2}`, label: 'No Recent Items', action: 'app.unavailable' },
    ]);
    assert.equal(await actionEnabled(env, 'unavailable'), false);
    assert.equal(await actionEnabled(env, 'menu'), true);
  });

  it('puts a PNG on the clipboard and refuses text that is not strict base64', async () => {
    const image = png(7, 5);
    assert.deepEqual(await app.invoke('copy_image_to_clipboard', { pngBase64: image.toString('base64') }), { ok: null });
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], {
      env,
      encoding: 'buffer',
    });
    assert.equal(stdout.subarray(1, 4).toString('ascii'), 'PNG');
    assert.equal(stdout.readUInt32BE(16), 7);
    assert.equal(stdout.readUInt32BE(20), 5);

    const prefixed = await app.invoke('copy_image_to_clipboard', {
      pngBase64: `data:image/png;base64,${image.toString('base64')}`,
    });
    assert.deepEqual(prefixed, { error: 'Invalid symbol 58, offset 4.' });
    const spaced = await app.invoke('copy_image_to_clipboard', { pngBase64: `iVBO Rw0K${image.toString('base64')}` });
    assert.deepEqual(spaced, { error: 'Invalid symbol 32, offset 4.' });
  });

  it('sends the four shortcuts to the page as menu events', async () => {
    await collectEvents(app, 'menu');
    const [window] = await windowsNamed(env, '^Quillmap$');
    assert.ok(window, 'the main window is on screen');
    await xdotool(env, 'windowactivate', '--sync', window);
    for (const keys of ['ctrl+o', 'ctrl+shift+o', 'ctrl+b', 'ctrl+shift+f', 'ctrl+z', 'ctrl+a']) {
      await xdotool(env, 'windowactivate', '--sync', window);
      await xdotool(env, 'key', '--clearmodifiers', keys);
      await sleep(300);
      // The page acts on them: "open-file" and "open-folder" ask with a dialog.
      await dismissDialogs(env, window);
    }
    const events = await app.waitFor(`return window.__events.menu.length >= 4 && window.__events.menu`);
    await sleep(300);
    assert.deepEqual(await app.execute('return window.__events.menu'), [
      'open-file',
      'open-folder',
      'toggle-explorer',
      'toggle-presentation',
    ]);
    assert.equal(events.length, 4);
    await app.invoke('plugin:window|set_fullscreen', { value: false });
    await app.waitFor(`return !document.querySelector('[data-testid="main-page"]')?.dataset.presentation`);
  });

  it('carries the standard edit items out on the page', async () => {
    const activate = (action) =>
      run('gdbus', ['call', '--session', '--dest', identifier, '--object-path', `/${identifier.replaceAll('.', '/')}`,
        '--method', 'org.gtk.Actions.Activate', action, '[]', '{}'], { env });
    await app.execute(`window.getSelection().removeAllRanges(); return true;`);
    await activate('select-all');
    const selected = await app.waitFor(`return window.getSelection().toString()`);
    await activate('copy');
    await sleep(300);
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-o'], { env });
    // The code editor shows blanks as non-breaking spaces; a copy carries plain ones.
    assert.equal(stdout.trim(), selected.replace(/\u00a0/g, ' ').trim());
  });

  it('keeps the page on an outside navigation and asks whether to trust the link', async () => {
    assert.deepEqual(await windowsNamed(env, '^External Link$'), []);
    await app.execute(`location.href = 'https://example.org'; return true;`);
    let dialogs = [];
    for (let i = 0; i < 50 && !dialogs.length; i++) {
      await sleep(100);
      dialogs = await windowsNamed(env, '^External Link$');
    }
    assert.equal(dialogs.length, 1);
    // The page keeps its diagram in the address's fragment.
    const page = async () => (await app.url()).split('#')[0];
    assert.equal(await page(), 'quillmap://localhost/edit');
    // Sub-frames of the page's own documents ask nothing.
    await app.executeAsync(`const done = arguments[0];
      const frame = document.createElement('iframe');
      frame.src = 'about:blank';
      frame.onload = () => done(true);
      document.body.appendChild(frame);`);
    await sleep(300);
    assert.equal((await windowsNamed(env, '^External Link$')).length, 1);
    // While the question is open, further outside navigations are refused
    // without piling up dialogs.
    for (let i = 0; i < 10; i++) await app.execute(`location.href = 'https://example.org/${i}'; return true;`);
    await sleep(1000);
    assert.equal((await windowsNamed(env, '^External Link$')).length, 1);

    const answer = async () => {
      await xdotool(env, 'windowactivate', '--sync', dialogs[0]);
      await xdotool(env, 'key', 'Escape');
      for (let i = 0; i < 50 && dialogs.length; i++) {
        await sleep(100);
        dialogs = await windowsNamed(env, '^External Link$');
      }
      assert.deepEqual(dialogs, []);
    };
    await answer();
    assert.equal(await page(), 'quillmap://localhost/edit');
    // Once it is answered, the next one asks again.
    await app.execute(`location.href = 'https://example.org/again'; return true;`);
    for (let i = 0; i < 50 && !dialogs.length; i++) {
      await sleep(100);
      dialogs = await windowsNamed(env, '^External Link$');
    }
    assert.equal(dialogs.length, 1);
    await answer();
  });

  it('pops the submenus of the page up from the same menus', async () => {
    await collectEvents(app, 'menu');
    assert.deepEqual(await app.invoke('popup_submenu', { menuId: 'view', x: 20, y: 30 }), { ok: null });
    await sleep(300);
    // The first item of View, chosen with the keyboard.
    await xdotool(env, 'key', 'Down', 'Return');
    assert.deepEqual(await app.waitFor(`return window.__events.menu.length && window.__events.menu`), ['toggle-explorer']);
  });

  it('hands links that would open a new window to the system and refuses modifier clicks', async () => {
    // Replies to the plugins' page scripts carry negative ids.
    await app.execute(
      `window.__replies = [];
       window.addEventListener('message', (e) => {
         const d = e.data;
         if (e.source === window && d && d.quillmap === 'reply' && d.id < 0) window.__replies.push(d);
       });
       for (const [id, href, target] of arguments[0]) {
         const a = document.createElement('a');
         Object.assign(a, { id, href, target, textContent: id });
         document.body.prepend(a);
       }
       return true;`,
      [[['blank', 'tel:0123', '_blank'], ['plain', 'https://example.org/plain', '']]],
    );
    await app.execute(`document.getElementById('blank').click(); return true;`);
    const opened = await app.waitFor(`return window.__replies.length && window.__replies[0]`);
    // The shell plugin took it (the system may have no handler for tel: here).
    assert.doesNotMatch(String(opened.error ?? ''), /not allowed|not found/i);

    await app.execute(`document.getElementById('plain').dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); return true;`);
    const refused = await app.waitFor(`return window.__replies.length > 1 && window.__replies[1]`);
    assert.equal(refused.error, 'Command plugin:opener|open_url not allowed by ACL');
    await sleep(300);
    assert.deepEqual(await windowsNamed(env, '^External Link$'), []);
    assert.equal((await app.url()).split('#')[0], 'quillmap://localhost/edit');
  });

  it('remembers the window state when it quits', async () => {
    const stateFile = path.join(app.dirs.config, identifier, '.window-state.json');
    assert.equal(existsSync(stateFile), false);
    const [window] = await windowsNamed(env, '^Quillmap$');
    await xdotool(env, 'windowactivate', '--sync', window);
    await xdotool(env, 'key', 'alt+F4');
    for (let i = 0; i < 50 && !existsSync(stateFile); i++) await sleep(100);
    const state = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.deepEqual(Object.keys(state), ['main']);
    assert.deepEqual(Object.keys(state.main), [
      'width', 'height', 'x', 'y', 'maximized', 'visible', 'decorated', 'fullscreen',
    ]);
    assert.equal(state.main.decorated, false);
    assert.equal(state.main.visible, true);
    assert.ok(state.main.width >= 800 && state.main.height >= 600, JSON.stringify(state));
  });
});

describe('hand-over from another user', { skip: process.getuid?.() !== 0 && 'needs root to act as another user' }, () => {
  let app;
  let dir;

  before(async () => {
    await startDisplay();
    dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-users-'));
    // A bus that lets every user connect, as a shared or misconfigured one would.
    const config = readFileSync(sessionBusConfig, 'utf8').replace('<policy context="default">', '<policy context="default">\n    <allow user="*"/>');
    writeFileSync(path.join(dir, 'bus.conf'), config);
    app = await launch({ busConfig: path.join(dir, 'bus.conf') });
  });

  after(async () => {
    await app?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('accepts the files of the same user only', async () => {
    const env = app.environment();
    const file = path.join(dir, 'handed.mmd');
    writeFileSync(file, 'graph TD\n');
    await collectEvents(app, 'open-files');
    const handover = [
      'gdbus', 'call', '--session', '--dest', identifier,
      '--object-path', `/${identifier.replaceAll('.', '/')}/SingleInstance`,
      '--method', `${identifier}.SingleInstance.Handover`, `[b'quillmap', b'${file}']`, "b'/'",
    ];
    await assert.rejects(
      run('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', ...handover], { env }),
      /AccessDenied/,
    );
    await sleep(300);
    assert.deepEqual(await app.execute(`return window.__events['open-files']`), []);

    await run(handover[0], handover.slice(1), { env });
    assert.deepEqual(await app.waitFor(`return window.__events['open-files'].length && window.__events['open-files']`), [[file]]);
  });
});

describe('window state at start-up', () => {
  let app;
  let config;

  before(async () => {
    await startDisplay();
    config = mkdtempSync(path.join(os.tmpdir(), 'quillmap-state-'));
    mkdirSync(path.join(config, identifier));
    const state = { main: { width: 900, height: 650, x: 33, y: 44, maximized: false, visible: true, decorated: false, fullscreen: false } };
    writeFileSync(path.join(config, identifier, '.window-state.json'), JSON.stringify(state));
    app = await launch({ env: { XDG_CONFIG_HOME: config } });
  });

  after(async () => {
    await app?.close();
    rmSync(config, { recursive: true, force: true });
  });

  it('restores the saved size and position', async () => {
    const env = app.environment();
    const [window] = await windowsNamed(env, '^Quillmap$');
    let geometry;
    for (let i = 0; i < 30; i++) {
      geometry = Object.fromEntries(
        (await xdotool(env, 'getwindowgeometry', '--shell', window)).split('\n').map((line) => line.split('=')),
      );
      if (geometry.WIDTH === '900' && geometry.X === '33') break;
      await sleep(100);
    }
    assert.deepEqual([geometry.WIDTH, geometry.HEIGHT, geometry.X, geometry.Y], ['900', '650', '33', '44']);
  });
});
