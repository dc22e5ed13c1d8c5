// Records the session fixtures of the native session-history tests: one
// whole offline turn of the real `claude` and of the real `codex` (pinned in
// this folder's package.json), each against the loopback model stand-in,
// with a tool call that needs the user's permission, which is given.
//
//   node tests/agents/record-session-fixtures.mjs OUTPUT_FOLDER
//
// writes claude-transcript.jsonl and codex-rollout.jsonl there (by default
// tests/native/agent/fixtures). The scratch home folder in them becomes
// /home/user, so the files do not depend on where they were made, and the
// bulky bookkeeping records that no session reader looks at are left out.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startModelStandIn } from './model-stand-in.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const bin = join(here, 'node_modules', '.bin');
const output = resolve(process.argv[2] ?? join(here, '..', 'native', 'agent', 'fixtures'));
const verbose = process.env.RECORD_VERBOSE === '1';
const say = (...args) => { if (verbose) console.error(...args); };

function scratchFolder() {
  // Codex declines to keep its helpers below the system's temporary folder.
  const base = join(here, '..', '..', 'build');
  mkdirSync(base, { recursive: true });
  const root = mkdtempSync(join(base, 'record-'));
  mkdirSync(join(root, 'home'));
  mkdirSync(join(root, 'home', 'diagrams'));
  return root;
}

function childEnv(extra) {
  const env = { ...process.env, ...extra };
  for (const key of ['ANTHROPIC_AUTH_TOKEN', 'OPENAI_API_KEY', 'XDG_CONFIG_HOME', 'CLAUDE_CONFIG_DIR']) delete env[key];
  env.PATH = `${dirname(process.execPath)}:${env.PATH}`;
  return env;
}

// Starts `program` with piped input and output; gives { send, lines, done }.
function run(program, args, options) {
  const child = spawn(join(bin, program), args, { ...options, stdio: ['pipe', 'pipe', verbose ? 'inherit' : 'ignore'] });
  const waiting = [];
  const queue = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    say(`${program} >`, line.slice(0, 300));
    if (waiting.length) waiting.shift()(line); else queue.push(line);
  });
  const exited = new Promise((done) => child.on('exit', done));
  child.stdout.on('end', () => { for (const w of waiting.splice(0)) w(null); });
  return {
    send: (value) => { say(`${program} <`, JSON.stringify(value).slice(0, 300)); child.stdin.write(JSON.stringify(value) + '\n'); },
    next: () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((done) => waiting.push(done))),
    end: async () => { child.stdin.end(); const timer = setTimeout(() => child.kill('SIGKILL'), 10000); await exited; clearTimeout(timer); },
    kill: () => child.kill('SIGKILL'),
  };
}

function withDeadline(promise, seconds, what) {
  let timer;
  return Promise.race([promise, new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`${what} timed out`)), seconds * 1000); })])
    .finally(() => clearTimeout(timer));
}

function neutralPaths(text, root) {
  return text.split(join(root, 'home')).join('/home/user');
}

// Keeps the files small: drops the bulky bookkeeping records (prompt
// snapshots, request blobs) of kinds the session readers never look at.
const readKinds = new Set(['user', 'assistant', 'ai-title', 'last-prompt', 'session_meta', 'response_item', 'event_msg']);
function slim(text) {
  return text.split('\n').filter((line) => {
    if (line.length < 4096) return true;
    try { return readKinds.has(JSON.parse(line).type); } catch { return true; }
  }).join('\n');
}

function lastUserHasToolResult(messages) {
  const last = messages?.[messages.length - 1];
  return Array.isArray(last?.content) && last.content.some((block) => block.type === 'tool_result');
}

