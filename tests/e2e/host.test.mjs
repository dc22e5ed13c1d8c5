import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { appPerSuite, dragInto, holdFixedPorts, identifier, launch, root, startModelService, windowsNamed, xdotool } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// WebKit drops the shared JavaScript context of the window's process after
// ten seconds without use; an answer given later than that, followed by a
// quiet spell past the next release, used to corrupt the process's heap.
const dialogOpenMs = 11_500;
const quietMs = 12_500;
const cycles = Number(process.env.QUILLMAP_E2E_LATE_CYCLES ?? 4);

/** The program's window: the one with the focus once the program has started. */
async function mainWindow(app) {
  for (let i = 0; i < 100; i++) {
    const active = await xdotool(app, 'getactivewindow').catch(() => '');
    if (active && (await windowsNamed(app, '^Quillmap$')).includes(active)) return active;
    await sleep(100);
  }
  throw new Error('the program has no window with the focus');
}

/** Waits until a window other than `main` has the focus (a dialog); returns its id. */
async function focusedDialog(app, main) {
  for (let i = 0; i < 150; i++) {
    const active = await xdotool(app, 'getactivewindow').catch(() => '');
    if (active && active !== main) return active;
    await sleep(100);
  }
  throw new Error('no dialog took the focus');
}

describe('the command channel', () => {
  const suite = appPerSuite();

  it('answers commands that take longer than a quiet spell of the window, and the window lives on', async () => {
    const { app } = suite;
    const main = await mainWindow(app);
    for (let cycle = 1; cycle <= cycles; cycle++) {
      const folder = path.join(app.dirs.home, `folder-${cycle}`);
      mkdirSync(folder);
      writeFileSync(path.join(folder, `drawing-${cycle}.mmd`), 'graph TD\n  A --> B\n');
      // A crash of the window process takes its windows along.
      await xdotool(app, 'windowactivate', '--sync', main).catch(() => assert.fail(`the program ended before cycle ${cycle}`));
      const answer = app.invoke('plugin:dialog|open', { directory: true, multiple: false, defaultPath: folder });
      const dialog = await focusedDialog(app, main);
      // The user looks for the folder; nothing else happens meanwhile.
      await sleep(dialogOpenMs);
      await xdotool(app, 'windowactivate', '--sync', dialog);
      await xdotool(app, 'key', 'alt+o');
      // On a loaded machine the keys now and then reach the dialog as a
      // cancel: a late answer all the same.
      const picked = await answer;
      assert.ok([folder, null].includes(picked.ok), `cycle ${cycle}: ${JSON.stringify(picked)}`);
      // What the page does at once with a picked folder; then quiet.
      const listed = await app.invoke('plugin:fs|read_dir', { path: picked.ok ?? app.dirs.home });
      assert.ok(listed.ok, JSON.stringify(listed));
      await sleep(quietMs);
    }
    assert.equal(await app.execute('return 1 + 1'), 2);
  });

  it('handles a large message and the small one sent right after it in their order', async () => {
    const { app } = suite;
    // Many small values: slow to read on the host's side.
    const count = 200000;
    const seen = await app.executeAsync(
      `const [count, done] = arguments;
       const seen = [];
       window.addEventListener('message', (event) => {
         const d = event.data;
         if (event.source !== window || d?.quillmap !== 'event' || d.name !== 'order-check') return;
         seen.push(d.payload.length);
         if (seen.length === 2) done(seen);
       });
       const send = (payload) => window.postMessage(
         { quillmap: 'invoke', id: -Math.random(), cmd: 'plugin:event|emit', payload: { event: 'order-check', payload } },
         location.origin);
       send(Array.from({ length: count }, (_, i) => ({ n: i })));
       send([]);`,
      [count],
    );
    assert.deepEqual(seen, [count, 0]);
  });
});

describe('files dropped from another program', () => {
  const suite = appPerSuite();

  it('refuses a name that is not UTF-8, opens the others, and the program lives on', async () => {
    const { app } = suite;
    const main = await mainWindow(app);
    const folder = path.join(app.dirs.root, 'dropped');
    mkdirSync(folder);
    const good = path.join(folder, 'good.mmd');
    writeFileSync(good, 'graph LR\n  D --> E\n');
    writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), Buffer.from([0xff, 0xfe]), Buffer.from('.mmd')]), 'graph LR\n');
    const activeTab = `return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path')`;
    await dragInto(app, main, [`${pathToFileURL(folder).href}/%FF%FE.mmd`, pathToFileURL(good).href], {
      afterRelease: () => app.waitFor(`${activeTab} === arguments[0]`, [good]),
    });
    const paths = await app.execute(`return [...document.querySelectorAll('[role=tab]')].map((t) => t.getAttribute('data-tab-path'))`);
    assert.deepEqual(paths.filter((p) => p?.startsWith(folder)), [good]);
    assert.equal(await app.execute(activeTab), good);
  });
});

