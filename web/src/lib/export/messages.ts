// English texts of exporting, copying and sharing, each under its catalogue key.

export const m = {
  actions_title: () => 'Actions',
  export_png_size: () => 'PNG size',
  export_size_auto: () => 'Auto',
  export_size_width: () => 'Width',
  export_size_height: () => 'Height',
  export_download_to: () => 'Download to',
  export_choose_folder: () => 'Choose download folder',
  export_reset_folder: () => 'Reset to default download folder',
  export_overwrite_confirm: ({ name }: { name: string }) =>
    `"${name}" already exists in the download folder. Overwrite it?`,
  export_downloaded_to: ({ dir }: { dir: string }) => `Downloaded to ${dir}`,
  export_view: () => 'View',
  export_save_failed: ({ name }: { name: string }) =>
    `Couldn't save "${name}" to the download folder. Try choosing a different folder.`,
  export_failed: () => "Couldn't export the diagram. Make sure it renders without errors.",
  action_copy_image: () => 'Copy Image',
  action_copy: () => 'Copy',
  copy_failed: () => 'Failed to copy',
  external_opens_in: () => 'Opens your diagram in',
  external_sends_data: () => 'Your diagram will be sent to the external service',
  external_not_shared: () => 'Your diagram is not shared',
  action_share: () => 'Share',
  action_close: () => 'Close',
  share_title: () => 'Shareable links',
  share_description: () => 'Share your diagrams with others.',
  share_link_note: () => 'The diagram is encoded in the link — nothing is uploaded to a server.',
  share_kroki_note: ({ host }: { host: string }) => `Rendered by ${host} — the diagram is sent to that service.`,
  share_markdown_embed: () => 'Markdown embed',
  share_markdown_note: ({ host }: { host: string }) =>
    `The embedded image is rendered by ${host} — the diagram is sent to that service.`,
};
