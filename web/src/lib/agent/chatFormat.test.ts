import { describe, expect, it } from 'vitest';
import {
  emptyHint,
  formatCost,
  formatTokens,
  isWebLink,
  resultText,
  selectionLabel,
  showsResult,
  showsTypingIndicator,
  toolHint,
} from './chatFormat';
import type { ChatMessage } from './types';

describe('tool cards', () => {
  it.each([
    [JSON.stringify({ file_path: 'C:\\work\\a.mmd' }), 'a.mmd'],
    [JSON.stringify({ path: 'src/lib/x.ts' }), 'x.ts'],
    [JSON.stringify({ path: 'src/lib/' }), null],
    [JSON.stringify({ file_path: null, path: 'p/q.md' }), 'q.md'],
    [JSON.stringify({ command: 'ls -la' }), 'ls -la'],
    [JSON.stringify({ skill: 'pdf', description: 'd' }), 'pdf'],
    [JSON.stringify({ description: 'look around' }), 'look around'],
    [JSON.stringify({ other: 1 }), null],
    ['not json', null],
    ['null', null],
  ])('%s gives the hint %s', (text, hint) => {
    expect(toolHint(text)).toBe(hint);
  });

  it.each([
    ['x'.repeat(1000), 'x'.repeat(1000)],
    ['x'.repeat(1001), `${'x'.repeat(1000)}\n…`],
  ])('cuts a result only beyond 1000 characters', (text, shown) => {
    expect(resultText(text)).toBe(shown);
  });

  it('draws no result of only white space', () => {
    expect(showsResult(' \n\t ')).toBe(false);
    expect(showsResult(' a ')).toBe(true);
  });
});

describe('figures and hints', () => {
  it.each([
    [0, '$0.0000'],
    [0.5, '$0.5000'],
    [0.01234, '$0.0123'],
  ])('cost %s reads %s', (usd, text) => {
    expect(formatCost(usd)).toBe(text);
  });

  it('writes the token count in the default number format', () => {
    expect(formatTokens(12345)).toBe(`${(12345).toLocaleString()} tokens`);
  });

  it.each([
    [null, null, 'agent_select_folder_hint'],
    [null, 's', 'agent_select_folder_hint'],
    ['/w', 's', 'agent_no_messages'],
    ['/w', null, 'agent_start_conversation'],
  ] as const)('folder %s and session %s give %s', (folder, session, hint) => {
    expect(emptyHint(folder, session)).toBe(hint);
  });

  const row = (over: Partial<ChatMessage>): ChatMessage => ({ id: 'x', role: 'assistant', text: '', ...over });
  it.each([
    { processing: true, messages: [row({ isStreaming: true })], shown: false },
    { processing: true, messages: [row({ isStreaming: true }), row({ role: 'tool_use' })], shown: true },
    { processing: true, messages: [row({ role: 'user' })], shown: true },
    { processing: false, messages: [row({})], shown: false },
    { processing: true, messages: [], shown: false },
  ])('typing indicator $shown', ({ processing, messages, shown }) => {
    expect(showsTypingIndicator(processing, messages)).toBe(shown);
  });

  it('labels a selection by its symbol or file name', () => {
    expect(selectionLabel({ file: 'C:\\work\\a.mmd', startLine: 3, endLine: 7 })).toEqual({
      label: 'a.mmd:3-7',
      title: 'C:\\work\\a.mmd:3-7',
    });
    expect(selectionLabel({ file: '/w/a.ts', startLine: 3, endLine: 7, symbol: 'render' }).label).toBe('render:3-7');
  });

  it.each([
    ['https://example.com/x', true],
    ['http://example.com', true],
    ['mailto:a@b.c', false],
    ['docs/readme.md', false],
    ['', false],
    ['HTTPS://EXAMPLE.COM', false],
  ])('%s leaves the page: %s', (href, web) => {
    expect(isWebLink(href)).toBe(web);
  });
});
