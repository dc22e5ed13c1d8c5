// The two agents the panel offers, and the permission modes of a run.

import type { AgentId } from './types';

export interface AgentOption {
  id: AgentId;
  label: string;
  /** Classes of the mark: the Codex mark is one colour, inverted in the dark mode. */
  iconClass: string;
  /** Public page opened by "Get started with {agent} →". */
  homepage: string;
}

export const agentOptions: readonly AgentOption[] = [
  {
    id: 'claude-code',
    label: 'Claude Code',
    iconClass: '',
    homepage: 'https://docs.anthropic.com/en/docs/claude-code/quickstart',
  },
  { id: 'codex', label: 'Codex', iconClass: 'dark:invert', homepage: 'https://github.com/openai/codex' },
];

/** The option of `id`, or the first agent's when `id` names neither. */
export const agentOption = (id: string): AgentOption => agentOptions.find((a) => a.id === id) ?? agentOptions[0];

export type PermissionMode = 'manual' | 'acceptEdits' | 'plan' | 'auto';

export const permissionModes = [
  { value: 'manual', label: 'agent_mode_manual', description: 'agent_mode_manual_hint' },
  { value: 'acceptEdits', label: 'agent_mode_accept_edits', description: 'agent_mode_accept_edits_hint' },
  { value: 'plan', label: 'agent_mode_plan', description: 'agent_mode_plan_hint' },
  { value: 'auto', label: 'agent_mode_auto', description: 'agent_mode_auto_hint' },
] as const satisfies readonly { value: PermissionMode; label: string; description: string }[];

export const isPermissionMode = (value: unknown): value is PermissionMode =>
  permissionModes.some((mode) => mode.value === value);
