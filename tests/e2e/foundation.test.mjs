import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { launch, startDisplay } from './harness.mjs';

describe('the program', () => {
  let app;
  before(async () => {
    await startDisplay();
    app = await launch();
  });
  after(async () => {
    await app?.close();
  });

  it('shows the web UI from the asset scheme in the window "main"', async () => {
    // The address's hash mirrors the diagram, so only the part before it is fixed.
    const url = await app.url();
    assert.equal(url.split('#')[0], 'quillmap://localhost/edit');
    assert.equal(await app.title(), 'Local-First Raviviz Diagram Editor - Quillmap');
    assert.ok(await app.execute(`return !!document.querySelector('[data-testid="main-page"]')`));
  });

  it('answers commands and their errors', async () => {
    assert.deepEqual(await app.invoke('get_opened_files'), { ok: [] });
    assert.deepEqual(await app.invoke('Get_opened_files'), { error: 'Command Get_opened_files not found' });
    assert.deepEqual(await app.invoke('popup_submenu', { x: 1, y: 2 }), {
      error:
        'invalid args `menuId` for command `popup_submenu`: command popup_submenu missing required key menuId',
    });
    assert.deepEqual(await app.invoke('list_agent_runs'), { ok: [] });
  });

  it('refuses commands from sub-frames', async () => {
    // The frame's own script posts to its parent: the source of that message
    // is the frame, not the page, so the host ignores it.
    const result = await app.executeAsync(`
      const done = arguments[0];
      const replies = [];
      window.addEventListener('message', (e) => {
        if (e.data && e.data.quillmap === 'reply' && e.data.id === 4242) replies.push(e.data.id);
      });
      const frame = document.createElement('iframe');
      // The page's policy runs no inline script in the frame; a blob script it does.
      const code = 'parent.postMessage({ quillmap: "invoke", id: 4242, cmd: "get_opened_files", payload: {} }, "*");'
        + 'document.title = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillmap);';
      const src = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
      frame.srcdoc = '<script src="' + src + '"><' + '/script>';
      frame.onload = () => setTimeout(() => done({ replies, handler: frame.contentDocument.title }), 1000);
      document.body.appendChild(frame);
    `);
    assert.deepEqual(result, { replies: [], handler: 'undefined' });
  });
});
