// Drives the real program under Xvfb through WebKitWebDriver. Every launch
// gets its own session bus and its own configuration, data and cache
// folders, so single-instance hand-over and stored state never leak
// between tests or into the user's own instance.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const sessionBusConfig = path.join(here, 'session-bus.conf');
export const binary = process.env.QUILLMAP_BINARY ?? path.join(root, 'build/quillmap');
/** The program's application id: its bus name and the name of its folders. */
export const identifier = 'com.orvendel.quillmap';

const runFile = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

let display = null;

/** Starts one Xvfb server with a window manager for the whole test file. */
export async function startDisplay() {
  if (display) return display;
  if (process.env.QUILLMAP_E2E_DISPLAY) {
    display = { name: process.env.QUILLMAP_E2E_DISPLAY, stop: () => {} };
    return display;
  }
  for (let n = 90 + Math.floor(Math.random() * 300); ; n++) {
    const name = `:${n}`;
    const xvfb = spawn('Xvfb', [name, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    let exited = false;
    xvfb.on('exit', () => (exited = true));
    await sleep(400);
    if (exited) continue;
    const wm = spawn('openbox', [], { stdio: 'ignore', env: { ...process.env, DISPLAY: name } });
    xvfb.unref();
    wm.unref();
    await sleep(200);
    const stop = () => {
      wm.kill();
      xvfb.kill();
    };
    process.once('exit', stop);
    display = { name, stop };
    return display;
  }
}

class WebDriverError extends Error {}

/** One running program and its WebDriver session. */
export class AppSession {
  constructor(driver, base, sessionId, dirs) {
    this.driver = driver;
    this.base = base;
    this.sessionId = sessionId;
    this.dirs = dirs;
  }

  async command(method, route, body) {
    const res = await fetch(`${this.base}/session/${this.sessionId}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new WebDriverError(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  url() {
    return this.command('GET', '/url');
  }

  title() {
    return this.command('GET', '/title');
  }

  /** Waits until `script` returns a truthy value; returns it. */
  async waitFor(script, args = [], timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script, args).catch(() => null);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await sleep(100);
    }
  }

  /**
   * Calls a native command the way the page does. Resolves with
   * {ok: value} or {error: text}.
   */
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       const id = 1e9 + Math.floor(Math.random() * 1e9);
       const onMessage = (event) => {
         const d = event.data;
         if (event.source !== window || !d || d.quillmap !== 'reply' || d.id !== id) return;
         window.removeEventListener('message', onMessage);
         done('error' in d ? { error: d.error } : { ok: d.ok });
       };
       window.addEventListener('message', onMessage);
       window.postMessage({ quillmap: 'invoke', id, cmd, payload: args }, location.origin);`,
      [cmd, args],
    );
  }

  /**
   * The environment of the running program (display, session bus and
   * folders), for starting another launch beside it.
   */
  environment() {
    return {
      ...process.env,
      DISPLAY: display.name,
      DBUS_SESSION_BUS_ADDRESS: readFileSync(this.dirs.busFile, 'utf8').trim(),
      HOME: this.dirs.home,
      XDG_CONFIG_HOME: this.dirs.config,
      XDG_DATA_HOME: this.dirs.data,
      XDG_CACHE_HOME: this.dirs.cache,
      NO_AT_BRIDGE: '1',
    };
  }

  async screenshot() {
    const base64 = await this.command('GET', '/screenshot');
    return Buffer.from(base64, 'base64');
  }

  /** Ends the program; `keepDirs` leaves its folders for a later `launch({ reuse })`. */
  async close({ keepDirs = false } = {}) {
    await fetch(`${this.base}/session/${this.sessionId}`, { method: 'DELETE' }).catch(() => {});
    const exited = new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once('exit', r)));
    // The driver, its session bus and the program share one process group.
    try {
      process.kill(-this.driver.pid, 'SIGTERM');
    } catch {}
    await Promise.race([exited, sleep(5000)]);
    try {
      process.kill(-this.driver.pid, 'SIGKILL');
    } catch {}
    if (!process.env.QUILLMAP_E2E_KEEP && !keepDirs) {
      try {
        rmSync(this.dirs.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      } catch (error) {
        console.error(`could not remove ${this.dirs.root}: ${error.message}`);
      }
    }
  }
}

/**
 * Starts the program with `args` under WebKitWebDriver and waits for its
 * page. `env` adds to the program's environment; `busConfig` is the
 * configuration file of its session bus; `program` is the executable.
 */
export async function launch({
  args = [],
  env = {},
  waitForPage = true,
  busConfig = sessionBusConfig,
  reuse,
  program = binary,
} = {}) {
  const { name } = await startDisplay();
  // `reuse`: the folders of an earlier launch, with what it stored.
  const dirsRoot = reuse?.root ?? mkdtempSync(path.join(os.tmpdir(), 'quillmap-e2e-'));
  const dirs = {
    root: dirsRoot,
    home: path.join(dirsRoot, 'home'),
    config: path.join(dirsRoot, 'config'),
    data: path.join(dirsRoot, 'data'),
    cache: path.join(dirsRoot, 'cache'),
  };
  for (const d of [dirs.home, dirs.config, dirs.data, dirs.cache]) mkdirSync(d, { recursive: true });

  const port = await freePort();
  // The session bus's address is written down so that a test can start a
  // second launch on the same bus.
  const busFile = path.join(dirsRoot, 'bus-address');
  const driverCommand = 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0"; exec WebKitWebDriver --port="$1"';
  const driver = spawn('dbus-run-session', [`--config-file=${busConfig}`, '--', 'sh', '-c', driverCommand, busFile, String(port)], {
    detached: true,
    stdio: ['ignore', 'ignore', process.env.QUILLMAP_E2E_VERBOSE ? 'inherit' : 'ignore'],
    env: {
      ...process.env,
      DISPLAY: name,
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      NO_AT_BRIDGE: '1',
      // The update check at start goes to a loopback address that answers
      // nothing, never to the release servers.
      QUILLMAP_UPDATER_ENDPOINT: 'https://127.0.0.1:9/latest.json',
      QUILLMAP_UPDATER_PUBKEY: 'none',
      QUILLMAP_UPDATER_CA_FILE: '/nonexistent',
      ...env,
    },
  });

  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 15000;
  for (;;) {
    const ready = await fetch(`${base}/status`).then((r) => r.ok, () => false);
    if (ready) break;
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await sleep(100);
  }
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] },
        },
      },
    }),
  });
  const created = await res.json();
  if (!res.ok) {
    driver.kill();
    throw new Error(`session not created: ${JSON.stringify(created.value)}`);
  }
  const session = new AppSession(driver, base, created.value.sessionId, { ...dirs, busFile });
  if (waitForPage) {
    // The main page mounted: its start-up has asked for the native events
    // (a test may send one at once), which the loaded document alone does
    // not tell.
    await session.waitFor(
      `return location.pathname === '/edit' && document.readyState === 'complete' && !!document.querySelector('[data-testid=main-page]')`,
    );
  }
  return session;
}

