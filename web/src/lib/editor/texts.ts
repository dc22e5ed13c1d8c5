// The editor's own texts in the two UI languages.

export type UiLanguage = 'en' | 'zh-CN';

const table = {
  en: {
    save_file: 'Save File',
    save_file_as: 'Save File As',
    close_tab: 'Close Tab',
    new_file: 'New File',
    syntax_error: 'Syntax error',
    toggle_vim: 'Toggle Vim mode',
  },
  'zh-CN': {
    save_file: '保存文件',
    save_file_as: '文件另存为',
    close_tab: '关闭标签页',
    new_file: '新建文件',
    syntax_error: '语法错误',
    toggle_vim: '切换 Vim 模式',
  },
} as const;

export type EditorText = keyof (typeof table)['en'];

/** The UI language chosen by the user; English unless it is Simplified Chinese. */
export function uiLanguage(): UiLanguage {
  try {
    return localStorage.getItem('PARAGLIDE_LOCALE') === 'zh-CN' ? 'zh-CN' : 'en';
  } catch {
    return 'en';
  }
}

export function editorText(key: EditorText, language: UiLanguage = uiLanguage()): string {
  return table[language][key];
}
