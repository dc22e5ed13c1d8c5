// What the agent tests share: where the real agent programs are installed,
// the environment that finds them, and the page helpers every agent test
// drives the panel with.

import { existsSync } from 'node:fs';
import path from 'node:path';

import { root } from './harness.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The installed `claude` and `codex` commands and the pinned Node they run on. */
export const programs = path.join(root, 'tests/agents/node_modules/.bin');
const node = path.join(root, '.tools/node/bin');
export const claudeInstalled = existsSync(path.join(programs, 'claude'));
export const codexInstalled = existsSync(path.join(programs, 'codex'));
/** A PATH that finds the agent programs first. */
export const agentPath = `${programs}:${node}:${process.env.PATH}`;

/** The environment of a launch whose `codex` runs from the stand-in's `home` (`codexStandInHome`). */
export function codexEnv(home) {
  return { PATH: agentPath, HOME: home, CODEX_HOME: path.join(home, '.codex'), STANDIN_KEY: 'test-key' };
}

/** The WebDriver id of the first element matching `css`, once there is one. */
export async function element(app, css) {
  await app.waitFor(`return document.querySelector(arguments[0])`, [css], 30000);
  const found = await app.command('POST', '/element', { using: 'css selector', value: css });
  return Object.values(found)[0];
}

/** Clicks like a user; an element still moving into place (a banner just shown) is tried again. */
export async function click(app, css) {
  for (let tries = 0; ; tries++) {
    try {
      return await app.command('POST', `/element/${await element(app, css)}/click`, {});
    } catch (error) {
      if (tries >= 20 || !/not interactable/.test(error.message)) throw error;
      await sleep(250);
    }
  }
}

/** Types `words` into the agent panel's input and sends them. */
export async function prompt(app, words) {
  const input = await element(app, '[data-testid=agent-input]');
  await app.command('POST', `/element/${input}/value`, { text: `${words}\uE007` });
}

/** Records every "agent-event" the page receives. */
export function collectAgentEvents(app) {
  return app.execute(`
    window.__agentEvents = [];
    window.addEventListener('message', (e) => {
      const d = e.data;
      if (e.source === window && d && d.quillmap === 'event' && d.name === 'agent-event') window.__agentEvents.push(d.payload);
    });
    return true;`);
}

/** The events recorded so far of run `runId`. */
export function eventsOf(app, runId) {
  return app.execute(`return window.__agentEvents.filter((e) => e.run_id === arguments[0]).map((e) => e.event)`, [runId]);
}
