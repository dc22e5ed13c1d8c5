import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { agentPath, codexEnv, claudeInstalled, codexInstalled, collectAgentEvents, eventsOf, sleep } from './agents.mjs';
import { codexStandInHome, launch, startModelService } from './harness.mjs';

async function waitForEvent(app, runId, test, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = (await eventsOf(app, runId)).find(test);
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no such event for ${runId}: ${JSON.stringify(await eventsOf(app, runId))}`);
    await sleep(200);
  }
}

/**
 * The answer of a command as JSON text written in the page, so that the
 * order of its keys is the order the page received (the WebDriver's own
 * serialisation does not keep it).
 */
function invokeText(app, cmd, args = {}) {
  return app.executeAsync(
    `const [cmd, args, done] = arguments;
     const id = 2e9 + Math.floor(Math.random() * 1e9);
     const onMessage = (event) => {
       const d = event.data;
       if (event.source !== window || !d || d.quillmap !== 'reply' || d.id !== id) return;
       window.removeEventListener('message', onMessage);
       done('error' in d ? 'error: ' + d.error : JSON.stringify(d.ok));
     };
     window.addEventListener('message', onMessage);
     window.postMessage({ quillmap: 'invoke', id, cmd, payload: args }, location.origin);`,
    [cmd, args],
  );
}

/** Codex app-server processes whose environment holds `entry` ("NAME=value"). */
function codexServersWith(entry) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const server = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes('app-server');
      if (server && readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(entry)) found.push(pid);
    } catch {}
  }
  return found;
}

/** Processes whose working folder lies in `folder`. */
function processesIn(folder) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/cwd`).startsWith(folder)) found.push(pid);
    } catch {}
  }
  return found;
}

describe('agent runs in the real window', { skip: !claudeInstalled && 'claude is not installed' }, () => {
  let model;
  let app;
  let work;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-agent-work-'));
    model = await startModelService({ WRITE_FILE: path.join(work, 'hello.mmd') });
    app = await launch({
      env: { PATH: agentPath, ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'test-key' },
    });
    await collectAgentEvents(app);
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('finds the installed programs by the exact agent type', async () => {
    assert.deepEqual(await app.invoke('check_agent_cli', { agentType: 'claude-code' }), { ok: true });
    for (const agentType of ['Codex', ' codex', 'claude', '']) {
      assert.deepEqual(await app.invoke('check_agent_cli', { agentType }), { ok: false }, agentType);
    }
    assert.deepEqual(await app.invoke('ensure_agent_ready', { agentType: 'claude-code' }), { ok: null });
  });

  it('streams a Claude Code run, answers its permission request and ends it on kill', async () => {
    const runId = 'e2e-claude-run';
    const started = await app.invoke('start_agent_session', {
      params: { prompt: 'Draw a diagram', folder_path: work, agent_type: 'claude-code', run_id: runId, permission_mode: null },
    });
    assert.deepEqual(started, { ok: runId });

    const request = await waitForEvent(app, runId, (e) => e.kind === 'permission_request');
    assert.equal(request.tool_name, 'Write');
    assert.deepEqual(
      await app.invoke('respond_agent_permission', {
        runId, requestId: request.request_id, approved: true, toolInput: request.tool_input,
      }),
      { ok: null },
    );
    const turnEnd = await waitForEvent(app, runId, (e) => e.kind === 'exit');
    assert.equal(turnEnd.is_final, false);
    assert.equal(typeof turnEnd.cost_usd, 'number');
    assert.equal(readFileSync(path.join(work, 'hello.mmd'), 'utf8'), 'graph TD\n  A --> B\n');

    const ready = await waitForEvent(app, runId, (e) => e.kind === 'session_ready');
    assert.equal(await invokeText(app, 'list_agent_runs'), JSON.stringify([
      { run_id: runId, agent_type: 'claude-code', folder_path: work, session_id: ready.session_id },
    ]));

    // The finished turn is a stored session of the folder.
    const listed = await app.invoke('list_folder_sessions', { agentType: 'claude-code', folderPath: work });
    assert.ok(listed.ok?.some((s) => s.session_id === ready.session_id), JSON.stringify(listed));
    const history = await app.invoke('load_session_history', {
      agentType: 'claude-code', folderPath: work, sessionId: ready.session_id,
    });
    assert.deepEqual(history.ok?.[0], {
      role: 'user', text: 'Draw a diagram', thinking: null, tool_name: null, tool_use_id: null, opened_files: [], selected_code: [],
    }, JSON.stringify(history));

    assert.deepEqual(await app.invoke('kill_agent_run', { runId }), { ok: null });
    await waitForEvent(app, runId, (e) => e.kind === 'exit' && e.is_final);
    assert.deepEqual(await app.invoke('list_agent_runs'), { ok: [] });
    assert.deepEqual(await app.invoke('kill_agent_run', { runId }), { error: 'Run not found' });
    await sleep(300);
    const finals = (await eventsOf(app, runId)).filter((e) => e.kind === 'exit' && e.is_final);
    assert.deepEqual(finals, [{ kind: 'exit', is_error: false, cost_usd: null, error: null, is_final: true }]);
    for (let i = 0; i < 50 && processesIn(work).length; i++) await sleep(100);
    assert.deepEqual(processesIn(work), []);
  });

  it('refuses bad start parameters with the exact texts', async () => {
    const cases = [
      [{ prompt: 'x' }, { error: 'invalid args `params` for command `start_agent_session`: missing field `folder_path`' }],
      [{ prompt: 'x', folder_path: work, agent_type: 7 }, { error: 'invalid args `params` for command `start_agent_session`: invalid type: integer `7`, expected a string' }],
      [{ prompt: 'x', folder_path: work, agent_type: 'Codex' }, { error: 'Unknown agent type: Codex' }],
      [{ prompt: 'x', folder_path: path.join(work, 'missing'), agent_type: 'claude-code' }, { error: 'Failed to spawn agent: No such file or directory (os error 2)' }],
    ];
    for (const [params, expected] of cases) assert.deepEqual(await app.invoke('start_agent_session', { params }), expected);
  });

  it('leaves no agent process behind when the application closes', async () => {
    const runId = 'e2e-left-running';
    assert.deepEqual(
      await app.invoke('start_agent_session', { params: { prompt: 'Draw a diagram', folder_path: work, agent_type: 'claude-code', run_id: runId } }),
      { ok: runId },
    );
    await waitForEvent(app, runId, (e) => e.kind === 'permission_request');
    assert.notDeepEqual(processesIn(work), []);
    await app.close();
    app = null;
    for (let i = 0; i < 50 && processesIn(work).length; i++) await sleep(100);
    assert.deepEqual(processesIn(work), []);
  });
});