/**
 * Waits until the page's local storage on disk holds every one of `keys`.
 * The web view writes local storage to disk lazily, so a program closed
 * right after a write may not have written it yet; a test that closes the
 * program to start it again on what was stored waits for this first.
 */
export async function waitForStoredOnDisk(app, keys, timeoutMs = 15000) {
  const { DatabaseSync } = await import('node:sqlite');
  const folder = path.join(app.dirs.data, identifier, 'webkit', 'localstorage');
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = new Set();
    for (const name of readdirSafe(folder).filter((n) => n.endsWith('.localstorage'))) {
      try {
        const db = new DatabaseSync(path.join(folder, name), { readOnly: true });
        for (const row of db.prepare('SELECT key FROM ItemTable').all()) found.add(row.key);
        db.close();
      } catch {
        // Not written yet, or being written.
      }
    }
    if (keys.every((key) => found.has(key))) return;
    if (Date.now() > deadline) throw new Error(`local storage on disk lacks: ${keys.filter((k) => !found.has(k)).join(', ')}`);
    await sleep(200);
  }
}

function readdirSafe(folder) {
  try {
    return readdirSync(folder);
  } catch {
    return [];
  }
}

/** Runs xdotool on the display of `app`; resolves with its output. */
export async function xdotool(app, ...args) {
  const { stdout } = await runFile('xdotool', args, { env: app.environment() });
  return stdout.trim();
}

