// English texts of the workspace, each under its catalogue key.

type Name = { name: string };

export const m = {
  file_unsupported_type: ({ ext }: { ext: string }) => `Cannot edit this file type: .${ext}`,
  file_read_failed: ({ name }: Name) => `Failed to read file: ${name}`,
  file_saved: ({ name }: Name) => `Saved: ${name}`,
  file_save_failed: ({ name }: Name) => `Failed to save: ${name}`,
  explorer_create_file_failed: ({ dir }: { dir: string }) => `Failed to create file in ${dir}`,
  explorer_create_folder_failed: () => 'Failed to create folder',
  explorer_rename_failed: () => 'Failed to rename',
  explorer_rename_invalid: ({ name }: Name) =>
    `"${name}" is not a valid name: a name cannot be "." or ".." or contain "/" or "\\"`,
  explorer_delete_failed: ({ name }: Name) => `Failed to delete "${name}"`,
  file_deleted_externally: ({ name }: Name) => `"${name}" was deleted externally`,
  file_modified_externally: ({ name }: Name) => `"${name}" was modified externally but has unsaved changes`,
  tab_close_unsaved_confirm: ({ name }: Name) => `"${name}" has unsaved changes. Close without saving?`,
  explorer_delete_folder_confirm: ({ name }: Name) =>
    `Delete "${name}" and all its contents? This cannot be undone.`,
  explorer_delete_file_confirm: ({ name }: Name) => `Delete "${name}"? This cannot be undone.`,
  folder_switch_unsaved_confirm: ({ names }: { names: string }) =>
    `Unsaved changes in: ${names}\n\nSave all before switching?`,
  explorer_title: () => 'Explorer',
  explorer_tree_view: () => 'Tree view',
  explorer_thumbnail_grid: () => 'Thumbnail grid',
  action_new_file: () => 'New File',
  explorer_new_folder: () => 'New Folder',
  explorer_new_folder_grid: () => 'New Folder (not available in thumbnail view)',
  explorer_open_folder: () => 'Open Folder',
  explorer_search_files: () => 'Search files...',
  explorer_clear_search: () => 'Clear search',
  explorer_open_folder_hint: () => 'Open a folder to start editing your diagrams.',
  explorer_empty_folder: () => 'This folder is empty.',
  explorer_auto_save: () => 'Auto-save',
  explorer_rename: () => 'Rename',
  explorer_delete: () => 'Delete',
  explorer_rename_unsupported: ({ name }: Name) =>
    `"${name}" is not a supported file type (.mmd or .raviviz). Rename anyway?`,
};
