import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';

import { identifier, launch, startDisplay } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const acl = (key) => ({ error: `Command ${key} not allowed by ACL` });

/** Records the page's events of `name` in window.__seen[name]. */
function record(app, name) {
  return app.execute(
    `const name = arguments[0];
     (window.__seen ??= {})[name] = [];
     addEventListener('message', (e) => e.data?.quillmap === 'event' && e.data.name === name && window.__seen[name].push(e.data.payload));`,
    [name],
  );
}
const seen = (app, name) => app.execute(`return window.__seen[arguments[0]]`, [name]);

/** Ids of the visible windows whose title matches `title` exactly. */
async function windowsTitled(app, title) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env: app.environment() })
    .catch(() => ({ stdout: '' }));
  return stdout.trim() ? stdout.trim().split('\n') : [];
}

/** Waits for a window titled `title` and presses `key` in it. */
async function answerDialog(app, title, key) {
  let ids = [];
  for (let i = 0; i < 100 && !ids.length; i++) {
    await sleep(100);
    ids = await windowsTitled(app, title);
  }
  assert.equal(ids.length, 1, `one dialog titled ${title}`);
  await run('xdotool', ['windowactivate', '--sync', ids[0]], { env: app.environment() });
  await run('xdotool', ['key', key], { env: app.environment() });
}

