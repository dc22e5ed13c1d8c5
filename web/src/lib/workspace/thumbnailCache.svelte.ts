// Pictures of the open folder's diagrams, by file path, for the page's
// life. Every change raises `version`, and every read subscribes to it.

export interface Thumbnail {
  /** SVG markup; the empty text after a failed render. */
  svg: string;
  /** The file text the picture was made from. */
  code: string;
}

class ThumbnailCache {
  #entries = new Map<string, Thumbnail>();
  #version = $state(0);
  #lastCreated = $state<string | null>(null);

  get version(): number {
    return this.#version;
  }

  /** The file the workspace created last; the empty text after a rename. */
  get lastCreated(): string | null {
    return this.#lastCreated;
  }

  get(path: string): Thumbnail | undefined {
    void this.#version;
    return this.#entries.get(path);
  }

  set(path: string, entry: Thumbnail): void {
    this.#entries.set(path, entry);
    this.#version++;
  }

  invalidate(path: string): void {
    this.#entries.delete(path);
    this.#version++;
  }

  invalidateAll(): void {
    this.#entries.clear();
    this.#version++;
  }

  setLastCreated(path: string | null): void {
    this.#lastCreated = path;
  }
}

export const thumbnailCache = new ThumbnailCache();
