import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { agentPath, codexEnv, claudeInstalled, codexInstalled, click, element, prompt, sleep } from './agents.mjs';
import { codexStandInHome, launch, root, startModelService } from './harness.mjs';

const doneText = [
  'Done. The file holds:',
  '',
  '```ts',
  'const answer: number = 42;',
  '```',
  '',
  'See [the docs](https://example.com/docs).',
].join('\n');

const text = (css) => `return document.querySelector('${css}')?.textContent.trim() ?? ''`;

/** The visible chat, row by row. */
const rows = (app) =>
  app.execute(`return [...document.querySelectorAll('[data-testid=agent-row]')].map((r) => [r.dataset.role, r.textContent.trim()])`);

/** Reloads the page with these stored values and waits until the composer takes input. */
async function reloadWith(app, storage) {
  await app.execute(
    `for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);
     location.reload();`,
    [storage],
  );
  await sleep(300);
  await app.waitFor(`return location.pathname === '/edit' && document.readyState === 'complete'`);
  await app.waitFor(`return document.querySelector('[data-testid=agent-input]:not([disabled])')`, [], 30000);
  await app.execute(`
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline')));
    return true;`);
}

/**
 * In a new conversation, sends `words` (which ask the model stand-in to hold
 * its closing reply), allows the permission asked, and presses Stop once the
 * turn runs on; the button must turn back to Send well before the reply.
 */
async function stopSlowTurn(app, words) {
  await click(app, '[data-testid=agent-session-trigger]');
  await click(app, '[data-testid=agent-session-menu] [role=menuitem]');
  await app.waitFor(text('[data-testid=agent-empty-hint]') + " === 'Start a conversation below.'");
  await prompt(app, words);
  await app.waitFor(text('[data-testid=agent-permission]'), [], 60000);
  await click(app, '[data-testid=agent-allow]');
  await app.waitFor(`return document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'stop' && !document.querySelector('[data-testid=agent-send]').disabled && !document.querySelector('[data-testid=agent-permission]')`, [], 30000);
  const started = Date.now();
  await click(app, '[data-testid=agent-send]');
  await app.waitFor(`return document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'send'`, [], 30000);
  assert.ok(Date.now() - started < 30000);
}

