// Puts text on the clipboard: the web clipboard first, and the document's
// "copy" command on a hidden text area where that is refused.

export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // fall through to the text area
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.style.position = 'fixed';
  area.style.left = '-999999px';
  area.style.top = '-999999px';
  document.body.append(area);
  try {
    area.focus();
    area.select();
    if (!document.execCommand('copy')) throw new Error('the copy command was refused');
  } catch (error) {
    console.error('Failed to copy:', error);
    throw error;
  } finally {
    area.remove();
  }
}
