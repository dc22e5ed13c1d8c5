// Facts about the operating system.

import { invoke } from './ipc';

/** "linux" here ("windows" and "macos" elsewhere). */
export const platform = (): Promise<string> => invoke<string>('plugin:os|platform');
export const type = (): Promise<string> => invoke<string>('plugin:os|os_type');
export const family = (): Promise<string> => invoke<string>('plugin:os|family');
export const arch = (): Promise<string> => invoke<string>('plugin:os|arch');
export const version = (): Promise<string> => invoke<string>('plugin:os|version');
export const exeExtension = (): Promise<string> => invoke<string>('plugin:os|exe_extension');
/** The system's language as a BCP 47 tag ("zh-CN"), or null. */
export const locale = (): Promise<string | null> => invoke<string | null>('plugin:os|locale');
