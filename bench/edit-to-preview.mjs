// From a one-character edit in the real editor to the new drawing in the
// preview, for a 200-node flowchart, against the diagram library's own render
// of the same source in the same web view (plus the editor's 100 ms push
// delay), the two taken in turns. Prints the medians and their ratio.
//
//   QUILLMAP_BINARY=build/quillmap node bench/edit-to-preview.mjs [runs]

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { launch, root, startDisplay } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 9);
const pushDelayMs = 100;
// A drawing slower than this holds the next one until edits pause this long (the preview's render throttle).
const slowRenderMs = 150;
const quietWindowMs = 1000;
const web = path.join(root, 'web');
const { deflate } = createRequire(path.join(web, 'package.json'))('pako');
const libraryScript = readFileSync(path.join(web, 'node_modules/mermaid/dist/mermaid.min.js'), 'utf8');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function flowchart(nodes) {
  const lines = ['flowchart TD'];
  for (let i = 1; i < nodes; i++) lines.push(`  n${i - 1}[Step ${i - 1}] --> n${i}[Step ${i}]`);
  lines.push('  last');
  return lines.join('\n');
}

await startDisplay();
const app = await launch();
try {
  const code = flowchart(200);
  const hash = `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify({ code, raviviz: '{}' })), { level: 9 })).toString('base64url')}`;
  await app.execute('location.hash = arguments[0]', [hash]);
  await app.waitFor(`return document.querySelector('#container > svg')?.textContent.includes('Step 199')`, [], 60000);
  await app.waitFor(`return document.querySelector('#editor textarea')`);
  const found = await app.command('POST', '/element', { using: 'css selector', value: '#editor textarea' });
  const input = Object.values(found)[0];
  // The cursor goes to the end of the last node's name.
  await app.command('POST', `/element/${input}/value`, { text: '\uE009\uE010\uE000' });

  // The library's own build, loaded beside the application's copy for the
  // reference. The driver runs the script inside a function, where its
  // top-level `var` stays local.
  await app.execute(libraryScript.replace('globalThis.__esbuild_esm_mermaid_nm["mermaid"]', '__esbuild_esm_mermaid_nm["mermaid"]'));
  await app.execute('window.__mermaid = mermaid; __mermaid.initialize({ startOnLoad: false })');

  // Edits and reference renders alternate, each after the same pause, so that
  // both start from the same idle processor and neither runs warmer.
  const pauseMs = 1200;
  const pause = () => new Promise((r) => setTimeout(r, pauseMs));
  const edits = [];
  const direct = [];
  let name = 'last';
  for (let run = 0; run < runs; run++) {
    name += 'x';
    await app.execute(
      `const name = arguments[0];
       window.__edit = new Promise((resolve) => {
         let start;
         document.querySelector('#editor textarea').addEventListener('keydown', () => (start = performance.now()), { capture: true, once: true });
         const observer = new MutationObserver(() => {
           const svg = document.querySelector('#container > svg');
           if (start !== undefined && svg?.textContent.includes(name)) {
             observer.disconnect();
             resolve(performance.now() - start);
           }
         });
         observer.observe(document.getElementById('container'), { childList: true, subtree: true });
       });`,
      [name],
    );
    await app.command('POST', `/element/${input}/value`, { text: 'x' });
    edits.push(await app.executeAsync('window.__edit.then(arguments[0])'));
    // Let the render throttle's quiet window pass, as between edits of a person.
    await pause();

    const time = await app.executeAsync(
      `const [code, run, done] = arguments;
       (async () => {
         const start = performance.now();
         const { svg } = await window.__mermaid.render('bench-direct-' + run, code);
         document.getElementById('container').innerHTML = svg;
         done(performance.now() - start);
       })().catch((e) => done(String(e)));`,
      [code.replace(/last$/, name), run],
    );
    if (typeof time !== 'number') throw new Error(`direct render failed: ${time}`);
    direct.push(time);
    await pause();
  }

  const editMs = median(edits);
  const directMs = median(direct);
  console.log(`edit to preview, 200-node flowchart: median ${editMs.toFixed(1)} ms over ${runs} edits`);
  console.log(`reference, library render in the same web view: median ${directMs.toFixed(1)} ms (+ ${pushDelayMs} ms push delay)`);
  console.log(`ratio: ${(editMs / (directMs + pushDelayMs)).toFixed(2)} (goal 1.30 or less)`);
  if (directMs > slowRenderMs) {
    // The preview holds the next drawing after a slow one until edits pause
    // for 1000 ms; every edit here pays that wait, and the ratio measures it.
    console.log(`note: the library's render takes more than ${slowRenderMs} ms on this machine now, so each edit waits for the render throttle's quiet window`);
    console.log(`ratio without that ${quietWindowMs} ms wait: ${((editMs - quietWindowMs) / (directMs + pushDelayMs)).toFixed(2)}`);
  }
} finally {
  await app.close();
}
