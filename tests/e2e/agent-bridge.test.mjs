// The agents and the editor's MCP bridge together, with the real `claude`
// and `codex` run offline against the model service stand-in: the token
// survives a restart of the bridge, the shared Codex process follows the
// bridge, the bridge follows its MCP server program, the token stays out of
// Codex's files and commands, a diagram that does not parse is reported to
// the agent, a Codex process that dies mid-turn ends its run, and Codex
// history names tools as the live turn does.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { codexEnv, claudeInstalled, codexInstalled, collectAgentEvents, eventsOf, sleep } from './agents.mjs';
import { binary, codexStandInHome, holdFixedPorts, launch, portAnswers, root, startDisplay, startModelService } from './harness.mjs';

const sidecar = path.join(path.dirname(binary), 'quillmap-mcp');

/** Pids of the processes whose command line holds `word` and whose state is not zombie. */
function processesWith(test) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      const state = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0];
      if (state !== 'Z' && test(cmdline, pid)) found.push(Number(pid));
    } catch {}
  }
  return found;
}

const sidecars = () => processesWith((_cmd, pid) => readlinkSync(`/proc/${pid}/exe`) === sidecar);
const codexServers = (home) =>
  processesWith((cmd, pid) => cmd.includes('app-server') && readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`HOME=${home}\0`));

/** The bridge's token, from the environment of quillmap-mcp. */
function bridgeToken() {
  const [pid] = sidecars();
  assert.ok(pid, 'quillmap-mcp is not running');
  const entry = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((e) => e.startsWith('MCP_TOKEN='));
  return entry.slice('MCP_TOKEN='.length);
}

/** Every file under `folder` whose bytes hold `needle`. */
function filesHolding(folder, needle) {
  const found = [];
  const visit = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) visit(full);
      else if (entry.isFile() && readFileSync(full).includes(needle)) found.push(full);
    }
  };
  visit(folder);
  return found;
}

/**
 * Waits for the end of the run's next turn (its `turns`-th exit), allowing
 * every permission the agent asks on the way; resolves with the turn's events.
 */
async function finishTurn(app, runId, turns, timeoutMs = 90000) {
  const deadline = Date.now() + timeoutMs;
  const allowed = new Set();
  for (;;) {
    const events = await eventsOf(app, runId);
    for (const e of events) {
      if (e.kind !== 'permission_request' || allowed.has(e.request_id)) continue;
      allowed.add(e.request_id);
      await app.invoke('respond_agent_permission', { runId, requestId: e.request_id, approved: true, toolInput: e.tool_input });
    }
    const exits = events.flatMap((e, i) => (e.kind === 'exit' ? [i] : []));
    if (exits.length >= turns) return events.slice(turns === 1 ? 0 : exits[turns - 2] + 1, exits[turns - 1] + 1);
    if (Date.now() > deadline) throw new Error(`turn ${turns} of ${runId} did not end: ${JSON.stringify(events)}`);
    await sleep(200);
  }
}

const lastMessage = (events) => events.filter((e) => e.kind === 'message' && !e.is_streaming).at(-1)?.text ?? '';

