// English texts of the root layout, the close guard and the error page,
// each under its catalogue key.

export const m = {
  close_guard_unsaved_confirm: ({ names }: { names: string }) =>
    `You have unsaved changes in: ${names}\n\nQuit without saving?`,
  close_guard_draft_confirm: () => 'You have an unsaved draft. Save before closing?',
  close_guard_draft_title: () => 'Unsaved Draft',
  close_guard_save: () => 'Save',
  close_guard_discard: () => 'Discard',
  file_save_failed: ({ name }: { name: string }) => `Failed to save: ${name}`,
  error_page_title: ({ status }: { status: number }) => `Error ${status}`,
  error_page_unexpected: () => 'An unexpected error occurred',
  error_page_home: () => 'Return to Home',
};
