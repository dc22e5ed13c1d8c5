// A loopback stand-in for the model services of the real `claude` and
// `codex` programs, so that they run whole turns offline: the Anthropic
// Messages API (POST /v1/messages) and the OpenAI Responses API
// (POST /v1/responses), both streamed as server-sent events.
//
// startModelStandIn({ claude, codex, log }) listens on 127.0.0.1 and gives
// { url, close }. `claude(request)` and `codex(request)` return the reply
// for one request body: a list of content blocks for Claude ({type:"text",
// text}, {type:"thinking", thinking}, {type:"tool_use", id, name, input}),
// a list of output items for Codex ({type:"message", text} or
// {type:"function_call", call_id, name, arguments}).
import { createServer } from 'node:http';

function sse(res, events) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  for (const [event, data] of events) res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
  res.end();
}

let counter = 0;
const nextId = (prefix) => `${prefix}_${(++counter).toString().padStart(4, '0')}`;

function claudeEvents(model, blocks) {
  const id = nextId('msg');
  const events = [
    ['message_start', {
      type: 'message_start',
      message: { id, type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null,
        usage: { input_tokens: 12, output_tokens: 1, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 } },
    }],
  ];
  blocks.forEach((block, index) => {
    if (block.type === 'text') {
      events.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'text', text: '' } }]);
      events.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'text_delta', text: block.text } }]);
    } else if (block.type === 'thinking') {
      events.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'thinking', thinking: '', signature: '' } }]);
      events.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'thinking_delta', thinking: block.thinking } }]);
      events.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'signature_delta', signature: 'c3RhbmQtaW4=' } }]);
    } else if (block.type === 'tool_use') {
      events.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'tool_use', id: block.id, name: block.name, input: {} } }]);
      events.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'input_json_delta', partial_json: JSON.stringify(block.input) } }]);
    }
    events.push(['content_block_stop', { type: 'content_block_stop', index }]);
  });
  const stop = blocks.some((b) => b.type === 'tool_use') ? 'tool_use' : 'end_turn';
  events.push(['message_delta', { type: 'message_delta', delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 42 } }]);
  events.push(['message_stop', { type: 'message_stop' }]);
  return { id, events, stop };
}

function claudeMessage(model, blocks) {
  const { id, stop } = claudeEvents(model, blocks);
  return { id, type: 'message', role: 'assistant', model, content: blocks, stop_reason: stop, stop_sequence: null,
    usage: { input_tokens: 12, output_tokens: 42 } };
}

function codexEvents(items) {
  const id = nextId('resp');
  const events = [['response.created', { type: 'response.created', response: { id } }]];
  items.forEach((item, index) => {
    let done;
    if (item.type === 'message') {
      const itemId = nextId('msg');
      events.push(['response.output_item.added', { type: 'response.output_item.added', output_index: index,
        item: { type: 'message', id: itemId, role: 'assistant', status: 'in_progress', content: [] } }]);
      events.push(['response.output_text.delta', { type: 'response.output_text.delta', item_id: itemId, output_index: index, content_index: 0, delta: item.text }]);
      done = { type: 'message', id: itemId, role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: item.text, annotations: [] }] };
    } else {
      done = { type: 'function_call', id: nextId('fc'), status: 'completed', call_id: item.call_id, name: item.name, arguments: item.arguments };
    }
    events.push(['response.output_item.done', { type: 'response.output_item.done', output_index: index, item: done }]);
  });
  events.push(['response.completed', { type: 'response.completed', response: { id, usage: {
    input_tokens: 30, input_tokens_details: { cached_tokens: 0 }, output_tokens: 12,
    output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 42 } } }]);
  return events;
}

export function startModelStandIn({ claude, codex, log }) {
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      let request = {};
      try { request = JSON.parse(body || '{}'); } catch { /* not JSON */ }
      log?.({ method: req.method, url: req.url, request });
      const path = req.url.split('?')[0];
      if (req.method === 'POST' && path.endsWith('/messages') && claude) {
        const blocks = claude(request);
        if (request.stream) return sse(res, claudeEvents(request.model, blocks).events);
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify(claudeMessage(request.model, blocks)));
      }
      if (req.method === 'POST' && path.endsWith('/responses') && codex) return sse(res, codexEvents(codex(request)));
      res.writeHead(404, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: { type: 'not_found', message: `no ${req.method} ${path} here` } }));
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() });
    });
  });
}
