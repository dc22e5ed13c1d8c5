// The code editor and the preview in the real window: typing reaches the
// preview, errors show as markers and then in the panel, outside changes are
// one undo step, the preview keeps its pan and zoom, the hand-drawn look
// draws, and the bars over the preview drive it.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launch, root, startDisplay, windowsNamed, xdotool } from './harness.mjs';

const { deflate } = createRequire(path.join(root, 'web/package.json'))('pako');

const keys = { ctrl: '\uE009', end: '\uE010', backspace: '\uE003', enter: '\uE007', release: '\uE000' };

function serialise(record) {
  return `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify(record)), { level: 9 })).toString('base64url')}`;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Turns the mouse wheel over the diagram, at `fraction` of its width and height from the top left. */
const wheelZoom = (app, deltaY, fraction) =>
  app.execute(
    `const [deltaY, fraction] = arguments;
     const svg = document.querySelector('#container svg');
     const box = svg.getBoundingClientRect();
     svg.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: box.x + box.width * fraction, clientY: box.y + box.height * fraction, bubbles: true, cancelable: true }));`,
    [deltaY, fraction],
  );

/** The transform of the preview's pan-zoom viewport. */
const viewport = `return document.querySelector('#container svg .svg-pan-zoom_viewport')?.getAttribute('transform') ?? null;`;

/**
 * The script's answer once it stays the same over two reads `gapMs` apart.
 * The pan-zoom library fits a new drawing at once and draws the view it is
 * given on a later frame, and a layout still settling moves the view.
 */
async function settled(app, script, gapMs = 300) {
  let last = await app.waitFor(script);
  for (let i = 0; i < 50; i++) {
    await sleep(gapMs);
    const now = await app.waitFor(script);
    if (now === last) return now;
    last = now;
  }
  return last;
}

/** The editor's text as shown: every view line, top to bottom. */
const editorText = `
  const lines = [...document.querySelectorAll('#editor .view-line')]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
  return lines.map((line) => line.textContent.replace(/\\u00a0/g, ' ')).join('\\n');`;

const previewHas = `
  const svg = document.querySelector('#view > #container > svg');
  return !!svg && svg.textContent.includes(arguments[0]) && !document.getElementById('view').classList.contains('opacity-50');`;

describe('the editor and the preview', () => {
  let app;
  let editorInput;

  /** Sends keys to the editor's input, as typing does. */
  const type = (text) => app.command('POST', `/element/${editorInput}/value`, { text });
  /** Types `text` at the end of the editor's text (no line breaks, which could accept a suggestion). */
  const typeAtEnd = async (text) => {
    await type(`${keys.ctrl}${keys.end}${keys.release}`);
    await type(text);
  };
  /** Waits until the editor shows `word`; yields the editor's text. */
  const editorShows = (word) => app.waitFor(`const t = (() => {${editorText}})(); return t.includes(arguments[0]) && t;`, [word]);
  const show = (record) => app.execute('location.hash = arguments[0]', [serialise({ raviviz: '{}', ...record })]);

  before(async () => {
    await startDisplay();
    app = await launch();
    await app.execute(`
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline')));`);
    await app.waitFor(`return document.querySelector('#editor textarea')`);
    const found = await app.command('POST', '/element', { using: 'css selector', value: '#editor textarea' });
    editorInput = Object.values(found)[0];
  });
  after(async () => {
    await app?.close();
  });

  it('draws what is typed in the editor, and typing writes nothing to the clipboard', async () => {
    await show({ code: 'flowchart LR\n  Typed' });
    await editorShows('Typed');
    await app.execute(`
      window.__clipboardWrites = 0;
      const write = navigator.clipboard.write.bind(navigator.clipboard);
      navigator.clipboard.write = (items) => (window.__clipboardWrites++, write(items));`);
    await typeAtEnd(' --> Here');
    await app.waitFor(previewHas, ['Here']);
    assert.equal(await app.execute(editorText), 'flowchart LR\n  Typed --> Here');
    assert.equal(await app.execute('return window.__clipboardWrites'), 0);
  });

  it('breaks the line on Enter after a word typed in full, and takes a suggestion that completes one', async () => {
    const suggestion = `return document.querySelector('.suggest-widget.visible .monaco-list-row.focused')?.getAttribute('aria-label') ?? null`;
    for (const [typed, expected] of [
      ['flowchart LR', /^flowchart LR\nA$/],
      ['flowchart L', /^flowchart L\S+A$/],
    ]) {
      await show({ code: 'flowchart TD\n  Old' });
      await app.waitFor(`const t = (() => {${editorText}})(); return t.includes('Old') && t;`, [], 30000);
      await type(`${keys.ctrl}a${keys.release}`);
      await type(typed);
      // Every key is in (a busy machine delivers them late) and the list shows.
      await app.waitFor(`return (() => {${editorText}})() === arguments[0]`, [typed], 30000);
      await app.waitFor(suggestion, [], 30000);
      await type(`${keys.enter}A`);
      const text = await app.waitFor(`const t = (() => {${editorText}})(); return t.endsWith('A') && t;`, [], 30000);
      assert.match(text, expected);
      // Past the typing window, the push and the address write, so that the next change is written in.
      await sleep(1500);
    }
  });

  it('writes the code in the bundled Fira Code face', async () => {
    // A face is loaded only once text uses it.
    const family = await app.waitFor(`
      const loaded = [...document.fonts].some((f) => f.family.replace(/["']/g, '') === 'Fira Code' && f.status === 'loaded');
      return loaded && getComputedStyle(document.querySelector('#editor .view-line')).fontFamily;`);
    assert.match(family, /^["']?Fira Code["']?,/);
    assert.equal(await app.execute(`return document.fonts.check("14px 'Fira Code'")`), true);
  });

  it('marks a syntax error at once and opens the error panel after three seconds', async () => {
    await show({ code: 'flowchart TD\n  A --> B' });
    await editorShows('B');
    await app.waitFor(previewHas, ['B']);
    await typeAtEnd(' B');
    await app.waitFor(`return document.querySelector('#editor .squiggly-error')`);
    const start = Date.now();
    assert.equal(await app.execute(`return !!document.querySelector('[data-testid="error-panel"]')`), false);
    const panel = await app.waitFor(`
      const panel = document.querySelector('[data-testid="error-panel"]');
      return panel && panel.textContent;`);
    assert.ok(Date.now() - start > 1500, 'the panel waits for the error to stand');
    assert.match(panel, /Syntax error\s*Error: Parse error on line 2/);
    assert.equal(await app.execute(`return document.getElementById('view').classList.contains('opacity-50')`), true);

    await type(`${keys.backspace}${keys.backspace}`);
    await app.waitFor(`return !document.querySelector('[data-testid="error-panel"]')`);
    await app.waitFor(previewHas, ['B']);
  });

  it('takes an outside change as one step that Ctrl+Z undoes', async () => {
    await show({ code: 'flowchart TD\n  Mine' });
    await editorShows('Mine');
    await typeAtEnd(' --> Typed');
    await app.waitFor(previewHas, ['Typed']);
    await sleep(400); // past the typing window
    await show({ code: 'flowchart TD\n  From --> Outside\n  Outside --> Again' });
    await editorShows('Again');
    await type(`${keys.ctrl}z${keys.release}`);
    const undone = await editorShows('Typed');
    assert.match(undone, /^flowchart TD\n\s*Mine --> Typed$/);
    await app.waitFor(previewHas, ['Typed']);
    await sleep(400); // the undo was typing too
  });

  it('keeps the pan and zoom of the preview when the source changes', async () => {
    await show({ code: 'flowchart TD\n  Pan --> Zoom' });
    await app.waitFor(previewHas, ['Zoom']);
    const fitted = await settled(app, viewport);
    // A wheel turn over the diagram zooms it.
    await wheelZoom(app, -120, 1 / 3);
    await app.waitFor(`const t = (() => {${viewport}})(); return t !== arguments[0] && t;`, [fitted]);
    const zoomed = await settled(app, viewport); // settled, and so reported (within 200 ms)
    const stored = () => app.execute(`const { pan, zoom } = JSON.parse(localStorage.getItem('codeStore')); return { pan, zoom };`);
    const before = await stored();
    assert.notEqual(before.zoom, 0.875);
    await typeAtEnd(' --> Kept');
    await app.waitFor(previewHas, ['Kept']);
    const kept = await settled(app, viewport);
    // The zoom is relative to the fitted size, so the translation shows the view was kept.
    const translation = (t) => /matrix\([^,]+,[^,]+,[^,]+,[^,]+,([^,]+),([^)]+)\)/.exec(t).slice(1).map(Number);
    const now = await stored();
    assert.deepEqual(now.pan, before.pan);
    assert.ok(Math.abs(now.zoom - before.zoom) < 1e-6, `${before.zoom} then ${now.zoom}`);
    assert.deepEqual(translation(kept).map(Math.round), translation(zoomed).map(Math.round));
  });

  it('sketches the diagram in the hand-drawn look', async () => {
    // Pan and zoom take the viewBox over; the observer keeps the value the sketch was given.
    await app.execute(`
      window.__viewBoxes = [];
      new MutationObserver((records) => {
        for (const r of records) if (r.target.id === 'graph-div' && r.attributeName === 'viewBox' && r.oldValue) window.__viewBoxes.push(r.oldValue);
      }).observe(document.getElementById('container'), { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['viewBox'] });`);
    await show({ code: 'flowchart TD\n  Rough --> Sketch', rough: true });
    const sketch = await app.waitFor(`
      const svg = document.querySelector('#container > svg');
      return svg && svg.id === 'graph-div' && !svg.getAttribute('aria-roledescription') && window.__viewBoxes.length > 0 && {
        width: svg.getAttribute('width'),
        height: svg.getAttribute('height'),
        viewBox: window.__viewBoxes[0],
        paths: svg.querySelectorAll('path').length,
      };`);
    assert.equal(sketch.width, '100%');
    assert.equal(sketch.height, '100%');
    assert.match(sketch.viewBox, /^0 0 \d+(\.\d+)? \d+(\.\d+)?$/);
    assert.ok(sketch.paths > 0);
  });

  it('switches the background grid without redrawing', async () => {
    await show({ code: 'flowchart TD\n  Grid --> Dots', grid: true });
    await app.waitFor(previewHas, ['Dots']);
    await app.execute(`document.querySelector('#container > svg').dataset.marker = 'same'`);
    assert.equal(await app.execute(`return document.getElementById('view').classList.contains('grid-bg-light')`), true);
    await show({ code: 'flowchart TD\n  Grid --> Dots', grid: false });
    await app.waitFor(`return !document.getElementById('view').classList.contains('grid-bg-light')`);
    assert.equal(await app.execute(`return document.querySelector('#container > svg').dataset.marker`), 'same');
  });

  it('drives the view from the preview bars: zoom and reset, hand-drawn, grid and colour mode', async () => {
    const shots = path.join(root, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    /** Clicks the preview's button `label`; yields whether it was pressed before. */
    const click = (label) =>
      app.execute(
        `const b = [...document.querySelectorAll('[data-testid="preview-pane"] button')]
           .find((b) => b.getAttribute('aria-label') === arguments[0] || b.textContent.trim() === arguments[0]);
         const pressed = b.getAttribute('aria-pressed');
         b.click();
         return pressed;`,
        [label],
      );
    await show({ code: 'flowchart TD\n  Bars --> Buttons', grid: true, rough: false });
    await app.waitFor(previewHas, ['Buttons']);
    // Frames are slow here: the view counts as still over a longer gap.
    const still = () => settled(app, viewport, 1200);
    await click('Reset view');
    const fitted = await still();
    writeFileSync(path.join(shots, 'preview-bars-light.png'), await app.screenshot());

    await click('Zoom in');
    await app.waitFor(`const t = (() => {${viewport}})(); return t !== arguments[0] && t;`, [fitted]);
    await click('Reset view');
    // Back to the fitted view, up to rounding.
    const rounded = (t) => t.match(/-?[\d.e-]+/g).map((n) => Math.round(Number(n) * 100) / 100);
    assert.deepEqual(rounded(await still()), rounded(fitted));

    assert.equal(await click('Hand-Drawn'), 'false');
    await app.waitFor(`const svg = document.querySelector('#container > svg#graph-div'); return svg && !svg.getAttribute('aria-roledescription');`);
    assert.equal(await click('Background Grid'), 'true');
    await app.waitFor(`return !document.getElementById('view').classList.contains('grid-bg-light')`);
    assert.deepEqual(await app.execute(`const { rough, grid } = JSON.parse(localStorage.getItem('codeStore')); return { rough, grid };`), { rough: true, grid: false });

    await click('Switch to dark theme');
    await app.waitFor(`return document.documentElement.classList.contains('dark') && document.querySelector('[aria-label="Switch to light theme"]')`);
    await sleep(500);
    writeFileSync(path.join(shots, 'preview-bars-dark.png'), await app.screenshot());
    await click('Switch to light theme');
    await app.waitFor(`return !document.documentElement.classList.contains('dark')`);
  });

  it('turns Vim mode on with relative line numbers and keeps the choice', async () => {
    const vimButtonEnd = `return Math.round([...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith('VIM ')).getBoundingClientRect().right)`;
    const end = await app.execute(vimButtonEnd);
    await app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'VIM OFF').click()`);
    await app.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'VIM ON')`);
    assert.equal(await app.execute(`return localStorage.getItem('raviviz-vim-mode')`), 'true');
    await app.waitFor(`return document.querySelector('[data-testid="vim-status"]').textContent.includes('NORMAL')`);
    // "jk" in insert mode goes back to normal mode.
    await type('i');
    await app.waitFor(`return document.querySelector('[data-testid="vim-status"]').textContent.includes('INSERT')`);
    await type('jk');
    await app.waitFor(`return document.querySelector('[data-testid="vim-status"]').textContent.includes('NORMAL')`);
    await app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'VIM ON').click()`);
    await app.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'VIM OFF')`);
    // Switched off, the button stays at the end of the bar.
    assert.equal(await app.execute(vimButtonEnd), end);
  });

  it('runs the editor, its workers and the parser without security-policy violations', async () => {
    assert.deepEqual(await app.execute('return window.__violations'), []);
  });

  it('shows a diagram in the editor and preview in light and dark mode', async () => {
    const shots = path.join(root, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    const code = [
      'flowchart TD',
      '  A[Open file] --> B{Valid?}',
      '  B -->|yes| C[Draw preview]',
      '  B -->|no| D[Show error]',
      '  %% the preview keeps the last good drawing',
      '  style C fill:#e0f2fe',
    ].join('\n');
    for (const mode of ['light', 'dark']) {
      // A fresh start with this diagram and no stored view, in the default
      // look (an earlier case may have left the hand-drawn look on).
      await app.execute(
        `localStorage.removeItem('codeStore');
         localStorage.setItem('mode-watcher-mode', arguments[1]);
         history.replaceState(null, '', '#' + arguments[0]);
         location.reload();`,
        [serialise({ code, raviviz: '{}', rough: false, grid: true }), mode],
      );
      await app.waitFor(previewHas, ['Draw preview']);
      // The editor loads after the diagram is drawn: on a busy machine that takes a while.
      await app.waitFor(`return document.querySelector('#editor .view-line')?.textContent.includes('flowchart')`, [], 60000);
      await sleep(1500);
      writeFileSync(path.join(shots, `editor-${mode}.png`), await app.screenshot());
    }
  });

  it('says why a diagram cannot be drawn, and labels the preview toolbar, in English and Chinese, light and dark', async () => {
    const shots = path.join(root, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    const code = 'gantt\n  dateFormat YYYY-MM-DD\n  section Plan\n  Never :a1, 2024-13-45, 3d';
    const expected = {
      en: { panel: /^The diagram cannot be drawn\s*Error: Invalid date:2024-13-45$/, titles: ['Reset view', 'Zoom out', 'Zoom in', 'Full Screen'] },
      'zh-CN': { panel: /^无法绘制此图表\s*Error: Invalid date:2024-13-45$/, titles: ['重置视图', '缩小', '放大', '全屏'] },
    };
    for (const [locale, { panel, titles }] of Object.entries(expected)) {
      for (const mode of ['light', 'dark']) {
        await app.execute(
          `localStorage.removeItem('codeStore');
           localStorage.setItem('mode-watcher-mode', arguments[1]);
           localStorage.setItem('PARAGLIDE_LOCALE', arguments[2]);
           history.replaceState(null, '', '#' + arguments[0]);
           location.reload();`,
          [serialise({ code, raviviz: '{}', rough: false, grid: true }), mode, locale],
        );
        await sleep(300);
        const text = await app.waitFor(`const p = document.querySelector('[data-testid="error-panel"]'); return p && p.textContent.trim()`, [], 30000);
        assert.match(text, panel);
        // The editor shows the source that cannot be drawn (no later drawing brings it in).
        await app.waitFor(`return (() => {${editorText}})().includes('2024-13-45')`);
        const buttons = await app.execute(
          `return [...document.querySelectorAll('[data-testid="preview-toolbar"] button')].map((b) => [b.title, b.getAttribute('aria-label')])`,
        );
        assert.deepEqual(buttons, titles.map((title) => [title, title]));
        writeFileSync(path.join(shots, `render-error-${locale}-${mode}.png`), await app.screenshot());
      }
    }
    await app.execute(`localStorage.setItem('PARAGLIDE_LOCALE', 'en'); localStorage.setItem('mode-watcher-mode', 'light'); location.reload();`);
    await sleep(300);
    await app.waitFor(`return document.documentElement.lang === 'en' && document.querySelector('#editor textarea')`, [], 30000);
  });
});

describe('the editor and the preview with files in tabs', () => {
  let app;
  let dir;
  const files = {
    a: 'flowchart TD\n  Alpha --> Beta',
    b: 'flowchart TD\n  Gamma --> Delta',
    unknown: 'nosuchdiagram\n  A --> B',
    // Parses, but the library cannot draw a date that does not exist. The
    // last file opened is active at the start: the window starts on it.
    gantt: 'gantt\n  dateFormat YYYY-MM-DD\n  section Plan\n  Never :a1, 2024-13-45, 3d',
  };
  const panelText = `const p = document.querySelector('[data-testid="error-panel"]'); return p && p.textContent.trim()`;
  const tab = (name) => app.execute(`document.querySelector('[data-tab-path$="/' + arguments[0] + '"]').click()`, [name]);
  /** Keys pressed on whatever has the focus, as a person types them. */
  const press = (text) =>
    app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }],
    });

  before(async () => {
    await startDisplay();
    dir = mkdtempSync(path.join(os.tmpdir(), 'quillmap-editor-'));
    for (const [name, code] of Object.entries(files)) writeFileSync(path.join(dir, `${name}.mmd`), code);
    // The files lie in the program's home folder, where the page may read and write them.
    app = await launch({ args: Object.keys(files).map((name) => path.join(dir, `${name}.mmd`)), env: { HOME: dir } });
    await app.waitFor(`return document.querySelectorAll('[data-tab-path$=".mmd"]').length === 4 && document.querySelector('#editor textarea')`, [], 30000);
  });
  after(async () => {
    await app?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('starts on a file that parses but cannot be drawn, and says so', async () => {
    assert.match(await app.waitFor(panelText, [], 30000), /^The diagram cannot be drawn\s*Error: Invalid date:2024-13-45$/);
  });

  it('gives each tab its own pan and zoom back after a switch', async () => {
    await tab('a.mmd');
    await app.waitFor(previewHas, ['Beta']);
    const fitted = await settled(app, viewport);
    await wheelZoom(app, -240, 1 / 4);
    await app.waitFor(`const t = (() => {${viewport}})(); return t !== arguments[0] && t;`, [fitted]);
    const zoomed = await settled(app, viewport); // settled, and so reported (within 200 ms)
    await tab('b.mmd');
    await app.waitFor(previewHas, ['Delta']);
    await tab('a.mmd');
    await app.waitFor(previewHas, ['Beta']);
    const restored = await settled(app, viewport);
    const numbers = (t) => /matrix\(([^)]+)\)/.exec(t)[1].split(',').map((n) => Math.round(Number(n) * 100) / 100);
    assert.deepEqual(numbers(restored), numbers(zoomed));
  });

  it('says why a file cannot be drawn, and never shows the drawing of another file for it', async () => {
    for (const [file, message] of [
      ['gantt.mmd', /^The diagram cannot be drawn\s*Error: Invalid date:2024-13-45$/],
      ['unknown.mmd', /^Syntax error\s*UnknownDiagramError: No diagram type detected/],
    ]) {
      await tab('a.mmd');
      await app.waitFor(previewHas, ['Beta']);
      await tab(file);
      const panel = await app.waitFor(panelText);
      assert.match(panel, message);
      assert.equal(await app.execute(`return document.getElementById('container').childElementCount`), 0);
    }
    await tab('a.mmd');
    await app.waitFor(previewHas, ['Beta']);
    await app.waitFor(`return !document.querySelector('[data-testid="error-panel"]')`);
  });

  it('saves with :wq in Vim mode and then closes the tab', async () => {
    await tab('a.mmd');
    await app.waitFor(previewHas, ['Beta']);
    const found = await app.command('POST', '/element', { using: 'css selector', value: '#editor textarea' });
    const input = Object.values(found)[0];
    // Modifiers stay down until the command ends, so the cursor moves in a command of its own.
    await app.command('POST', `/element/${input}/value`, { text: `${keys.ctrl}${keys.end}${keys.release}` });
    await app.command('POST', `/element/${input}/value`, { text: ' --> Saved' });
    await app.waitFor(previewHas, ['Saved']);
    await app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'VIM OFF').click()`);
    await app.waitFor(`return document.querySelector('[data-testid="vim-status"]').textContent.includes('NORMAL')`);
    await app.command('POST', `/element/${input}/value`, { text: ':' });
    await app.waitFor(`return document.querySelector('[data-testid="vim-status"] input')`);
    await press('wq\uE007');
    await app.waitFor(`return !document.querySelector('[data-tab-path$="/a.mmd"]')`);
    assert.equal(readFileSync(path.join(dir, 'a.mmd'), 'utf8'), 'flowchart TD\n  Alpha --> Beta --> Saved');
    assert.equal(await app.execute(`return !!document.querySelector('[data-tab-path$="/b.mmd"]')`), true);
  });
});

describe('file dialogs and the tab strip with a folder open', () => {
  let app;
  let home;
  let folder;
  const names = Array.from({ length: 8 }, (_, i) => `a-diagram-with-a-long-name-${i + 1}.mmd`);

  before(async () => {
    await startDisplay();
    home = mkdtempSync(path.join(os.tmpdir(), 'quillmap-dialogs-'));
    folder = path.join(home, 'work');
    mkdirSync(folder);
    for (const name of names) writeFileSync(path.join(folder, name), `flowchart TD\n  ${name.replace(/\W/g, '')}`);
    app = await launch({ args: names.map((name) => path.join(folder, name)), env: { HOME: home } });
    const allTabs = `return document.querySelectorAll('[role=tab][data-tab-path$=".mmd"]').length === arguments[0] && document.querySelector('[data-testid=explorer]')`;
    await app.waitFor(allTabs, [names.length], 30000);
    // The folder of the last session comes back at the start, with its tabs.
    await app.execute(`localStorage.setItem('raviviz-last-folder', arguments[0]); location.reload();`, [folder]);
    await sleep(300);
    await app.waitFor(allTabs, [names.length], 30000);
  });
  after(async () => {
    await app?.close();
    rmSync(home, { recursive: true, force: true });
  });

  /** Waits for a window titled exactly `title` and presses `key` in it. */
  async function answerDialog(title, key) {
    for (let i = 0; i < 150; i++) {
      const [id] = await windowsNamed(app, `^${title}$`);
      if (id) {
        await xdotool(app, 'windowactivate', '--sync', id);
        await sleep(500);
        await xdotool(app, 'key', key);
        return;
      }
      await sleep(100);
    }
    throw new Error(`no dialog titled ${title}`);
  }

  it('keeps the active tab in view, and every tab readable, at the smallest window width', async () => {
    const [main] = await windowsNamed(app, '^Quillmap$');
    await xdotool(app, 'windowsize', '--sync', main, '800', '600');
    await app.waitFor(`return window.innerWidth <= 820`);
    /** The active tab once it shows whole in the strip, with what the strip shows. */
    const shown = (name) =>
      app.waitFor(
        `const strip = document.querySelector('[data-testid=tab-strip]');
         const tab = document.querySelector('[role=tab][aria-selected=true]');
         if (!tab || !tab.dataset.tabPath.endsWith('/' + arguments[0])) return null;
         const s = strip.getBoundingClientRect(), t = tab.getBoundingClientRect();
         const bottom = s.top + strip.clientTop + strip.clientHeight;
         const tabs = [...strip.querySelectorAll('[role=tab]')];
         return t.left >= s.left - 0.5 && t.right <= s.left + strip.clientLeft + strip.clientWidth + 0.5 && {
           overflows: strip.scrollWidth > strip.clientWidth,
           narrowest: Math.min(...tabs.map((el) => Math.round(el.getBoundingClientRect().width))),
           cutAtTheBottom: tabs.filter((el) => el.querySelector('span').getBoundingClientRect().bottom > bottom + 0.5).length,
         };`,
        [name],
      );
    // The last file opened is active; the narrower window keeps it in view.
    const expected = { overflows: true, narrowest: 96, cutAtTheBottom: 0 };
    assert.deepEqual(await shown(names.at(-1)), expected);
    for (const name of [names[0], names[3], names.at(-1)]) {
      await app.execute(`document.querySelector('[data-tab-path$="/' + arguments[0] + '"]').click()`, [name]);
      assert.deepEqual(await shown(name), expected);
    }
    const shots = path.join(root, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    await sleep(1500); // a busy machine paints late
    writeFileSync(path.join(shots, 'tabs-800px.png'), await app.screenshot());
  });

  it('opens the Save dialog of the draft in the open folder, and the folder dialog with its title', async () => {
    // Closing the last file tab leaves the draft.
    for (const name of names) await app.execute(`document.querySelector('[data-tab-path$="/' + arguments[0] + '"] button').click()`, [name]);
    await app.waitFor(`const tabs = document.querySelectorAll('[role=tab]'); return tabs.length === 1 && tabs[0].dataset.tabPath === '__draft__' && document.querySelector('#editor textarea')`);
    const found = await app.command('POST', '/element', { using: 'css selector', value: '#editor textarea' });
    const input = Object.values(found)[0];
    await app.command('POST', `/element/${input}/value`, { text: 'flowchart TD\n  Drafted' });
    await sleep(400);
    await app.command('POST', `/element/${input}/value`, { text: `${keys.ctrl}s${keys.release}` });
    await answerDialog('Save As', 'Return');
    const saved = await app.waitFor(`return [...document.querySelectorAll('[role=tab]')].map((t) => t.dataset.tabPath).find((p) => p.includes('/Diagram ')) ?? null`);
    assert.equal(path.dirname(saved), folder);
    assert.match(readFileSync(saved, 'utf8'), /Drafted/);

    await app.execute(`document.querySelector('[data-testid=explorer] button[title="Open Folder"]').click()`);
    await answerDialog('Open Folder', 'Escape');
  });
});
