// The diagram of the main page in the real program: links in the address
// are loaded, validated and drawn, and the address mirrors the state.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launch, root, startDisplay } from './harness.mjs';

const { deflate, inflate } = createRequire(path.join(root, 'web/package.json'))('pako');

/** A diagram link as the page writes it: "pako" is zlib level 9, "base64" plain UTF-8 JSON. */
function serialise(record, type = 'pako') {
  const json = Buffer.from(JSON.stringify(record));
  const bytes = type === 'pako' ? Buffer.from(deflate(json, { level: 9 })) : json;
  return `${type}:${bytes.toString('base64url')}`;
}

function deserialise(text) {
  const [type, payload] = text.split(':');
  assert.equal(type, 'pako');
  return JSON.parse(Buffer.from(inflate(Buffer.from(payload, 'base64url'))).toString());
}

const flowchart = 'flowchart TD\n  Start --> Middle\n  Middle --> End';

// Collects the page's content-security violations from now on, so that
// anything the policy blocks while drawing shows in the failures.
const watchViolations = `
  window.__violations = window.__violations ?? [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline')));`;

const drawing = `
  const svg = document.querySelector('#view > #container > svg');
  if (!svg || !svg.textContent.includes(arguments[0])) return null;
  const view = document.getElementById('view');
  return {
    role: svg.getAttribute('aria-roledescription'),
    diagramType: view.dataset.diagramType ?? null,
    dimmed: view.classList.contains('opacity-50'),
    error: document.querySelector('[data-testid="error-panel"] pre')?.textContent ?? null,
  };`;

describe('the diagram of the main page', () => {
  let app;
  const show = (hash) => app.execute('location.hash = arguments[0]', [hash]);
  const drawn = (text) => app.waitFor(drawing, [text]);

  before(async () => {
    await startDisplay();
    app = await launch();
  });
  after(async () => {
    await app?.close();
  });

  it('draws a flowchart from the link the program is opened with', async () => {
    const hash = serialise({ code: flowchart, raviviz: '{}' });
    // A real start of the page, not a hash change within it.
    await app.execute(
      `window.__earlier = true;
       history.replaceState(null, '', '#' + arguments[0]);
       location.reload();`,
      [hash],
    );
    await app.waitFor(`return !window.__earlier && document.readyState === 'complete'`);
    await app.execute(watchViolations);
    assert.deepEqual(await drawn('Middle'), {
      role: 'flowchart-v2',
      diagramType: 'flowchart-v2',
      dimmed: false,
      error: null,
    });
  });

  it('lays a mindmap out with the tidy-tree layout', async () => {
    const code = 'mindmap\n  root((Root))\n    A\n      A1\n      A2\n    B\n      B1';
    await show(serialise({ code, raviviz: JSON.stringify({ layout: 'tidy-tree' }) }));
    assert.equal((await drawn('A2')).role, 'mindmap');
    const at = await app.execute(`
      const at = {};
      for (const node of document.querySelectorAll('#container svg g.node')) {
        const [, x, y] = /translate\\(([-\\d.e]+),\\s*([-\\d.e]+)\\)/.exec(node.getAttribute('transform'));
        at[node.textContent.trim()] = { x: +x, y: +y };
      }
      return at;`);
    // The tidy tree grows both ways from the root and lines up each level;
    // the default force layout does neither.
    assert.ok(at.A.x < at.Root.x && at.Root.x < at.B.x, JSON.stringify(at));
    assert.equal(at.A1.x, at.A2.x, JSON.stringify(at));
  });

  const syntaxErrors = [
    { name: 'plain source', code: 'flowchart TD\n  Start --> Middle\n  Middle --> End End', line: 3 },
    {
      name: 'source below front matter',
      code: '---\ntitle: Front matter\n---\nflowchart TD\n  Start --> Middle\n  Middle --> End End',
      line: 6,
    },
  ];
  for (const { name, code, line } of syntaxErrors) {
    it(`marks a syntax error in ${name} on line ${line} and dims the last drawing`, async () => {
      await show(serialise({ code: flowchart, raviviz: '{}' }));
      await drawn('Middle');
      await show(serialise({ code, raviviz: '{}' }));
      const shown = await app.waitFor(`
        const view = document.getElementById('view');
        const error = document.querySelector('[data-testid="error-panel"] pre');
        return error && view.classList.contains('opacity-50') && {
          line: view.dataset.errorLine,
          error: error.textContent,
          drawing: document.querySelector('#container > svg')?.textContent.includes('Middle') ?? false,
        };`);
      assert.equal(shown.line, String(line));
      assert.match(shown.error, new RegExp(`^Error: Parse error on line ${line}:\\n.*Middle --> End End`));
      assert.ok(shown.drawing, 'the last drawing stays');
    });
  }

  it('gives blank source no diagram type and no error, and empties the view', async () => {
    await show(serialise({ code: flowchart, raviviz: '{}' }));
    await drawn('Middle');
    await show(serialise({ code: ' \n\t\n', raviviz: '{}' }));
    const shown = await app.waitFor(`
      const view = document.getElementById('view');
      return document.getElementById('container').childElementCount === 0 && {
        diagramType: view.dataset.diagramType ?? null,
        errorLine: view.dataset.errorLine ?? null,
        dimmed: view.classList.contains('opacity-50'),
        error: !!document.querySelector('[data-testid="error-panel"] pre'),
      };`);
    assert.deepEqual(shown, { diagramType: null, errorLine: null, dimmed: false, error: false });
  });

  it('shows the fallback diagram for a link of an unknown type', async () => {
    await show('png:x');
    const shown = await drawn('Loading URL failed');
    assert.deepEqual(shown, { role: 'flowchart-v2', diagramType: 'flowchart-v2', dimmed: false, error: null });
  });

  it('mirrors the state in the address in its compressed form', async () => {
    const code = 'flowchart LR\n  Mirror --> Hash';
    await show(serialise({ code, raviviz: '{}' }, 'base64'));
    let record;
    // The writer waits for 250 ms of quiet after the last validation.
    const deadline = Date.now() + 3000;
    for (;;) {
      const hash = await app.execute('return location.hash.slice(1)');
      if (hash.startsWith('pako:')) {
        record = deserialise(hash);
        if (record.code === code) break;
      }
      assert.ok(Date.now() < deadline, `the address still holds ${hash}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    // The preview's view (pan and zoom) joins the record once it is reported.
    const { pan, zoom, ...rest } = record;
    assert.deepEqual(Object.keys(record).slice(0, 7), [
      'code', 'grid', 'raviviz', 'panZoom', 'rough', 'updateDiagram', 'renderCount',
    ]);
    assert.ok(zoom === undefined || (typeof zoom === 'number' && typeof pan.x === 'number'), JSON.stringify(record));
    assert.deepEqual(
      { ...rest, renderCount: 0 },
      { code, grid: true, raviviz: '{}', panZoom: true, rough: false, updateDiagram: true, renderCount: 0 },
    );
  });

  it('draws without content-security violations', async () => {
    assert.deepEqual(await app.execute('return window.__violations'), []);
  });
});