/** Ids of the visible windows whose title matches the regular expression `pattern`. */
export async function windowsNamed(app, pattern) {
  const found = await xdotool(app, 'search', '--onlyvisible', '--name', pattern).catch(() => '');
  return found ? found.split('\n') : [];
}

/** Waits until a window named `pattern` other than `except` shows; returns its id. */
export async function waitForWindow(app, pattern, except) {
  for (let i = 0; i < 100; i++) {
    const ids = (await windowsNamed(app, pattern)).filter((id) => id !== except);
    if (ids.length) return ids[0];
    await sleep(100);
  }
  throw new Error(`no window named ${pattern}`);
}

/** Activates the window `id` and presses `keys` there (e.g. "Escape", "Return"). */
export async function pressIn(app, id, ...keys) {
  await xdotool(app, 'windowactivate', '--sync', id);
  await xdotool(app, 'key', ...keys);
}

/** The code editor's text as shown, one view line after another (an expression). */
export const editorText = `[...document.querySelectorAll('[data-slot=editor] .view-line')]
  .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
  .map((line) => line.textContent.replace(/\\u00a0/g, ' ')).join('\\n')`;

/** Types `text` at the end of the active tab's source, as a user would. */
export async function typeInEditor(app, mainWindow, text) {
  await xdotool(app, 'windowactivate', '--sync', mainWindow);
  await app.waitFor(`return !!document.querySelector('[data-slot=editor] textarea')`);
  await app.execute(`document.querySelector('[data-slot=editor] textarea').focus(); return true;`);
  await xdotool(app, 'key', 'ctrl+End');
  await xdotool(app, 'type', '--delay', '30', text);
  // On a busy machine the keys reach the page well after xdotool returns;
  // they must not land in whatever is shown next.
  await app.waitFor(`return ${editorText}.includes(arguments[0])`, [text.trim()]);
}

/** Turns the explorer's autosave switch on or off, opening the explorer when it is closed. */
export async function setAutoSave(app, on) {
  const toggle = `document.querySelector('[data-testid=autosave-toggle]')`;
  if (!(await app.execute(`return !!${toggle}`))) await app.execute(`document.querySelector('[data-testid=explorer-toggle]').click()`);
  await app.waitFor(`return ${toggle}`);
  if ((await app.execute(`return ${toggle}.getAttribute('aria-pressed')`)) !== String(on)) await app.execute(`${toggle}.click()`);
  await app.waitFor(`return ${toggle}.getAttribute('aria-pressed') === arguments[0]`, [String(on)]);
}

/** The texts of the toasts on screen (an expression). */
export const toastTexts = `[...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent.trim())`;

/** Saves a picture of the whole screen (native dialogs included) as `name`.png under build/screenshots. */
export async function screenCapture(app, name) {
  const shots = path.join(root, 'build/screenshots');
  mkdirSync(shots, { recursive: true });
  // A dialog draws its contents a moment after its window shows.
  await sleep(700);
  await runFile('scrot', ['-o', path.join(shots, `${name}.png`)], { env: app.environment() });
}