const programs = path.join(root, 'tests/agents/node_modules/.bin');
const claudeInstalled = existsSync(path.join(programs, 'claude'));

/** Processes whose working folder lies in `folder`. */
function processesIn(folder) {
  return readdirSync('/proc').filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/cwd`).startsWith(folder);
    } catch {
      return false;
    }
  });
}

async function eventually(test, what, timeoutMs = 15000) {
  for (const deadline = Date.now() + timeoutMs; !(await test()); await sleep(100)) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
  }
}

/** Ends when process `pid` has ended (gone, or only waiting to be reaped). */
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].startsWith('Z');
  } catch {
    return true;
  }
}

/** The processes named `name…` (as /proc gives it) running with `home` as their home folder. */
function processesOf(home, name) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith(name)) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(entry));
    } catch {}
  }
  return found;
}

describe("a crash of the page's web process", () => {
  const suite = appPerSuite();

  // The driver ends its session when the page crashes: the program is watched from outside.
  it('loads the page again in a new web process, but not a second time within ten seconds', async () => {
    const { home } = suite.app.dirs;
    const [program] = processesOf(home, 'quillmap');
    const pages = () => processesOf(home, 'WebKitWebProces');
    const first = pages();
    assert.equal(first.length, 1);
    process.kill(first[0], 'SIGKILL');
    let again = [];
    for (let i = 0; i < 150 && !(again.length === 1 && again[0] !== first[0]); i++) {
      await sleep(100);
      again = pages();
    }
    assert.equal(again.length, 1, 'the page runs again');
    assert.notEqual(again[0], first[0]);

    // A page that ends again soon after is left as it is, not loaded in a
    // loop (the new process is given time to start: WebKit ends the whole
    // program when one dies while it is being launched).
    await sleep(2000);
    process.kill(again[0], 'SIGKILL');
    await sleep(3000);
    assert.deepEqual(pages(), []);
    assert.deepEqual(processesOf(home, 'quillmap'), [program], 'the program lives on');
  });
});

describe('the end of the program', { skip: !claudeInstalled && 'claude is not installed' }, () => {
  let model;
  let app;
  let work;
  let release;

  before(async () => {
    release = await holdFixedPorts();
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-signal-work-'));
    model = await startModelService({ WRITE_FILE: path.join(work, 'hello.mmd') });
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
    release?.();
  });

  it('on SIGTERM runs the exit of a closed window, and a crash leaves nothing after the next start', async () => {
    const env = {
      PATH: `${programs}:${path.join(root, '.tools/node/bin')}:${process.env.PATH}`,
      ANTHROPIC_BASE_URL: model.url,
      ANTHROPIC_API_KEY: 'test-key',
    };
    app = await launch({ env });
    const runs = path.join(app.dirs.data, identifier, 'agent-runs');
    assert.deepEqual(await app.invoke('start_mcp_server'), { ok: 37079 });
    const params = { prompt: 'Draw a diagram', folder_path: work, agent_type: 'claude-code', run_id: 'signalled' };
    assert.deepEqual(await app.invoke('start_agent_session', { params }), { ok: 'signalled' });
    await eventually(() => processesIn(work).length > 0, 'the agent runs');
    const [folder] = readdirSync(runs);
    assert.ok(existsSync(path.join(runs, folder, 'mcp.json')));

    const pid = Number(await xdotool(app, 'getwindowpid', await mainWindow(app)));
    process.kill(pid, 'SIGTERM');
    await eventually(() => ended(pid), 'the program ends');
    assert.deepEqual(readdirSync(runs), []);
    await eventually(() => processesIn(work).length === 0, 'the agent has ended with it');

    // What a process that ended without its exit leaves behind.
    await app.close({ keepDirs: true });
    const leftover = path.join(runs, '2c6a1f1e-3b8e-4d0e-9a4e-5f1d2b7c9e01');
    mkdirSync(leftover);
    writeFileSync(path.join(leftover, 'mcp.json'), '{}');
    app = await launch({ reuse: app.dirs, env });
    assert.deepEqual(readdirSync(runs), []);
  });
});
