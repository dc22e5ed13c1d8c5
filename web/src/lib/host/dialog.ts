// Native dialogs of the host: file choosers and message boxes.

import { invoke } from './ipc';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, matched in any letter case. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A file name, or a path whose folder the dialog opens in. */
  defaultPath?: string;
}

/** The chosen path (a list with `multiple`), or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { ...options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { ...options });
}

export type MessageKind = 'info' | 'warning' | 'error';

export type MessageButtons =
  | 'Ok'
  | 'OkCancel'
  | 'YesNo'
  | 'YesNoCancel'
  | { OkCustom: string }
  | { OkCancelCustom: [string, string] }
  | { YesNoCancelCustom: [string, string, string] };

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  buttons?: MessageButtons;
}

/**
 * Shows a message box; resolves with the answer: "Ok", "Cancel", "Yes",
 * "No" or the custom label chosen. Closing it answers as its last button.
 */
export function message(text: string, options: MessageOptions = {}): Promise<string> {
  return invoke<string>('plugin:dialog|message', { message: text, ...options });
}

export interface ConfirmOptions {
  title?: string;
  kind?: MessageKind;
  /** Labels of the two buttons, the first meaning yes; the platform's OK and Cancel by default. */
  okLabel?: string;
  cancelLabel?: string;
}

/** True when the first button (OK, or `okLabel`) is chosen. */
export async function confirm(text: string, options: ConfirmOptions = {}): Promise<boolean> {
  const { okLabel, cancelLabel, ...rest } = options;
  if (okLabel === undefined && cancelLabel === undefined) {
    return (await message(text, { ...rest, buttons: 'OkCancel' })) === 'Ok';
  }
  const labels: [string, string] = [okLabel ?? 'OK', cancelLabel ?? 'Cancel'];
  return (await message(text, { ...rest, buttons: { OkCancelCustom: labels } })) === labels[0];
}

/** True when "Yes" is chosen. */
export async function ask(text: string, options: { title?: string; kind?: MessageKind } = {}): Promise<boolean> {
  return (await message(text, { ...options, buttons: 'YesNo' })) === 'Yes';
}