/** Position and size of the X window `id` on the screen. */
export async function geometry(app, id) {
  const fields = Object.fromEntries(
    (await xdotool(app, 'getwindowgeometry', '--shell', id)).split('\n').map((line) => line.split('=')),
  );
  return { x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
}

/** The program's window: the largest visible one of its name (GTK may keep small helper windows). */
export async function mainWindow(app) {
  let best;
  for (const id of await windowsNamed(app, '^Quillmap$')) {
    const size = await geometry(app, id);
    if (!best || size.width > best.width) best = { id, width: size.width };
  }
  return best?.id;
}

/** The tabs of the tab strip: each tab's path, with " *" after the active one. */
export function tabStrip(app) {
  return app.execute(
    `return [...document.querySelectorAll('[role=tab]')].map((t) =>
       t.getAttribute('data-tab-path') + (t.getAttribute('aria-selected') === 'true' ? ' *' : ''))`,
  );
}

/**
 * Starts one program for the enclosing `describe` block and ends it after
 * the block; the running session is `suite.app`.
 */
export function appPerSuite(options) {
  const suite = { app: undefined };
  before(async () => {
    await startDisplay();
    suite.app = await launch(options);
  });
  after(async () => {
    await suite.app?.close();
  });
  return suite;
}

/**
 * Holds the machine-wide lock of the fixed ports 37078/37079 (the one the
 * native tests take), so test runs of different work trees never bind them
 * at once. Resolves with the function that releases it.
 */
export async function holdFixedPorts() {
  const holder = spawn('flock', ['/tmp/quillmap-fixed-ports.lock', 'sh', '-c', 'echo locked; exec cat'], {
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.once('exit', () => reject(new Error('could not lock the fixed ports')));
  });
  return () => {
    holder.stdin.end();
    holder.kill();
  };
}

/** True while something accepts connections on 127.0.0.1:`port`. */
export function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** Starts the loopback stand-in of the model service; resolves with its base URL. */
export async function startModelService(env) {
  const child = spawn(process.execPath, [path.join(root, 'tests/agents/model-service.mjs')], {
    env: { ...process.env, ...env },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const port = await new Promise((resolve, reject) => {
    child.stdout.once('data', (chunk) => resolve(Number(String(chunk).split(' ')[1])));
    child.once('exit', () => reject(new Error('the model service ended')));
  });
  return { url: `http://127.0.0.1:${port}`, stop: () => child.kill() };
}

/**
 * A home folder whose Codex configuration points the real `codex` at the
 * model service stand-in at `modelUrl`; the key is read from STANDIN_KEY.
 */
export function codexStandInHome(modelUrl) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quillmap-codex-home-'));
  mkdirSync(path.join(home, '.codex'));
  writeFileSync(path.join(home, '.codex/config.toml'), [
    'model = "gpt-5"', 'model_provider = "standin"', '', '[model_providers.standin]', 'name = "standin"',
    `base_url = "${modelUrl}/v1"`, 'wire_api = "responses"', 'env_key = "STANDIN_KEY"', '',
  ].join('\n'));
  return home;
}

/**
 * Drags the URI list `uris` from a window of another program into the
 * middle of window `target` and lets go: a real XDND drag, as from a file
 * manager. `beforeRelease` runs while the pointer is over the target,
 * `afterRelease` while the other program still offers the list.
 */
export async function dragInto(app, target, uris, { beforeRelease = async () => {}, afterRelease = async () => {} } = {}) {
  const helper = path.join(app.dirs.root, 'drag-source');
  const flags = (await runFile('pkg-config', ['--cflags', '--libs', 'gtk+-3.0'])).stdout.trim().split(/\s+/);
  await runFile('cc', ['-o', helper, path.join(here, 'drag_source.c'), ...flags]);
  const source = spawn(helper, uris, { env: app.environment(), stdio: 'ignore' });
  try {
    let sourceId;
    for (let i = 0; i < 50 && !sourceId; i++) {
      [sourceId] = await windowsNamed(app, '^drag-source$');
      await sleep(100);
    }
    const from = await geometry(app, sourceId);
    const to = await geometry(app, target);
    await xdotool(app, 'mousemove', String(from.x + 80), String(from.y + 80));
    await xdotool(app, 'mousedown', '1');
    const end = { x: to.x + to.width / 2, y: to.y + to.height / 2 };
    for (let step = 1; step <= 20; step++) {
      const x = Math.round(from.x + 80 + ((end.x - from.x - 80) * step) / 20);
      const y = Math.round(from.y + 80 + ((end.y - from.y - 80) * step) / 20);
      await xdotool(app, 'mousemove', String(x), String(y));
      await sleep(30);
    }
    await beforeRelease();
    await xdotool(app, 'mouseup', '1');
    await afterRelease();
  } finally {
    source.kill();
  }
}
