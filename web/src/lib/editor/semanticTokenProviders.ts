// The editor's semantic-token providers of the language "raviviz". Each model
// of the language keeps an open `SemanticTokensDocument` from its first
// request until it is disposed: the model's content changes edit the kept
// tree as they happen, so an answer re-parses only what changed.
// - The range provider answers the rows on screen. The editor asks it while
//   the model has no whole-document answer yet (just opened, just switched to).
// - The document provider answers the whole text; the editor asks it once the
//   typing pauses, and its answer then stands for every row.
// A request that has to wait for the parser's first load waits; once loaded,
// answers are computed at once on the page's thread. A failed load fails the
// request (the editor keeps the tokenizer's colours) and the next one loads
// again.
import { ensureReady, type ModelContentChange, SEMANTIC_LEGEND, SemanticTokensDocument } from './semanticTokens';

interface Subscription {
  dispose(): void;
}

/** The parts of an editor model that the providers use. */
export interface TokenModel {
  getValue(): string;
  isDisposed(): boolean;
  onDidChangeContent(listener: (event: { changes: readonly ModelContentChange[]; isFlush: boolean }) => void): Subscription;
  onWillDispose(listener: () => void): Subscription;
}

/** Rows as the editor gives them: from 1, both ends included. */
export interface RowRange {
  startLineNumber: number;
  endLineNumber: number;
}

const documents = new WeakMap<TokenModel, SemanticTokensDocument>();

/** The model's open document, opened on its first request; null once the model is gone. */
async function documentOf(model: TokenModel): Promise<SemanticTokensDocument | null> {
  const known = documents.get(model);
  if (known) return known;
  const state = await ensureReady();
  if (model.isDisposed()) return null;
  // Another request may have opened it while the parser loaded.
  const opened = documents.get(model);
  if (opened) return opened;
  const document = new SemanticTokensDocument(state, model.getValue());
  const subscriptions = [
    // A whole new text (`setValue`) is parsed afresh; an edit edits the kept tree.
    model.onDidChangeContent((event) => document.update(model.getValue(), event.isFlush ? undefined : event.changes)),
    model.onWillDispose(() => {
      for (const subscription of subscriptions) subscription.dispose();
      documents.delete(model);
      document.dispose();
    }),
  ];
  documents.set(model, document);
  return document;
}

/** Whole documents: `{data, resultId: none}`; the editor's release notice does nothing. */
export const documentSemanticTokensProvider = {
  getLegend: () => SEMANTIC_LEGEND,
  provideDocumentSemanticTokens: async (model: TokenModel) => {
    const document = await documentOf(model);
    return document ? { data: document.documentTokens(), resultId: undefined } : null;
  },
  releaseDocumentSemanticTokens: () => {},
};

/** Rows on screen: exactly the whole-document answer's tokens of these rows. */
export const rangeSemanticTokensProvider = {
  getLegend: () => SEMANTIC_LEGEND,
  provideDocumentRangeSemanticTokens: async (model: TokenModel, range: RowRange) => {
    const document = await documentOf(model);
    return document ? { data: document.rangeTokens(range.startLineNumber - 1, range.endLineNumber - 1) } : null;
  },
};
