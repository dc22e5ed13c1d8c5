// The UI language and the configuration panel in the real window: the page
// follows the system's languages at first start, a switch reaches the native
// menus at the next start through locale.json, and the panel's controls edit
// the configuration and pin it into the source.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, it } from 'node:test';
import { promisify } from 'node:util';

import { appPerSuite, identifier, launch, root, windowsNamed } from './harness.mjs';

const { deflate } = createRequire(path.join(root, 'web/package.json'))('pako');

function serialise(record) {
  return `pako:${Buffer.from(deflate(Buffer.from(JSON.stringify(record)), { level: 9 })).toString('base64url')}`;
}

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const localeFile = (app) => path.join(app.dirs.config, identifier, 'locale.json');

async function waitForFile(file, content) {
  for (let i = 0; i < 100; i++) {
    if (existsSync(file) && readFileSync(file, 'utf8') === content) return;
    await sleep(100);
  }
  assert.equal(existsSync(file) ? readFileSync(file, 'utf8') : null, content);
}

/** The labels of the native menu bar's top-level menus, read over D-Bus. */
async function menuBarLabels(app) {
  const { stdout } = await run(
    'gdbus',
    ['call', '--session', '--dest', identifier, '--object-path', `/${identifier.replaceAll('.', '/')}/menus/menubar`,
      '--method', 'org.gtk.Menus.Start', '[0]'],
    { env: app.environment() },
  );
  return [...stdout.matchAll(/'label': <'([^']*)'>/g)].map((match) => match[1]);
}

async function click(app, selector) {
  const element = await app.command('POST', '/element', { using: 'css selector', value: selector });
  await app.command('POST', `/element/${Object.values(element)[0]}/click`, {});
}

const storedState = (app) => app.execute(`return JSON.parse(localStorage.getItem('codeStore'))`);

describe('the UI language', () => {
  it('follows the system languages at first start', async () => {
    const app = await launch({ env: { LANGUAGE: 'zh_CN:en_US', LANG: 'zh_CN.UTF-8' } });
    try {
      assert.equal(await app.execute('return navigator.languages[0]'), 'zh-CN');
      await app.waitFor(`return document.documentElement.lang === 'zh-CN'`);
      assert.equal(await app.execute(`return localStorage.getItem('PARAGLIDE_LOCALE')`), 'zh-CN');
      await waitForFile(localeFile(app), '{"locale":"zh-CN"}');
    } finally {
      await app.close();
    }
  });

  it('switches at once, and the native menus follow at the next start', async () => {
    let app = await launch();
    try {
      await waitForFile(localeFile(app), '{"locale":"en"}');
      assert.deepEqual((await menuBarLabels(app)).slice(0, 2), ['File', 'Edit']);
      await click(app, '[data-testid=app-menu-trigger]');
      await app.waitFor(`return !!document.querySelector('[data-testid=language-switch]')`);
      await click(app, '[data-testid=language-switch] button:last-child');
      await app.waitFor(`return document.body.textContent.includes('部分界面需重启后完全生效。')`);
      assert.ok(await app.execute(`return document.querySelector('[data-testid=editor-card] header').textContent.includes('代码')`));
      await waitForFile(localeFile(app), '{"locale":"zh-CN"}');

      // Closed as the user closes it, so the web view writes the stored
      // choice out before it ends (a killed one may not have yet).
      app.invoke('plugin:window|close').catch(() => {});
      for (let i = 0; i < 50 && (await windowsNamed(app, '^Quillmap$')).length; i++) await sleep(100);
      await app.close({ keepDirs: true });
      app = await launch({ reuse: app.dirs });
      assert.deepEqual((await menuBarLabels(app)).slice(0, 2), ['文件', '编辑']);
      await app.waitFor(`return document.documentElement.lang === 'zh-CN'`);
    } finally {
      await app.close();
    }
  });
});

describe('the configuration panel', () => {
  const suite = appPerSuite();

  it('edits the configuration, warns of front-matter overrides and pins the settings into the code', async () => {
    const { app } = suite;
    const code = '---\nconfig:\n  theme: dark\n---\nflowchart TD\n  A --> B\n';
    await app.waitFor(`return !!document.querySelector('[data-testid=editor-card] header button')`);
    await app.execute('location.hash = arguments[0]; return true;', [serialise({ code, raviviz: '{}' })]);
    await app.waitFor(`return JSON.parse(localStorage.getItem('codeStore')).code.startsWith('---')`);
    await app.execute(`document.querySelectorAll('[data-testid=editor-card] header button')[1].click(); return true;`);
    await app.waitFor(`return !!document.getElementById('cfg-theme')`);
    // The front matter's theme differs from the unset one.
    assert.equal(await app.waitFor(`return document.querySelector('[data-testid=cfg-overridden-theme]')?.title`), 'Overridden in code: dark');

    const commit = (id, value) =>
      app.execute(
        `const control = document.getElementById(arguments[0]);
         control.value = arguments[1];
         control.dispatchEvent(new Event('change', { bubbles: true }));
         return true;`,
        [id, value],
      );
    await commit('cfg-theme', 'forest');
    await commit('cfg-layout', 'elk');
    await commit('cfg-font', '"Trebuchet MS", serif');
    await app.waitFor(`return JSON.parse(localStorage.getItem('codeStore')).raviviz.includes('Trebuchet')`);
    assert.equal(
      (await storedState(app)).raviviz,
      '{\n  "theme": "forest",\n  "layout": "elk",\n  "fontFamily": "\\"Trebuchet MS\\", serif"\n}',
    );

    // New keys go below "config:", the theme's line is replaced in place.
    await click(app, '[data-testid=cfg-pin]');
    await app.waitFor(`return JSON.parse(localStorage.getItem('codeStore')).editorMode === 'code'`);
    assert.equal(
      (await storedState(app)).code,
      '---\nconfig:\n  fontFamily: "\\"Trebuchet MS\\", serif"\n  layout: elk\n  theme: forest\n---\nflowchart TD\n  A --> B\n',
    );
    assert.equal(await app.execute(`return document.getElementById('cfg-theme')`), null);
    // The quoted font reaches the diagram as it was typed.
    await app.waitFor(
      `const label = document.querySelector('#container svg .nodeLabel');
       return !!label && getComputedStyle(label).fontFamily.includes('Trebuchet MS');`,
    );

    await app.execute(`document.querySelectorAll('[data-testid=editor-card] header button')[1].click(); return true;`);
    await click(app, '[data-testid=cfg-reset]');
    await app.waitFor(`return JSON.parse(localStorage.getItem('codeStore')).raviviz === '{}'`);
  });
});
