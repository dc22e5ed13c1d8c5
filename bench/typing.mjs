// Typing in a long document: steady (a key every 150 ms) or, with
// --isolated, single keys 1.5 s apart; from the key event to the editor's
// redrawn line, in the program (the document opened as a file) against a
// page with only the editor library holding the same text. The keys are
// real X key events (xdotool) on both sides; the time runs from the event's
// own time stamp, so a key that waits behind other work counts its wait.
// Launches alternate; prints the medians and their ratio.
//
//   node bench/typing.mjs <build-dir> [--isolated] [rounds] [lines...]

import path from 'node:path';

import { editorBody, flowchart, libraryPage, loadAverage, median, programPid, programs, sleep, start, startXvfb, xdotool } from './pages.mjs';

const isolated = process.argv.includes('--isolated');
const args = process.argv.slice(2).filter((a) => a !== '--isolated');
const build = path.resolve(args[0] ?? 'build');
const rounds = Number(args[1] ?? 3);
const sizes = args.length > 2 ? args.slice(2).map(Number) : [5000, 20000];
const keys = isolated ? 15 : 25;
const keyGapMs = isolated ? 1500 : 150;

// Posts "ready" once the editor shows the text and the page has had no long
// frame for 2 s (or 30 s after the text showed, on a busy machine), then,
// after \`keys\` typed keys, their times in milliseconds.
const watch = `(post) => {
  const keys = ${keys};
  let ready = false;
  let quietSince = 0;
  let shownAt;
  let last = 0;
  const frame = (now) => {
    if (now - last > 150) quietSince = now;
    last = now;
    const editor = document.querySelector('.monaco-editor .view-lines');
    if (editor && editor.textContent.includes('Step')) shownAt ??= now;
    if (shownAt !== undefined && (now - quietSince > 2000 || now - shownAt > 30000)) {
      ready = true;
      document.querySelector('.monaco-editor textarea').focus();
      post(JSON.stringify('ready'));
    } else {
      requestAnimationFrame(frame);
    }
  };
  requestAnimationFrame(frame);
  const times = [];
  addEventListener('keydown', (event) => {
    if (!ready || !event.isTrusted || event.key !== 'x') return;
    const lines = document.activeElement.closest('.monaco-editor').querySelector('.view-lines');
    const observer = new MutationObserver(() => {
      observer.disconnect();
      times.push(performance.now() - event.timeStamp);
      if (times.length === keys) post(JSON.stringify({ times }));
    });
    observer.observe(lines, { childList: true, subtree: true, characterData: true });
  }, true);
}`;

const { quillmap, bare } = programs(build);
const display = await startXvfb();
const results = [];

/** One launch: waits for the page to settle, types, and answers the key times. */
async function typeIn(binary, options) {
  const run = start(binary, { display: display.name, ...options });
  try {
    await run.next((l) => l.message === 'ready', 300000);
    const window = xdotool(display.name, 'search', '--sync', '--onlyvisible', '--pid', String(programPid(run.child.pid)));
    xdotool(display.name, 'windowfocus', '--sync', window.split('\n')[0]);
    // Into the last node's name, so that the text stays a valid diagram.
    xdotool(display.name, 'key', 'ctrl+End', 'Left');
    await sleep(1000);
    xdotool(display.name, 'key', '--delay', String(keyGapMs), ...Array(keys).fill('x'));
    return (await run.next((l) => typeof l.message === 'object' && l.message.times, 60000)).message.times;
  } finally {
    await run.stop();
  }
}

try {
  for (const lines of sizes) {
    const text = flowchart(lines);
    // Without the minimap, as the program shows its editor: drawing it costs every key.
    const page = libraryPage({ body: editorBody(text, { minimap: { enabled: false } }), watch });
    const app = [];
    const reference = [];
    const loads = [loadAverage()];
    try {
      for (let i = 0; i < rounds; i++) {
        const order = i % 2 === 0 ? ['app', 'reference'] : ['reference', 'app'];
        for (const side of order) {
          if (side === 'app') app.push(...(await typeIn(quillmap, { files: { 'chart.mmd': text }, env: { QUILLMAP_BENCH_SCRIPT: watch } })));
          else reference.push(...(await typeIn(bare, { env: { QUILLMAP_BENCH_PAGE: page.page } })));
        }
        loads.push(loadAverage());
      }
    } finally {
      page.remove();
    }
    results.push({ lines, app: median(app), reference: median(reference), loads });
  }
} finally {
  display.stop();
}

console.log(`${isolated ? 'isolated keys' : 'steady typing'}, a key every ${keyGapMs} ms, key event → editor redrawn: ${rounds}×${keys} keys per side, medians`);
for (const r of results) {
  console.log(
    `${String(r.lines).padStart(6)} lines   quillmap ${r.app.toFixed(1).padStart(7)} ms   editor library alone ${r.reference
      .toFixed(1)
      .padStart(7)} ms   ratio ${(r.app / r.reference).toFixed(2)}   load ${r.loads.join(' → ')}`,
  );
}
