// English texts of the update prompt, each under its catalogue key.

export const m = {
  update_available_title: () => 'Update Available',
  update_available_confirm: ({ version }: { version: string }) =>
    `Quillmap ${version} is available.\n\nDownload now?`,
  update_available_hint: ({ version }: { version: string }) => `v${version} is available. Click to download.`,
  update_ready: ({ version }: { version: string }) => `Ready to install v${version}`,
  update_install_restart: () => 'Install & Restart',
  update_latest: () => '✓ latest',
  update_download_failed: ({ version }: { version: string }) => `Downloading v${version} failed. Click to try again.`,
};