async function recordClaude() {
  const root = scratchFolder();
  const home = join(root, 'home');
  const work = join(home, 'diagrams');
  const standIn = await startModelStandIn({
    log: (r) => say('model <', r.method, r.url, (r.request.tools ?? []).length, 'tools'),
    claude: (request) => {
      if (!(request.tools ?? []).length) return [{ type: 'text', text: 'Hello flowchart' }];
      if (lastUserHasToolResult(request.messages)) {
        return [{ type: 'text', text: 'I wrote hello.mmd: a flowchart from Start to Done.' }];
      }
      return [
        { type: 'thinking', thinking: 'The user wants a small flowchart saved as hello.mmd.' },
        { type: 'text', text: "I'll write the diagram file." },
        { type: 'tool_use', id: 'toolu_0001', name: 'Write',
          input: { file_path: join(work, 'hello.mmd'), content: 'flowchart TD\n  A[Start] --> B[Done]\n' } },
      ];
    },
  });
  const claude = run('claude', ['--output-format', 'stream-json', '--input-format', 'stream-json', '--verbose',
    '--include-partial-messages', '--permission-prompt-tool', 'stdio'], {
    cwd: work,
    env: childEnv({ HOME: home, ANTHROPIC_BASE_URL: standIn.url, ANTHROPIC_API_KEY: 'sk-ant-stand-in',
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1', DISABLE_AUTOUPDATER: '1' }),
  });
  let session;
  let permissions = 0;
  try {
    claude.send({ type: 'user', message: { role: 'user', content: [{ type: 'text', text: 'Draw a flowchart from Start to Done in hello.mmd' }] } });
    await withDeadline((async () => {
      for (let line; (line = await claude.next()) !== null;) {
        const value = JSON.parse(line);
        if (value.type === 'system' && value.subtype === 'init') session = value.session_id;
        if (value.type === 'control_request' && value.request?.subtype === 'can_use_tool') {
          permissions += 1;
          claude.send({ type: 'control_response', response: { subtype: 'success', request_id: value.request_id,
            response: { behavior: 'allow', updatedInput: value.request.input } } });
        }
        if (value.type === 'result') return;
      }
      throw new Error('claude ended before its result');
    })(), 120, 'the claude turn');
    await claude.end();
  } finally {
    claude.kill();
    standIn.close();
  }
  if (!session || permissions !== 1) throw new Error(`claude: session ${session}, ${permissions} permission requests`);
  const projects = join(home, '.claude', 'projects');
  const transcript = readdirSync(projects).map((d) => join(projects, d, `${session}.jsonl`)).find((p) => statSync(p, { throwIfNoEntry: false }));
  if (!transcript) throw new Error('claude wrote no transcript');
  writeFileSync(join(output, 'claude-transcript.jsonl'), slim(neutralPaths(readFileSync(transcript, 'utf8'), root)));
  rmSync(root, { recursive: true, force: true });
  return session;
}

async function main() {
  mkdirSync(output, { recursive: true });
  const which = process.argv[3] ?? 'both';
  if (which !== 'codex') console.log('claude session', await recordClaude());
  if (which !== 'claude') console.log('codex session', await recordCodex());
}

function toolCall(tools) {
  const names = (tools ?? []).map((tool) => tool.name ?? tool.function?.name);
  const script = "printf 'flowchart TD\\n  A[Start] --> B[Done]\\n' > hello.mmd";
  if (names.includes('exec_command')) return { name: 'exec_command', arguments: JSON.stringify({ cmd: script }) };
  if (names.includes('shell_command')) return { name: 'shell_command', arguments: JSON.stringify({ command: script }) };
  return { name: 'shell', arguments: JSON.stringify({ command: ['bash', '-lc', script] }) };
}

function hasToolOutput(input) {
  return (input ?? []).some((item) => item.type === 'function_call_output' || item.type === 'custom_tool_call_output');
}

async function recordCodex() {
  const root = scratchFolder();
  const home = join(root, 'home');
  const work = join(home, 'diagrams');
  const codexHome = join(home, '.codex');
  let tools;
  const standIn = await startModelStandIn({
    log: (r) => say('model <', r.method, r.url, JSON.stringify((r.request.tools ?? []).map((t) => t.name ?? t.type))),
    codex: (request) => {
      tools ??= request.tools;
      if (hasToolOutput(request.input)) return [{ type: 'message', text: 'I wrote hello.mmd: a flowchart from Start to Done.' }];
      return [
        { type: 'message', text: "I'll write the diagram file." },
        { type: 'function_call', call_id: 'call_0001', ...toolCall(request.tools) },
      ];
    },
  });
  mkdirSync(codexHome, { recursive: true });
  writeFileSync(join(codexHome, 'config.toml'), [
    'model = "stand-in-model"',
    'model_provider = "standin"',
    '',
    '[model_providers.standin]',
    'name = "Stand-in"',
    `base_url = "${standIn.url}/v1"`,
    'wire_api = "responses"',
    'env_key = "STANDIN_API_KEY"',
    '',
  ].join('\n'));
  const codex = run('codex', ['app-server', '--stdio'], {
    cwd: work,
    env: childEnv({ HOME: home, CODEX_HOME: codexHome, STANDIN_API_KEY: 'sk-stand-in' }),
  });
  let thread;
  let approvals = 0;
  try {
    await withDeadline((async () => {
      codex.send({ id: 1, method: 'initialize', params: { capabilities: { experimentalApi: true }, clientInfo: { name: 'quillmap', version: '1.0.0' } } });
      for (let line; (line = await codex.next()) !== null;) {
        const value = JSON.parse(line);
        if (value.id === 1 && value.result) {
          codex.send({ method: 'initialized' });
          codex.send({ id: 2, method: 'thread/start', params: { approvalPolicy: 'untrusted', cwd: work, sandbox: 'workspace-write' } });
        } else if (value.id === 2 && value.result) {
          thread = value.result.thread.id;
          codex.send({ id: 3, method: 'turn/start', params: { threadId: thread, input: [{ type: 'text', text: 'Draw a flowchart from Start to Done in hello.mmd' }] } });
        } else if (value.id !== undefined && value.error) {
          throw new Error(`codex answered ${line}`);
        } else if (value.id !== undefined && typeof value.method === 'string' && /[Aa]pproval/.test(value.method)) {
          approvals += 1;
          codex.send({ id: value.id, result: { decision: 'accept' } });
        } else if (value.method === 'turn/completed') {
          return;
        }
      }
      throw new Error('codex ended before the turn completed');
    })(), 120, 'the codex turn');
    await codex.end();
  } finally {
    codex.kill();
    standIn.close();
  }
  if (!thread || approvals < 1) throw new Error(`codex: thread ${thread}, ${approvals} approvals`);
  say('tools', JSON.stringify((tools ?? []).map((t) => t.name ?? t.type)));
  const rollouts = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) walk(path); else if (name.endsWith(`${thread}.jsonl`)) rollouts.push(path);
    }
  };
  walk(join(codexHome, 'sessions'));
  if (rollouts.length !== 1) throw new Error(`codex: ${rollouts.length} rollouts for ${thread}`);
  writeFileSync(join(output, 'codex-rollout.jsonl'), slim(neutralPaths(readFileSync(rollouts[0], 'utf8'), root)));
  rmSync(root, { recursive: true, force: true });
  return thread;
}

main().catch((error) => { console.error(error); process.exit(1); });
