// The look shared by the bars laid over the preview.

/** A rounded muted bar, 48 px high. */
export const barClass = 'flex h-12 items-center gap-1 rounded-lg bg-muted px-2 text-muted-foreground';

export const iconButtonClass =
  'inline-flex h-8 w-8 items-center justify-center rounded-md hover:bg-background hover:text-foreground';

/** A small toggle; `aria-pressed` shows its state. */
export const toggleClass =
  'rounded-md px-2 py-1 text-xs font-medium hover:bg-background aria-pressed:bg-background aria-pressed:text-foreground aria-pressed:shadow-sm';
