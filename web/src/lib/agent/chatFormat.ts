// What the chat view shows of a message, apart from drawing it.

import type { ChatMessage, CodeSelectionChip } from './types';

/** The last segment of a path split at "/" and "\" (empty when it ends in one). */
export function lastSegment(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
}

/** The short hint beside a tool card's name: the file it touches, or its command, skill or description. */
export function toolHint(text: string): string | null {
  let input: unknown;
  try {
    input = JSON.parse(text);
  } catch {
    return null;
  }
  if (input === null || typeof input !== 'object') return null;
  const value = input as Record<string, unknown>;
  const path = value.file_path ?? value.path;
  let hint: unknown;
  if (typeof path === 'string' && path !== '') hint = lastSegment(path);
  else hint = value.command ?? value.skill ?? value.description;
  if (hint === undefined || hint === null || hint === '') return null;
  return typeof hint === 'string' ? hint : JSON.stringify(hint);
}

export const RESULT_LIMIT = 1000;

/** A tool's output as its card shows it: cut after 1000 UTF-16 code units. */
export function resultText(text: string): string {
  return text.length > RESULT_LIMIT ? `${text.slice(0, RESULT_LIMIT)}\n…` : text;
}

/** A result of only white space draws no card. */
export const showsResult = (text: string): boolean => text.trim() !== '';

export const formatCost = (usd: number): string => `$${usd.toFixed(4)}`;

/** The count in the web view's own number format, not the UI language's. */
export const formatTokens = (count: number): string => `${count.toLocaleString()} tokens`;

export function selectionLabel(chip: CodeSelectionChip): { label: string; title: string } {
  const range = `${chip.startLine}-${chip.endLine}`;
  return { label: `${chip.symbol ?? lastSegment(chip.file)}:${range}`, title: `${chip.file}:${range}` };
}

export type EmptyHint = 'agent_select_folder_hint' | 'agent_no_messages' | 'agent_start_conversation';

export function emptyHint(folder: string | null, sessionId: string | null): EmptyHint {
  if (!folder) return 'agent_select_folder_hint';
  return sessionId ? 'agent_no_messages' : 'agent_start_conversation';
}

/** The dots show while a turn runs, unless the last message is still streaming. */
export function showsTypingIndicator(isProcessing: boolean, messages: readonly ChatMessage[]): boolean {
  return isProcessing && messages.length > 0 && messages[messages.length - 1].isStreaming !== true;
}

/** Only web addresses leave the page, and only through the system's handler. */
export const isWebLink = (href: string): boolean => href.startsWith('http://') || href.startsWith('https://');