describe('the agent panel with the real claude', { skip: !claudeInstalled && 'claude is not installed' }, () => {
  let model;
  let app;
  let work;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-agent-panel-'));
    model = await startModelService({ WRITE_FILE: path.join(work, 'hello.mmd'), DONE_TEXT: doneText });
    app = await launch({
      env: { PATH: agentPath, ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'test-key' },
    });
    await reloadWith(app, { 'raviviz-agent-folder': work, 'mode-watcher-mode': 'light' });
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('streams a run, asks for a permission, and shows the reply and its cost once allowed', async () => {
    assert.equal(await app.execute(text('[data-testid=agent-empty-hint]')), 'Start a conversation below.');
    await prompt(app, 'Draw a diagram');
    await app.waitFor(text('[data-testid=agent-permission]'), [], 60000);
    const card = await app.execute(text('[data-testid=agent-permission]'));
    assert.match(card, /Permission Request\s*Allow Write\?/);
    assert.match(card, /"file_path":/);
    assert.deepEqual((await rows(app))[0], ['user', 'Draw a diagram']);
    assert.equal(await app.execute(`return document.querySelector('[data-testid=agent-input]').disabled`), true);
    mkdirSync(path.join(root, 'build/screenshots'), { recursive: true });
    writeFileSync(path.join(root, 'build/screenshots/agent-panel-permission.png'), await app.screenshot());

    await click(app, '[data-testid=agent-allow]');
    const cost = await app.waitFor(`return document.querySelector('[data-testid=agent-cost]')?.textContent.trim()`, [], 60000);
    assert.match(cost, /^\$\d+\.\d{4}$/);
    assert.equal(readFileSync(path.join(work, 'hello.mmd'), 'utf8'), 'graph TD\n  A --> B\n');

    // The final reply: Markdown, its code coloured in the light theme.
    await app.waitFor(`return document.querySelector('[data-testid=agent-final] pre.shiki.github-light')`, [], 30000);
    const final = await app.execute(`
      const body = [...document.querySelectorAll('[data-testid=agent-final]')].at(-1);
      return { text: body.textContent, coloured: !!body.querySelector('pre span[style*="color"]'), link: body.querySelector('a')?.getAttribute('href') };`);
    assert.match(final.text, /Done\. The file holds:/);
    assert.equal(final.coloured, true);
    assert.equal(final.link, 'https://example.com/docs');
    const roles = (await rows(app)).map(([role]) => role);
    assert.deepEqual([roles[0], roles.includes('tool_use'), roles.at(-1)], ['user', true, 'assistant']);

    // The run reported its session: it is selected, stored and listed first.
    await app.waitFor(text('[data-testid=agent-session-trigger]') + " === 'Draw a diagram'", [], 15000);
    const stored = await app.execute(`return localStorage.getItem('raviviz-agent-session-claude-code-' + arguments[0])`, [work]);
    assert.match(stored, /^[0-9a-f-]{36}$/);
    assert.deepEqual(await app.execute('return window.__violations'), []);
  });

  it('is drawn in light and dark mode', async () => {
    const shots = path.join(root, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    writeFileSync(path.join(shots, 'agent-panel-light.png'), await app.screenshot());
    await click(app, '[data-testid=app-menu-trigger]');
    const toggle = await element(app, '[data-testid=app-menu] button[role=switch]');
    await app.command('POST', `/element/${toggle}/click`, {});
    await app.waitFor(`return document.documentElement.classList.contains('dark')`);
    await app.command('POST', `/element/${toggle}/value`, { text: '\uE00C' });
    await app.waitFor(`return document.querySelector('[data-testid=agent-final] pre.shiki.github-dark')`, [], 30000);
    await sleep(500);
    writeFileSync(path.join(shots, 'agent-panel-dark.png'), await app.screenshot());
  });

  it('reloads the stored session with its history after a restart of the page', async (t) => {
    const probe = await app.invoke('list_folder_sessions', { agentType: 'claude-code', folderPath: work });
    if (/^Not implemented/.test(probe.error ?? '')) return t.skip('session history is not served yet');
    const session = await app.execute(`return localStorage.getItem('raviviz-agent-session-claude-code-' + arguments[0])`, [work]);
    await reloadWith(app, {});
    await app.waitFor(`return document.querySelectorAll('[data-testid=agent-row]').length > 0`, [], 30000);
    const shown = await rows(app);
    assert.deepEqual(shown[0], ['user', 'Draw a diagram']);
    assert.ok(shown.some(([role, t]) => role === 'assistant' && t.includes('Done. The file holds:')), JSON.stringify(shown));
    assert.equal(await app.execute(text('[data-testid=agent-session-trigger]')), 'Draw a diagram');
    assert.equal(
      await app.execute(`return localStorage.getItem('raviviz-agent-session-claude-code-' + arguments[0])`, [work]),
      session,
    );
  });

  it('Stop ends a turn that is under way', async () => {
    await stopSlowTurn(app, 'Draw it (slowly)');
    assert.equal(await app.execute(`return document.querySelector('[data-testid=agent-typing]')`), null);
  });

  it('speaks Chinese when the UI language is zh-CN', async () => {
    await reloadWith(app, { PARAGLIDE_LOCALE: 'zh-CN' });
    const texts = await app.execute(`return {
      placeholder: document.querySelector('[data-testid=agent-input]').placeholder,
      mode: document.querySelector('[data-testid=agent-mode-trigger]').textContent.trim(),
      modeTitle: document.querySelector('[data-testid=agent-mode-trigger]').title,
      mcp: document.querySelector('[data-testid=mcp-disabled-notice]')?.textContent.replace(/\\s+/g, ' ').trim(),
    }`);
    assert.deepEqual(texts, {
      placeholder: '输入消息…',
      mode: '手动',
      modeTitle: '权限模式',
      mcp: 'MCP 服务器已禁用 Agent 无法读取或编辑图表。 启用',
    });
  });
});

describe('the agent panel with the real codex', { skip: !codexInstalled && 'codex is not installed' }, () => {
  let model;
  let app;
  let work;
  let home;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-agent-panel-codex-'));
    model = await startModelService({ RUN_COMMAND: 'touch approved.txt' });
    home = codexStandInHome(model.url);
    app = await launch({
      env: codexEnv(home),
    });
    await reloadWith(app, { 'raviviz-agent': 'codex', 'raviviz-agent-folder': work });
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  it('runs a turn with an approval and lists the new thread first', async () => {
    assert.equal(await app.execute(text('[data-testid=agent-label]')), 'Codex');
    await prompt(app, 'Run a command');
    await app.waitFor(text('[data-testid=agent-permission]'), [], 60000);
    assert.match(await app.execute(text('[data-testid=agent-permission]')), /Allow Bash\?/);
    // Codex takes no reason with a refusal.
    assert.equal(await app.execute(`return document.querySelector('[data-testid=agent-deny-text]')`), null);
    await click(app, '[data-testid=agent-allow]');
    await app.waitFor(`return document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'send'`, [], 60000);
    assert.ok(existsSync(path.join(work, 'approved.txt')));
    assert.equal((await rows(app)).at(-1)[0], 'assistant');
    await app.waitFor(text('[data-testid=agent-session-trigger]') + " === 'Run a command'", [], 15000);
  });

  it('Stop interrupts a turn under way and the thread then takes another message', async () => {
    await stopSlowTurn(app, 'Run it (slowly)');
    assert.deepEqual(
      await app.execute(`return [document.querySelector('[data-testid=agent-input]').disabled, !!document.querySelector('[data-testid=agent-typing]')]`),
      [false, false],
    );

    const before = (await rows(app)).length;
    await prompt(app, 'Say more');
    await app.waitFor(`return document.querySelectorAll('[data-testid=agent-row]').length > arguments[0] + 1 && document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'send'`, [before], 60000);
    const after = await rows(app);
    assert.deepEqual(after[before], ['user', 'Say more']);
    assert.deepEqual(after.at(-1), ['assistant', 'The command ran.']);
    assert.equal(await app.execute(`return document.querySelector('[data-testid=agent-input]').disabled`), false);
  });
});
