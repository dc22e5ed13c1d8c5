// Carries a rename field's text out: extension rules, the question for a
// name that is not a diagram type, then the store's rename.

import { fileState } from './fileState.svelte';
import { fsService } from './fsService';
import { m } from './messages';
import { planRename } from './renameRules';

export async function commitRename(path: string, currentName: string, text: string, isFile: boolean): Promise<void> {
  const plan = planRename(currentName, text, isFile);
  if (plan.action === 'none') return;
  if (plan.confirm && !(await fsService.confirmDialog(m.explorer_rename_unsupported({ name: plan.name })))) return;
  await fileState.renameNode(path, plan.name);
}
