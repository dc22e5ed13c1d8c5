// Ishikawa: `ishikawa` (fishbone) diagrams: the effect on the first line, then
// causes and their sub-causes, one per line, nested by indentation.
import { LINE_TEXT, statements } from '../rules/common.js';

export const ishikawaRules = {
  ishikawa: $ => seq(
    alias(choice('ishikawa', 'ishikawa-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $.ishikawa_label))),
  ),

  ishikawa_label: _ => LINE_TEXT,
};
