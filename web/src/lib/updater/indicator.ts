// What the update indicator in the navigation bar shows for a state of the
// update offer.

import { DOWNLOADED } from './updaterState.svelte';
import { m } from './messages';

export interface IndicatorInput {
  pendingVersion: string | null;
  isLatest: boolean;
  downloadProgress: number | null;
}

export type IndicatorView =
  | { kind: 'offer'; text: string; title: string }
  | { kind: 'progress'; text: string }
  | { kind: 'ready'; text: string; title: string }
  | { kind: 'latest'; text: string }
  | { kind: 'none' };

export function indicatorView({ pendingVersion: version, isLatest, downloadProgress }: IndicatorInput): IndicatorView {
  if (version !== null) {
    if (downloadProgress === null) {
      return { kind: 'offer', text: `↑ v${version}`, title: m.update_available_hint({ version }) };
    }
    if (downloadProgress === DOWNLOADED) {
      return {
        kind: 'ready',
        text: `↑ v${version} — ${m.update_install_restart()}`,
        title: m.update_ready({ version }),
      };
    }
    return { kind: 'progress', text: `↑ v${version} (${downloadProgress}%)` };
  }
  return isLatest ? { kind: 'latest', text: m.update_latest() } : { kind: 'none' };
}