describe('Codex runs in the real window', { skip: !codexInstalled && 'codex is not installed' }, () => {
  let model;
  let app;
  let work;
  let home;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-codex-work-'));
    model = await startModelService({ RUN_COMMAND: 'touch approved.txt' });
    home = codexStandInHome(model.url);
    app = await launch({
      env: codexEnv(home),
    });
    await collectAgentEvents(app);
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  it('runs a turn with an approval, switches modes, lists, loads and archives its thread', async () => {
    const ready = await Promise.all([0, 1].map(() => app.invoke('ensure_agent_ready', { agentType: 'codex' })));
    assert.deepEqual(ready, [{ ok: null }, { ok: null }]);

    const runId = 'e2e-codex-run';
    assert.deepEqual(
      await app.invoke('start_agent_session', { params: { prompt: 'Run a command', folder_path: work, agent_type: 'codex', run_id: runId } }),
      { ok: runId },
    );
    const request = await waitForEvent(app, runId, (e) => e.kind === 'permission_request');
    assert.equal(request.tool_name, 'Bash');
    assert.deepEqual(
      await app.invoke('respond_agent_permission', { runId, requestId: request.request_id, approved: true, toolInput: null }),
      { ok: null },
    );
    const turnEnd = await waitForEvent(app, runId, (e) => e.kind === 'exit');
    assert.deepEqual(turnEnd, { kind: 'exit', is_error: false, cost_usd: null, error: null, is_final: false });
    assert.ok(existsSync(path.join(work, 'approved.txt')));
    for (const mode of ['manual', 'acceptEdits', 'plan', 'auto']) {
      assert.deepEqual(await app.invoke('set_agent_permission_mode', { runId, mode }), { ok: null }, mode);
    }
    // A Codex run is not one of the runs with a process of their own.
    assert.deepEqual(await app.invoke('list_agent_runs'), { ok: [] });

    const { session_id: thread } = await waitForEvent(app, runId, (e) => e.kind === 'session_ready');
    const listed = await app.invoke('list_folder_sessions', { agentType: 'codex', folderPath: work });
    assert.ok(listed.ok?.some((s) => s.session_id === thread), JSON.stringify(listed));
    const history = await invokeText(app, 'load_session_history', { agentType: 'codex', folderPath: work, sessionId: thread });
    assert.ok(history.startsWith('[{"role":"user","text":"Run a command","thinking":null,"tool_name":null,'), history);
    assert.deepEqual(await app.invoke('delete_session', { agentType: 'codex', folderPath: work, sessionId: thread }), { ok: null });
    const after = await app.invoke('list_folder_sessions', { agentType: 'codex', folderPath: work });
    assert.ok(after.ok && !after.ok.some((s) => s.session_id === thread), JSON.stringify(after));

    assert.deepEqual(await app.invoke('kill_agent_run', { runId }), { ok: null });
    assert.deepEqual(await app.invoke('kill_agent_run', { runId }), { error: 'Run not found' });
    // The mode switches were taken: no error came back as a turn's end.
    assert.equal((await eventsOf(app, runId)).filter((e) => e.kind === 'exit').length, 1);
  });

  it('leaves no Codex process behind when the application closes', async () => {
    const entry = `CODEX_HOME=${path.join(home, '.codex')}`;
    assert.notDeepEqual(codexServersWith(entry), []);
    await app.close();
    app = null;
    for (let i = 0; i < 50 && codexServersWith(entry).length; i++) await sleep(100);
    assert.deepEqual(codexServersWith(entry), []);
  });
});
