// The page's own window. The page draws the title bar: elements carrying
// `dragRegionAttribute` drag the window when pressed directly and maximize
// or restore it on a double click.

import { listen, type UnlistenFn } from './event';
import { invoke } from './ipc';

export const dragRegionAttribute = 'data-quillmap-drag-region';

export interface PhysicalSize {
  width: number;
  height: number;
}

/** What the host reports while files are dragged over the window and dropped on it. */
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: { x: number; y: number } }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[]; position: { x: number; y: number } }
  | { type: 'leave' };

/** The close request handed to `onCloseRequested` handlers. */
export class CloseRequestedEvent {
  #prevented = false;
  /** Keeps the window open. */
  preventDefault(): void {
    this.#prevented = true;
  }
  isPreventDefault(): boolean {
    return this.#prevented;
  }
}

const call = <T = null>(command: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${command}`, args);

export const currentWindow = {
  minimize: () => call('minimize'),
  toggleMaximize: () => call('toggle_maximize'),
  isMaximized: () => call<boolean>('is_maximized'),
  isMinimized: () => call<boolean>('is_minimized'),
  isFocused: () => call<boolean>('is_focused'),
  /** Asks to close: the close request goes through `onCloseRequested` handlers. */
  close: () => call('close'),
  /** Closes at once. */
  destroy: () => call('destroy'),
  startDragging: () => call('start_dragging'),
  /** Resolves once the window has entered or left full screen. */
  setFullscreen: (value: boolean) => call('set_fullscreen', { value }),
  isFullscreen: () => call<boolean>('is_fullscreen'),
  title: () => call<string>('title'),
  innerSize: () => call<PhysicalSize>('inner_size'),
  scaleFactor: () => call<number>('scale_factor'),

  /** Calls `handler` with the window's new size whenever it changes. */
  onResized(handler: (size: PhysicalSize) => void): Promise<UnlistenFn> {
    return listen<PhysicalSize>('window-resized', (event) => handler(event.payload));
  },

  /**
   * Calls `handler` for files dragged over the window and dropped on it,
   * with their absolute paths (the page's own drop events carry none).
   */
  onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
    return listen<DragDropEvent>('drag-drop', (event) => handler(event.payload));
  },

  /**
   * Makes `handler` decide whether the window may close. While a handler is
   * registered the host hands the close request to the page; after the
   * handler returns the window is destroyed unless it called
   * `preventDefault`.
   */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen('window-close-requested', async () => {
      const event = new CloseRequestedEvent();
      await handler(event);
      if (!event.isPreventDefault()) await currentWindow.destroy();
    });
  },
};
