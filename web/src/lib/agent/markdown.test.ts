// @vitest-environment jsdom
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { beforeAll, describe, expect, it } from 'vitest';
import { getCodeHighlighter, renderFinalMarkdown, renderStreamingMarkdown, setHighlighterWasmSource } from './markdown';

setHighlighterWasmSource(() => readFile(createRequire(import.meta.url).resolve('shiki/onig.wasm')));

const fence = (tag: string) => `\`\`\`${tag}\nconst a = 1;\n\`\`\`\n`;

describe('markdown', () => {
  // A grammar compiles its expressions on the first line it colours, which
  // on a busy machine can pass the highlighter's time limit for one line and
  // leave that line plain; the cases below look at colouring after that.
  beforeAll(async () => {
    for (const tag of ['ts', 'zsh']) await renderFinalMarkdown(fence(tag), false);
  }, 60000);

  it('escapes code while streaming and never colours it', () => {
    const html = renderStreamingMarkdown('x\n```ts\nconst a = 1 < 2 && b > c;\n```');
    expect(html).toContain('<code>const a = 1 &lt; 2 &amp;&amp; b &gt; c;</code>');
    expect(html).not.toContain('style=');
  });

  it.each([
    ['**bold** <b>html bold</b>', ['<strong>bold</strong>', '<b>html bold</b>'], ['<script']],
    ['hi<script>alert(1)</script>', ['hi'], ['<script', 'alert']],
    ['<img src="x" onerror="alert(1)">', ['<img src="x">'], ['onerror']],
    ['[f](file:///etc/passwd) [w](https://a.example) [m](mailto:a@b.c) [r](docs/x)', ['href="https://a.example"', 'href="mailto:a@b.c"', 'href="docs/x"'], ['file:']],
    ['<style>body{display:none}</style><form action="https://x"><button>go</button></form>', ['<button>go</button>'], ['<style', '<form']],
    [
      '<div style="position:fixed;inset:0;z-index:2147483647" class="fixed inset-0 z-50">cover</div>',
      ['<div>cover</div>'],
      ['style=', 'class=', 'fixed'],
    ],
    ['<pre data-agent-code="0-0"></pre>\n```\nx\n```', ['<pre data-agent-code="0-0"></pre>', '<pre class="agent-code-plain"><code>x</code></pre>'], []],
  ])('sanitises %s', (text, kept, dropped) => {
    const html = renderStreamingMarkdown(text);
    for (const k of kept) expect(html).toContain(k);
    for (const d of dropped) expect(html).not.toContain(d);
  });

  it('admits exactly the loaded language tags', async () => {
    const { tags } = await getCodeHighlighter();
    for (const tag of ['ts', 'mts', 'js', 'rs', 'py', 'zsh', 'shellscript', 'yml', 'toml', 'md', 'svelte', 'postcss', 'css', 'html', 'json'])
      expect(tags.has(tag), tag).toBe(true);
    for (const tag of ['TS', 'raviviz', 'text', 'scss']) expect(tags.has(tag), tag).toBe(false);
  });

  it('colours admitted blocks in the theme of the call and leaves the rest plain', async () => {
    const [light, dark] = await Promise.all([renderFinalMarkdown(fence('ts'), false), renderFinalMarkdown(fence('ts'), true)]);
    expect(light).toContain('github-light');
    expect(dark).toContain('github-dark');
    expect(light).toMatch(/<span style="color:#[0-9A-F]{6}">const<\/span>/i);
    for (const tag of ['TS', 'ts title=x', 'raviviz']) {
      const html = await renderFinalMarkdown(fence(tag), false);
      expect(html, tag).toContain('<span>const a = 1;</span>');
    }
    const indented = await renderFinalMarkdown('para\n\n    const a = 1;\n', false);
    expect(indented).toContain('<span>const a = 1;</span>');
    expect(await renderFinalMarkdown(fence('zsh'), false)).toMatch(/<span style="color:#[0-9A-F]{6}">/i);
    const scripted = await renderFinalMarkdown('<script>alert(1)</script>**b**', true);
    expect(scripted).not.toContain('script');
    const covering = await renderFinalMarkdown(`<span style="position:fixed;inset:0">x</span>\n\n${fence('ts')}`, false);
    expect(covering).toContain('<span>x</span>');
    expect(covering).toMatch(/<span style="color:#[0-9A-F]{6}">const<\/span>/i);
    expect(covering).not.toContain('position');
  });
});
