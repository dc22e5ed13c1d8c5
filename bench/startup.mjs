// Start-up and command round trip of the program against a bare WebKitGTK
// window showing the same page. Runs each several times, the two in turn,
// under its own Xvfb server and prints the medians and the ratios.
//
//   node bench/startup.mjs <build-dir> [runs]

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { shaderCache } from './pages.mjs';

const busConfig = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../tests/e2e/session-bus.conf');
const build = path.resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 7);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function monotonicNs() {
  return process.hrtime.bigint();
}

async function once(binary, display) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-bench-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DIR: shaderCache,
  };
  // process.hrtime reads CLOCK_MONOTONIC, the clock the probes read.
  env.QUILLMAP_BENCH_T0_NS = String(monotonicNs());
  const child = spawn('dbus-run-session', [`--config-file=${busConfig}`, '--', binary], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
  await new Promise((r) => child.on('exit', r));
  clearTimeout(timer);
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {}
  const line = out.split('\n').find((l) => l.startsWith('{'));
  if (!line) throw new Error(`${path.basename(binary)} printed no result`);
  return JSON.parse(line);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const display = `:${400 + Math.floor(Math.random() * 200)}`;
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
await sleep(500);
try {
  const samples = { bench_startup_bare: [], bench_startup_quillmap: [] };
  const names = Object.keys(samples);
  for (let i = 0; i < runs; i++) {
    // The two launches alternate, each going first every other round, so
    // that a change in the machine's load falls on both alike.
    const order = i % 2 === 0 ? names : [...names].reverse();
    for (const name of order) samples[name].push(await once(path.join(build, name), display));
  }
  const results = {};
  for (const name of names) {
    results[name] = {
      first_script_ms: median(samples[name].map((s) => s.first_script_ms)),
      round_trip_ms: median(samples[name].map((s) => s.round_trip_ms)),
    };
  }
  const bare = results.bench_startup_bare;
  const app = results.bench_startup_quillmap;
  console.log(`runs: ${runs} each, medians`);
  console.log(`                      bare window   quillmap   ratio`);
  console.log(
    `first script (ms)     ${bare.first_script_ms.toFixed(1).padStart(11)}   ${app.first_script_ms
      .toFixed(1)
      .padStart(8)}   ${(app.first_script_ms / bare.first_script_ms).toFixed(2)}`,
  );
  console.log(
    `no-op round trip (ms) ${bare.round_trip_ms.toFixed(3).padStart(11)}   ${app.round_trip_ms
      .toFixed(3)
      .padStart(8)}   ${(app.round_trip_ms / bare.round_trip_ms).toFixed(2)}`,
  );
} finally {
  xvfb.kill();
}