describe('grants, scope and assets', () => {
  let app;
  let home;

  before(async () => {
    await startDisplay();
    app = await launch();
    home = app.dirs.home;
    writeFileSync(path.join(home, 'notes.mmd'), 'graph TD\n  A --> B\n');
    symlinkSync('/etc/hostname', path.join(home, 'hostname-link'));
    mkdirSync(path.join(app.dirs.data, identifier, 'webkit'), { recursive: true });
    writeFileSync(path.join(app.dirs.data, identifier, 'webkit', 'probe'), 'x');
  });

  after(async () => {
    await app?.close();
  });

  it('runs only granted plugin commands', async () => {
    assert.deepEqual(await app.invoke('plugin:window|maximize'), acl('plugin:window|maximize'));
    assert.deepEqual(await app.invoke('plugin:opener|open_url', { url: 'https://example.org' }), acl('plugin:opener|open_url'));
    assert.deepEqual(await app.invoke('plugin:os|hostname'), acl('plugin:os|hostname'));
    assert.deepEqual(await app.invoke('plugin:window|toggle_maximize'), { ok: null });
    for (let i = 0; i < 50 && !(await app.invoke('plugin:window|is_maximized')).ok; i++) await sleep(100);
    assert.deepEqual(await app.invoke('plugin:window|is_maximized'), { ok: true });
    await app.invoke('plugin:window|toggle_maximize');

    // The shell's open command is granted; its own address check refuses
    // anything but web, mail and telephone addresses.
    const web = await app.invoke('plugin:shell|open', { path: 'https://example.org' });
    assert.notDeepEqual(web, acl('plugin:shell|open'));
    for (const address of ['file:///etc/passwd', 'javascript:alert(1)']) {
      const answer = await app.invoke('plugin:shell|open', { path: address });
      assert.ok(answer.error && !answer.error.includes('ACL'), `${address}: ${JSON.stringify(answer)}`);
    }
    assert.deepEqual(await app.invoke('plugin:window|create', { label: 'second' }), {
      error: 'Command plugin:window|create is not supported on this platform',
    });
  });

  it('reads files in the home folder and nothing that escapes it', async () => {
    const read = (p) => app.invoke('plugin:fs|read_text_file', { path: p });
    assert.deepEqual(await read(path.join(home, 'notes.mmd')), { ok: 'graph TD\n  A --> B\n' });
    for (const p of [
      '/etc/hostname',
      `${home}/../../../../../../etc/hostname`,
      path.join(home, 'hostname-link'),
      path.join(app.dirs.data, identifier, 'webkit', 'probe'),
    ]) {
      assert.deepEqual(await read(p), { error: `forbidden path: ${p}` });
    }
  });

  it('serves pages by path with the policy, and scripts without it', async () => {
    const responses = await app.executeAsync(`
      const done = arguments[0];
      const get = async (url) => {
        const r = await fetch(url);
        return { url, status: r.status, type: r.headers.get('content-type'),
                 policy: r.headers.get('content-security-policy'),
                 cors: r.headers.get('access-control-allow-origin'), body: await r.text() };
      };
      const script = document.querySelector('link[rel=modulepreload]').href;
      Promise.all(['/edit.html', '/edit', '/edit/', '/edit?x=1#y', '/index.html', '/no/such/page', script].map(get))
        .then(done, (e) => done(String(e)));`);
    const [edit, ...rest] = responses;
    const script = rest.pop();
    const [noSlash, slash, query, index, unknown] = rest;
    for (const page of [noSlash, slash, query]) assert.equal(page.body, edit.body, page.url);
    assert.equal(unknown.status, 200);
    assert.equal(unknown.body, index.body);
    assert.notEqual(edit.body, index.body);
    for (const page of [edit, index, unknown]) {
      assert.match(page.type, /^text\/html/);
      assert.match(page.policy, /^connect-src 'self' quillmap: http:\/\/localhost:\*; default-src/);
      assert.match(page.policy, /script-src 'self' 'unsafe-inline' 'unsafe-eval' quillmap: blob:( 'sha256-[A-Za-z0-9+/]{43}=')+;/);
      assert.equal(page.cors, 'quillmap://localhost');
    }
    assert.match(script.type, /^text\/javascript/);
    assert.equal(script.policy, null);
    assert.equal(script.cors, 'quillmap://localhost');
  });

  it('enforces the policy: no unlisted inline script, but evaluation and WebAssembly', async () => {
    const result = await app.executeAsync(`
      const done = arguments[0];
      const s = document.createElement('script');
      s.textContent = 'window.__inline = true';
      document.body.appendChild(s);
      const wasm = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
      WebAssembly.compile(wasm).then(
        () => done({ inline: window.__inline ?? false, evaluated: eval('6 * 7'), wasm: true }),
        (e) => done({ inline: window.__inline ?? false, wasm: String(e) }));`);
    assert.deepEqual(result, { inline: false, evaluated: 42, wasm: true });
  });

  it('answers the other plugins the page uses', async () => {
    assert.deepEqual(await app.invoke('plugin:os|platform'), { ok: 'linux' });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: 'Quillmap' });
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: '0.8.2' });
    assert.deepEqual(await app.invoke('plugin:path|resolve_directory', { directory: 'AppConfig' }), {
      ok: path.join(app.dirs.config, identifier),
    });
    assert.deepEqual(await app.invoke('plugin:path|join', { paths: [home, 'Downloads', 'a.png'] }), {
      ok: path.join(home, 'Downloads', 'a.png'),
    });
  });

  it('delivers folder changes gathered, until unwatched', async () => {
    const folder = path.join(home, 'watched');
    mkdirSync(folder);
    const { ok: rid } = await app.invoke('plugin:fs|watch', { paths: [folder], options: { recursive: false, delayMs: 500 } });
    await record(app, `fs-watch-${rid}`);
    await app.invoke('plugin:fs|write_text_file', { path: path.join(folder, 'new.mmd'), data: 'graph LR' });
    const events = await app.waitFor(`return window.__seen['fs-watch-${rid}'].length && window.__seen['fs-watch-${rid}']`);
    assert.deepEqual(events[0], { type: { create: { kind: 'file' } }, paths: [path.join(folder, 'new.mmd')], attrs: {} });
    assert.deepEqual(await app.invoke('plugin:fs|unwatch', { rid }), { ok: null });
    await record(app, `fs-watch-${rid}`);
    writeFileSync(path.join(folder, 'later.mmd'), 'x');
    await sleep(1200);
    assert.deepEqual(await seen(app, `fs-watch-${rid}`), []);
  });

  it('asks with native dialogs and widens the scope to picked paths only', async () => {
    const asked = app.invoke('plugin:dialog|message', {
      message: 'You have an unsaved draft. Save before closing?',
      title: 'Unsaved Draft',
      buttons: { OkCancelCustom: ['Save', 'Discard'] },
    });
    await answerDialog(app, 'Unsaved Draft', 'Escape');
    assert.deepEqual(await asked, { ok: 'Discard' });

    const confirmed = app.invoke('plugin:dialog|message', { message: 'Quit?', title: 'Close', buttons: 'OkCancel' });
    await answerDialog(app, 'Close', 'Return');
    assert.deepEqual(await confirmed, { ok: 'Ok' });

    const cancelled = app.invoke('plugin:dialog|open', { title: 'Open Folder', directory: true });
    await answerDialog(app, 'Open Folder', 'Escape');
    assert.deepEqual(await cancelled, { ok: null });

    // A file outside the home folder becomes readable once the user picks it.
    const outside = path.join(app.dirs.root, 'outside');
    mkdirSync(outside);
    writeFileSync(path.join(outside, 'picked.mmd'), 'graph TD');
    writeFileSync(path.join(outside, 'other.mmd'), 'graph TD');
    const read = (p) => app.invoke('plugin:fs|read_text_file', { path: p });
    assert.deepEqual(await read(path.join(outside, 'picked.mmd')), { error: `forbidden path: ${path.join(outside, 'picked.mmd')}` });
    const picked = app.invoke('plugin:dialog|open', {
      title: 'Open File',
      filters: [{ name: 'Raviviz', extensions: ['mmd', 'raviviz'] }],
    });
    await answerDialog(app, 'Open File', 'ctrl+l');
    await sleep(300);
    await run('xdotool', ['type', '--delay', '20', path.join(outside, 'picked.mmd')], { env: app.environment() });
    await sleep(300);
    await run('xdotool', ['key', 'Return'], { env: app.environment() });
    assert.deepEqual(await picked, { ok: path.join(outside, 'picked.mmd') });
    assert.deepEqual(await read(path.join(outside, 'picked.mmd')), { ok: 'graph TD' });
    assert.deepEqual(await read(path.join(outside, 'other.mmd')), { error: `forbidden path: ${path.join(outside, 'other.mmd')}` });
  });
});

