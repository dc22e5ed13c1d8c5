// Shared by the page benchmarks: the program (bench_startup_quillmap, the
// real program with a probe plugin) against a bare WebKitGTK window showing
// a page that holds only a library (bench_startup_bare with
// QUILLMAP_BENCH_PAGE), both under one Xvfb server, both running the same
// watch script that posts what it sees as JSON texts.

import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '..');
const busConfig = path.join(root, 'tests/e2e/session-bus.conf');
const modules = path.join(root, 'web/node_modules');

// The graphics driver's compiled shaders, kept for the whole run as a user's
// cache folder keeps them from one launch to the next: otherwise each launch
// would be the machine's first and pay for compiling them again (with a
// software renderer, hundreds of milliseconds on the page's first frames).
export const shaderCache = mkdtempSync(path.join(os.tmpdir(), 'quillmap-bench-shaders-'));
process.on('exit', () => rmSync(shaderCache, { recursive: true, force: true }));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** A flowchart of `lines` lines whose last node's name is `Step {lines - 1}`. */
export function flowchart(lines) {
  const out = ['flowchart TD'];
  for (let i = 1; i < lines; i++) out.push(`  n${i - 1}[Step ${i - 1}] --> n${i}[Step ${i}]`);
  return out.join('\n');
}

/** Starts Xvfb on a free-looking display; returns its name and a stop function. */
export async function startXvfb() {
  const name = `:${400 + Math.floor(Math.random() * 200)}`;
  const xvfb = spawn('Xvfb', [name, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(500);
  return { name, stop: () => xvfb.kill() };
}

/** The machine's load averages, for the record beside each figure. */
export function loadAverage() {
  return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
}

/**
 * A folder holding `page.html`: the library scripts (the editor library's
 * own loader build, the diagram library's single-file build) beside `body`,
 * and the watch script run with a `post` that reaches the launcher.
 */
export function libraryPage({ head = '', body, watch }) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-bench-page-'));
  symlinkSync(path.join(modules, 'monaco-editor/min'), path.join(dir, 'monaco'));
  symlinkSync(path.join(modules, 'mermaid/dist/mermaid.min.js'), path.join(dir, 'mermaid.min.js'));
  writeFileSync(
    path.join(dir, 'page.html'),
    `<!doctype html><html><head><meta charset="utf-8">${head}
<style>html,body{margin:0;height:100%}#editor{position:absolute;inset:0 50% 0 0}#container{position:absolute;inset:0 0 0 50%;overflow:hidden}</style>
<script>(${watch})((text) => window.webkit.messageHandlers.bench.postMessage(text));</script>
</head><body><div id="editor"></div><div id="container"></div>${body}</body></html>`,
  );
  return { dir, page: path.join(dir, 'page.html'), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Body of a page that opens `text` in the editor library, with `options` beside the library's defaults. */
export function editorBody(text, options = {}) {
  return `<link rel="stylesheet" href="monaco/vs/editor/editor.main.css">
<script src="monaco/vs/loader.js"></script>
<script>
  require.config({ paths: { vs: 'monaco/vs' } });
  require(['vs/editor/editor.main'], () => {
    window.benchEditor = monaco.editor.create(document.getElementById('editor'), { value: ${JSON.stringify(text)}, automaticLayout: true, ...${JSON.stringify(options)} });
  });
</script>`;
}

/** Body of a page that draws `text` with the diagram library. */
export function diagramBody(text) {
  return `<script src="mermaid.min.js"></script>
<script>
  mermaid.initialize({ startOnLoad: false });
  mermaid.render('graph-0', ${JSON.stringify(text)}).then(({ svg }) => (document.getElementById('container').innerHTML = svg));
</script>`;
}

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

/**
 * Private dirty memory, in MiB, of the two processes that hold a page: the
 * program (its name begins with `bench_`) and its web processes.
 */
export function privateDirtyMiB(rootPid) {
  let kib = 0;
  for (const pid of descendants(rootPid)) {
    try {
      const name = comm(pid);
      if (!name.startsWith('bench_') && !name.startsWith('WebKitWebProces')) continue;
      const match = /Private_Dirty:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch {}
  }
  return kib / 1024;
}

/** The program's own process id (a descendant of the session bus runner). */
export function programPid(rootPid) {
  return descendants(rootPid).find((pid) => {
    try {
      return comm(pid).startsWith('bench_');
    } catch {
      return false;
    }
  });
}

/**
 * Starts `binary` under its own session bus and fresh folders; `files`
 * (name → text) are written to its home folder and passed as arguments.
 * Resolves each line the program prints through `next(predicate)`.
 */
export function start(binary, { display, files = {}, env = {} }) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-bench-'));
  for (const sub of ['home', 'config', 'data', 'cache']) mkdirSync(path.join(dir, sub));
  const args = Object.entries(files).map(([name, text]) => {
    writeFileSync(path.join(dir, 'home', name), text);
    return path.join(dir, 'home', name);
  });
  const t0 = process.hrtime.bigint();
  const child = spawn('dbus-run-session', [`--config-file=${busConfig}`, '--', binary, ...args], {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: path.join(dir, 'home'),
      XDG_CONFIG_HOME: path.join(dir, 'config'),
      XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CACHE_HOME: path.join(dir, 'cache'),
      NO_AT_BRIDGE: '1',
      MESA_SHADER_CACHE_DIR: shaderCache,
      QUILLMAP_UPDATER_ENDPOINT: 'https://127.0.0.1:9/latest.json',
      QUILLMAP_UPDATER_PUBKEY: 'none',
      // process.hrtime reads CLOCK_MONOTONIC, the clock the probes read.
      QUILLMAP_BENCH_T0_NS: String(t0),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'ignore'],
    detached: true,
  });
  const lines = [];
  let waiting = [];
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let at;
    while ((at = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, at);
      buffer = buffer.slice(at + 1);
      if (!line.startsWith('{')) continue;
      lines.push(JSON.parse(line));
      for (const w of waiting) w();
    }
  });
  let exit;
  const exited = new Promise((r) => child.on('exit', (code, signal) => r((exit = { code, signal }))));
  return {
    child,
    /** The first printed line (a parsed record) for which `test` holds. */
    async next(test, timeoutMs = 120000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = lines.find(test);
        if (found) {
          lines.splice(lines.indexOf(found), 1);
          return found;
        }
        if (Date.now() > deadline) throw new Error(`${path.basename(binary)}: no awaited line`);
        // A program that is gone prints nothing more: waiting on would spin.
        if (exit) throw new Error(`${path.basename(binary)}: exited (${exit.signal ?? exit.code}) before the awaited line`);
        await Promise.race([new Promise((r) => waiting.push(r)), sleep(500), exited]);
        waiting = [];
      }
    },
    async stop() {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
      await Promise.race([exited, sleep(5000)]);
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {}
      rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
}

/** Runs xdotool on `display`. */
export function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } }).toString().trim();
}

/** The two programs: the real one with its probe, and the bare window. */
export function programs(build) {
  return {
    quillmap: path.resolve(build, 'bench_startup_quillmap'),
    bare: path.resolve(build, 'bench_startup_bare'),
  };
}
