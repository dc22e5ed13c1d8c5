// Start-up with a file and memory at rest, the program against pages that
// hold only the libraries, launched in turns under one Xvfb server:
//   start → editor ready (the file's text shown)   vs a page with only the editor library
//   start → the file's diagram drawn               vs a page with only the diagram library
//   private dirty memory of the program and its web process, at rest with
//   the file open, vs a page holding both libraries with the same text
// and, for the record, the first two against that page as well: the time a
// page takes to show both libraries at once, the work the program does.
// Prints the medians and the ratios.
//
//   node bench/first-diagram.mjs <build-dir> [runs]

import path from 'node:path';

import {
  diagramBody,
  editorBody,
  flowchart,
  libraryPage,
  loadAverage,
  median,
  privateDirtyMiB,
  programs,
  sleep,
  start,
  startXvfb,
} from './pages.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 5);
const restMs = 4000;
const nodes = 100;

const text = flowchart(nodes);
const marks = { editor: 'n1[Step', diagram: `Step ${nodes - 1}` };

// Posts "editor" and "diagram" once each as they first show, checking once a frame.
const watch = `(post) => {
  const marks = ${JSON.stringify(marks)};
  const seen = {};
  const shows = {
    editor: () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.includes(marks.editor)),
    // The drawing in the page's diagram box: while it lays a diagram out,
    // the library keeps a measuring copy of it elsewhere in the document,
    // which is not yet the drawing (its boxes are not placed).
    diagram: () => [...document.querySelectorAll('#container svg')].some((s) => s.textContent.includes(marks.diagram)),
  };
  const frame = () => {
    for (const name of Object.keys(shows)) {
      if (!seen[name] && shows[name]()) {
        seen[name] = true;
        post(JSON.stringify(name));
      }
    }
    if (Object.keys(seen).length < 2) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}`;

const pages = {
  editor: libraryPage({ body: editorBody(text), watch }),
  diagram: libraryPage({ body: diagramBody(text), watch }),
  both: libraryPage({ body: editorBody(text) + diagramBody(text), watch }),
};

const { quillmap, bare } = programs(build);
const display = await startXvfb();
// Each launch's figures, by name: the program's, and the reference pages'.
const samples = { app: [], references: [] };

/** One launch: the times of the awaited marks and, when asked, the memory at rest after them. */
async function once(binary, options, wanted, measureMemory) {
  const run = start(binary, { display: display.name, ...options });
  try {
    const times = {};
    for (const name of wanted) times[name] = (await run.next((l) => l.message === name)).ms;
    if (measureMemory) {
      await sleep(restMs);
      times.memory = privateDirtyMiB(run.child.pid);
    }
    return times;
  } finally {
    await run.stop();
  }
}

const app = () => once(quillmap, { files: { 'chart.mmd': text }, env: { QUILLMAP_BENCH_SCRIPT: watch } }, ['editor', 'diagram'], true);
const references = async () => {
  const editor = await once(bare, { env: { QUILLMAP_BENCH_PAGE: pages.editor.page } }, ['editor'], false);
  const diagram = await once(bare, { env: { QUILLMAP_BENCH_PAGE: pages.diagram.page } }, ['diagram'], false);
  const both = await once(bare, { env: { QUILLMAP_BENCH_PAGE: pages.both.page } }, ['editor', 'diagram'], true);
  return { editor: editor.editor, diagram: diagram.diagram, memory: both.memory, editorBeside: both.editor, diagramBeside: both.diagram };
};

const loads = [loadAverage()];
try {
  // One round first, not counted: the graphics driver's shaders are then
  // compiled for every page, as on any launch after a user's first.
  await app();
  await references();
  for (let i = 0; i < runs; i++) {
    // The two sides alternate which goes first, so a change in the
    // machine's load falls on both alike.
    let a, r;
    if (i % 2 === 0) {
      a = await app();
      r = await references();
    } else {
      r = await references();
      a = await app();
    }
    samples.app.push(a);
    samples.references.push(r);
    loads.push(loadAverage());
  }
} finally {
  display.stop();
  for (const page of Object.values(pages)) page.remove();
}

// label, the program's figure, the reference's figure, the reference page
const rows = [
  ['start → editor ready (ms)', 'editor', 'editor', 'page with the editor library'],
  [`start with a file → diagram drawn (ms)`, 'diagram', 'diagram', 'page with the diagram library'],
  ['at rest, file open, private dirty (MiB)', 'memory', 'memory', 'page with both libraries'],
  ['start → editor ready, both shown (ms)', 'editor', 'editorBeside', 'page with both libraries'],
  ['start → diagram drawn, both shown (ms)', 'diagram', 'diagramBeside', 'page with both libraries'],
];
console.log(`first diagram and memory: ${runs} launches each, medians; ${nodes}-node flowchart; load ${loads.join(' → ')}`);
for (const [label, appKey, referenceKey, reference] of rows) {
  const app = median(samples.app.map((a) => a[appKey]));
  const ref = median(samples.references.map((r) => r[referenceKey]));
  console.log(`${label.padEnd(42)} quillmap ${app.toFixed(1).padStart(8)}   ${reference} ${ref.toFixed(1).padStart(8)}   ratio ${(app / ref).toFixed(2)}`);
}