describe('the window', () => {
  let app;

  before(async () => {
    await startDisplay();
    app = await launch();
  });

  after(async () => {
    await app?.close();
  });

  it('reports resizes and enters and leaves full screen', async () => {
    await record(app, 'window-resized');
    assert.deepEqual(await app.invoke('plugin:window|set_fullscreen', { value: true }), { ok: null });
    assert.deepEqual(await app.invoke('plugin:window|is_fullscreen'), { ok: true });
    const sizes = await app.waitFor(`return window.__seen['window-resized'].length && window.__seen['window-resized']`);
    assert.deepEqual(sizes.at(-1), { width: 1600, height: 1000 });
    assert.deepEqual(await app.invoke('plugin:window|set_fullscreen', { value: false }), { ok: null });
    assert.deepEqual(await app.invoke('plugin:window|is_fullscreen'), { ok: false });
  });

  it('maximizes and restores on a double press of a drag region', async () => {
    const press = () =>
      app.execute(`
        const region = document.querySelector('[data-quillmap-drag-region]') ?? document.body.appendChild(
          Object.assign(document.createElement('div'), { id: 'title-bar' }));
        region.setAttribute('data-quillmap-drag-region', '');
        region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));`);
    for (const expected of [true, false]) {
      await press();
      let state;
      for (let i = 0; i < 50 && (state = (await app.invoke('plugin:window|is_maximized')).ok) !== expected; i++) await sleep(100);
      assert.equal(state, expected);
    }
  });

  it('closes through the page, whose guard lets a window with nothing unsaved go', async () => {
    // The window may be gone before the answer comes back.
    app.invoke('plugin:window|close').catch(() => {});
    for (let i = 0; i < 50 && (await windowsTitled(app, 'Quillmap')).length; i++) await sleep(100);
    assert.deepEqual(await windowsTitled(app, 'Quillmap'), []);
  });
});

describe('restarting', () => {
  // The program's web processes: new ones belong to a new start.
  async function webProcesses(app) {
    const [window] = await windowsTitled(app, 'Quillmap');
    if (!window) return [];
    const env = app.environment();
    const { stdout: pid } = await run('xdotool', ['getwindowpid', window], { env });
    const { stdout } = await run('pgrep', ['-P', pid.trim()], { env }).catch(() => ({ stdout: '' }));
    return stdout.trim() ? stdout.trim().split('\n') : [];
  }

  it('ends the application and starts it again', async () => {
    await startDisplay();
    const app = await launch();
    try {
      const before = await webProcesses(app);
      assert.ok(before.length);
      // The old page goes away with the old program, so its answer may be lost.
      await app.invoke('plugin:process|restart').catch(() => {});
      let after = [];
      for (let i = 0; i < 100 && !(after.length && after.every((p) => !before.includes(p))); i++) {
        await sleep(100);
        after = await webProcesses(app);
      }
      assert.ok(after.length && after.every((p) => !before.includes(p)), `${before} -> ${after}`);
    } finally {
      await app.close();
    }
  });
});
