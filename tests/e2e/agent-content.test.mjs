// What an agent writes stays inside the conversation and never stalls the
// page: markup that tries to cover the window, and a very long reply, with
// the real claude against the model stand-in.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { agentPath, claudeInstalled, click, prompt, sleep } from './agents.mjs';
import { launch, root, startModelService } from './harness.mjs';

/** Sends a prompt, allows the file write the stand-in asks for, and waits for the turn to end. */
async function turn(app, words) {
  await prompt(app, words);
  await app.waitFor(`return document.querySelector('[data-testid=agent-permission]')`, [], 60000);
  await click(app, '[data-testid=agent-allow]');
}

const finals = `return document.querySelectorAll('[data-testid=agent-final]').length`;

describe('agent replies in the conversation', { skip: !claudeInstalled && 'claude is not installed' }, () => {
  let model;
  let app;
  let work;
  let reply;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-agent-content-'));
    reply = path.join(work, 'reply.txt');
    writeFileSync(reply, 'ok');
    model = await startModelService({ WRITE_FILE: path.join(work, 'a.mmd'), DONE_TEXT_FILE: reply });
    app = await launch({
      env: { PATH: agentPath, ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'test-key' },
    });
    await app.execute(
      `localStorage.setItem('raviviz-agent-folder', arguments[0]); localStorage.setItem('mode-watcher-mode', 'light'); location.reload();`,
      [work],
    );
    await sleep(300);
    await app.waitFor(`return document.querySelector('[data-testid=agent-input]:not([disabled])')`, [], 30000);
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('keeps markup that would cover the window inside the conversation, and code still coloured', async () => {
    writeFileSync(
      reply,
      [
        '<div style="position:fixed;inset:0;z-index:2147483647;background:red" class="fixed inset-0 z-50" data-testid="cover">cover</div>',
        '',
        '```ts',
        'const answer = 42;',
        '```',
      ].join('\n'),
    );
    await turn(app, 'Cover the window');
    await app.waitFor(`return document.querySelector('[data-testid=agent-final] pre.shiki')`, [], 60000);
    const cover = await app.execute(`
      const c = document.querySelector('[data-testid=cover]');
      return { style: c.getAttribute('style'), cls: c.getAttribute('class'), position: getComputedStyle(c).position,
               coloured: !!document.querySelector('[data-testid=agent-final] pre span[style*="color"]') };`);
    assert.deepEqual(cover, { style: null, cls: null, position: 'static', coloured: true });
    // A real click reaches the window's own controls.
    const close = await app.execute(`
      const b = document.querySelector('[data-testid=window-close]').getBoundingClientRect();
      return document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2)?.closest('[data-testid=window-close]') !== null;`);
    assert.equal(close, true);
    const shown = await app.execute(`return document.querySelector('[data-testid=title-bar-explorer]') !== null`);
    if (shown) await click(app, '[data-testid=title-bar-explorer]');
    mkdirSync(path.join(root, 'build/screenshots'), { recursive: true });
    writeFileSync(path.join(root, 'build/screenshots/agent-cover-light.png'), await app.screenshot());
  });

  it('stays responsive while a reply of a megabyte on one line arrives and is drawn', async () => {
    const line = Array.from({ length: 200_000 }, (_, i) => `w${i % 97}x`).join(' ').slice(0, 1_000_000).trim();
    writeFileSync(reply, line);
    const before = await app.execute(finals);
    await turn(app, 'Write a long line');
    let slowest = 0;
    for (const deadline = Date.now() + 240_000; ; ) {
      const started = Date.now();
      const done = await app.execute(`${finals} > arguments[0]`, [before]);
      slowest = Math.max(slowest, Date.now() - started);
      if (done) break;
      assert.ok(Date.now() < deadline, 'the long reply was never drawn');
      await sleep(200);
    }
    const shown = await app.execute(
      `return [...document.querySelectorAll('[data-testid=agent-final]')].at(-1).textContent.trim().length`,
    );
    assert.equal(shown, line.length);
    console.log(`slowest answer of the page while the reply arrived: ${slowest} ms`);
    // Far below the minutes a drawing per update took; loose enough for a loaded machine.
    assert.ok(slowest < 5000, `the page took ${slowest} ms to answer`);
  });
});