describe('agents and the MCP bridge', { skip: !(claudeInstalled && codexInstalled) && 'claude or codex is not installed' }, () => {
  let release;
  let model;
  let app;
  let work;
  let home;
  const context = { folder: '/work/diagrams', files: [{ path: '/work/diagrams/flow.mmd', name: 'flow.mmd' }], active_tab: null };

  before(async () => {
    release = await holdFixedPorts();
    await startDisplay();
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-agent-bridge-'));
    model = await startModelService({ RUN_COMMAND: 'env; sleep 3; echo ran # quillmap-env-probe' });
    home = codexStandInHome(model.url);
    app = await launch({
      env: {
        ...codexEnv(home),
        // The stand-in calls the editor's tools at once; it cannot search for them first.
        ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'test-key', ENABLE_TOOL_SEARCH: 'false',
      },
    });
    await collectAgentEvents(app);
  });

  after(async () => {
    await app?.close();
    model?.stop();
    release?.();
    rmSync(work, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  const codexRun = 'bridge-codex-run';
  // The Codex run that the shared process serves last.
  const previewRun = 'bridge-preview-run';
  let liveCodexTool;

  it('gives Codex chosen before the bridge was on the editor tools once it is on', async () => {
    assert.deepEqual(await app.invoke('ensure_agent_ready', { agentType: 'codex' }), { ok: null });
    const [first] = codexServers(home);
    assert.ok(first, 'no shared Codex process');
    assert.deepEqual(await app.invoke('start_mcp_server'), { ok: 37079 });
    assert.deepEqual(await app.invoke('update_mcp_context', { context }), { ok: null });

    const started = await app.invoke('start_agent_session', {
      params: { prompt: 'use quillmap get_editor_context', folder_path: work, agent_type: 'codex', run_id: codexRun },
    });
    assert.deepEqual(started, { ok: codexRun });
    const turn = await finishTurn(app, codexRun, 1);
    liveCodexTool = { use: turn.find((e) => e.kind === 'tool_use'), result: turn.find((e) => e.kind === 'tool_result') };
    assert.equal(liveCodexTool.use?.name, 'quillmap-mcp_get_editor_context', JSON.stringify(turn));
    assert.deepEqual(JSON.parse(liveCodexTool.result.content), context);
    assert.equal(lastMessage(turn), `Tool said: ${JSON.stringify(context)}`);
    assert.ok(!codexServers(home).includes(first), 'the process without the editor tools was kept');
  });

  it('names the tools of a Codex thread in its history as the live turn did', async () => {
    const { session_id: thread } = (await eventsOf(app, codexRun)).find((e) => e.kind === 'session_ready');
    const history = await app.invoke('load_session_history', { agentType: 'codex', folderPath: work, sessionId: thread });
    const use = history.ok?.find((m) => m.role === 'tool_use');
    const result = history.ok?.find((m) => m.role === 'tool_result');
    assert.deepEqual(
      [use?.tool_name, result?.text],
      [liveCodexTool.use.name, liveCodexTool.result.content],
      JSON.stringify(history),
    );
  });

  it('keeps the token out of the commands Codex runs and out of every file it writes', async () => {
    const token = bridgeToken();
    assert.deepEqual(await app.invoke('send_agent_message', { runId: codexRun, content: 'Run env (again)' }), { ok: null });
    const environs = [];
    const deadline = Date.now() + 60000;
    let turn;
    while (!turn) {
      for (const pid of processesWith((cmd) => cmd.some((part) => part.includes('quillmap-env-probe')))) {
        try {
          environs.push(readFileSync(`/proc/${pid}/environ`, 'utf8'));
        } catch {}
      }
      turn = await finishTurn(app, codexRun, 2, 1).catch(() => undefined);
      if (Date.now() > deadline) throw new Error('the command turn did not end');
      await sleep(100);
    }
    assert.ok(environs.length > 0, 'the command was not seen running');
    for (const environ of environs) {
      assert.ok(!environ.includes(token) && !environ.includes('QUILLMAP_MCP_TOKEN'), 'the command got the token');
    }
    // (A first try in Codex's sandbox may fail here and be run again once approved.)
    const outputs = turn.filter((e) => e.kind === 'tool_result').map((e) => e.content);
    assert.ok(outputs.some((output) => output.includes('CODEX_HOME=')), `env did not run: ${JSON.stringify(outputs)}`);
    assert.ok(!outputs.some((output) => output.includes(token)));
    assert.deepEqual(filesHolding(home, token), []);
  });

  it('keeps a Codex thread and a Claude Code run working across a switch off and on', async () => {
    const claudeRun = 'bridge-claude-run';
    assert.deepEqual(
      await app.invoke('start_agent_session', {
        params: { prompt: 'use quillmap get_editor_context', folder_path: work, agent_type: 'claude-code', run_id: claudeRun },
      }),
      { ok: claudeRun },
    );
    assert.equal(lastMessage(await finishTurn(app, claudeRun, 1)), `Tool said: ${JSON.stringify(context)}`);

    assert.deepEqual(await app.invoke('stop_mcp_server'), { ok: null });
    assert.deepEqual(await app.invoke('start_mcp_server'), { ok: 37079 });
    const empty = JSON.stringify({ folder: null, files: [], active_tab: null });
    for (const [runId, turns] of [[claudeRun, 2], [codexRun, 3]]) {
      assert.deepEqual(await app.invoke('send_agent_message', { runId, content: 'use quillmap get_editor_context' }), { ok: null });
      assert.equal(lastMessage(await finishTurn(app, runId, turns)), `Tool said: ${empty}`, runId);
    }
    assert.deepEqual(await app.invoke('kill_agent_run', { runId: claudeRun }), { ok: null });
  });

  it('gives the agent the parse error of a diagram that does not parse, and keeps the draft', async () => {
    const code = 'graph TD\n  A --> B\n  B -->';
    const runId = previewRun;
    const prompt = `use quillmap preview_diagram ${JSON.stringify({ code })}`;
    assert.deepEqual(
      await app.invoke('start_agent_session', { params: { prompt, folder_path: work, agent_type: 'codex', run_id: runId } }),
      { ok: runId },
    );
    const said = lastMessage(await finishTurn(app, runId, 1));
    const line = /^Tool said: Quillmap's draft tab holds the diagram, but it does not parse, so it is not drawn \(line (\d+)\):\n/.exec(said);
    assert.ok(line, said);
    // The line the editor marks.
    assert.match(said, new RegExp(`Parse error on line ${line[1]}:`));
    assert.equal(await app.execute(`return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('data-tab-path')`), '__draft__');
  });

  it('turns the switch off and shows the banner when quillmap-mcp dies', async () => {
    assert.deepEqual(await app.invoke('stop_mcp_server'), { ok: null });
    await app.execute(`document.querySelector('[data-testid="app-menu-trigger"]').click()`);
    await app.waitFor(`return document.querySelector('[data-slot="mcp-server"]')`);
    await app.execute(`document.querySelector('[data-slot="mcp-server"]').click()`);
    await app.waitFor(`return document.querySelector('[data-testid="mcp-server-port"]')?.textContent === ':37079'`);
    assert.equal(await app.execute(`return !!document.querySelector('[data-testid="mcp-disabled-notice"]')`), false);

    process.kill(bridgeToken() && sidecars()[0], 'SIGKILL');
    const killed = Date.now();
    await app.waitFor(`return !document.querySelector('[data-testid="mcp-server-port"]') && document.querySelector('[data-testid="mcp-disabled-notice"]')`, [], 5000);
    assert.ok(Date.now() - killed < 1000, `the page learnt it after ${Date.now() - killed} ms`);
    assert.deepEqual(await app.invoke('get_mcp_port'), { ok: null });
    assert.equal(await portAnswers(37078), false);
    // The user's wish stays stored: the next launch tries again.
    assert.equal(await app.execute(`return localStorage.getItem('raviviz-mcp-enabled')`), 'true');
    mkdirSync(path.join(root, 'build/screenshots'), { recursive: true });
    writeFileSync(path.join(root, 'build/screenshots/agent-bridge-sidecar-died-light.png'), await app.screenshot());
    await app.execute(`document.documentElement.classList.add('dark')`);
    writeFileSync(path.join(root, 'build/screenshots/agent-bridge-sidecar-died-dark.png'), await app.screenshot());
    await app.execute(`document.documentElement.classList.remove('dark')`);
  });

  it('starts the shared Codex process anew between turns when the bridge changed, keeping the thread', async () => {
    const { session_id: thread } = (await eventsOf(app, previewRun)).find((e) => e.kind === 'session_ready');
    const empty = JSON.stringify({ folder: null, files: [], active_tab: null });
    // Off now: the next turn runs on a process without the editor's tools, then on again with them.
    const steps = [
      [async () => {}, 'Say more', 'The command ran.'],
      [() => app.invoke('start_mcp_server'), 'use quillmap get_editor_context', `Tool said: ${empty}`],
    ];
    for (const [index, [change, content, said]] of steps.entries()) {
      await change();
      const [before] = codexServers(home);
      assert.deepEqual(await app.invoke('send_agent_message', { runId: previewRun, content }), { ok: null });
      const turn = await finishTurn(app, previewRun, 2 + index);
      assert.equal(lastMessage(turn), said, content);
      assert.deepEqual(turn.filter((e) => e.kind === 'session_ready').map((e) => e.session_id), [thread]);
      assert.ok(!codexServers(home).includes(before), 'the process was kept');
    }
  });
});

describe('the agent panel when the shared Codex process dies', { skip: !codexInstalled && 'codex is not installed' }, () => {
  let model;
  let app;
  let work;
  let home;

  before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'quillmap-codex-dies-'));
    model = await startModelService({ RUN_COMMAND: 'touch approved.txt' });
    home = codexStandInHome(model.url);
    app = await launch({
      env: codexEnv(home),
    });
    await app.execute(`localStorage.setItem('raviviz-agent', 'codex'); localStorage.setItem('raviviz-agent-folder', arguments[0]); location.reload();`, [work]);
    await sleep(300);
    await app.waitFor(`return document.querySelector('[data-testid=agent-input]:not([disabled])')`, [], 30000);
  });

  after(async () => {
    await app?.close();
    model?.stop();
    rmSync(work, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  const type = async (words) => {
    const found = await app.command('POST', '/element', { using: 'css selector', value: '[data-testid=agent-input]' });
    await app.command('POST', `/element/${Object.values(found)[0]}/value`, { text: `${words}\uE007` });
  };
  const rows = () =>
    app.execute(`return [...document.querySelectorAll('[data-testid=agent-row]')].map((r) => [r.dataset.role, r.textContent.trim()])`);

  it('ends the run that was going with an error and answers the next message', async () => {
    await type('Run it (slowly)');
    await app.waitFor(`return document.querySelector('[data-testid=agent-allow]')`, [], 60000);
    await app.execute(`document.querySelector('[data-testid=agent-allow]').click()`);
    // The command has run; the model holds its closing reply.
    await app.waitFor(`return document.querySelectorAll('[data-testid=agent-row][data-role=tool_result]').length > 0`, [], 60000);
    const [server] = codexServers(home);
    assert.ok(server);
    process.kill(server, 'SIGKILL');

    await app.waitFor(`return document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'send'`, [], 10000);
    assert.match(
      await app.execute(`return document.querySelector('[data-testid=agent-error]')?.textContent.trim() ?? ''`),
      /^Process exited unexpectedly/,
    );
    assert.equal(await app.execute(`return document.querySelector('[data-testid=agent-input]').disabled`), false);

    const before = (await rows()).length;
    await type('Say more');
    await app.waitFor(
      `return document.querySelectorAll('[data-testid=agent-row]').length > arguments[0] + 1 && document.querySelector('[data-testid=agent-send]')?.dataset.kind === 'send'`,
      [before],
      60000,
    );
    assert.deepEqual((await rows()).at(-1), ['assistant', 'The command ran.']);
  });
});
