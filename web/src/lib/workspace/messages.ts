// The workspace's texts: the message catalogue, and the one text it does not
// hold (a name that cannot be a file name), which is English only.

import { m as catalogue } from '$lib/i18n';

export const m = {
  ...catalogue,
  explorer_rename_invalid: ({ name }: { name: string }) =>
    `"${name}" is not a valid name: a name cannot be "." or ".." or contain "/" or "\\"`,
};
