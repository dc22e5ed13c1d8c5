// The update prompt's texts: the message catalogue, and the one text it
// does not hold (a failed download, which the prompt offers again).

import { getLocale, m as catalogue } from '$lib/i18n';

export const m = {
  ...catalogue,
  update_download_failed: ({ version }: { version: string }) =>
    getLocale() === 'zh-CN'
      ? `下载 v${version} 失败，点击重试`
      : `Downloading v${version} failed. Click to try again.`,
};
