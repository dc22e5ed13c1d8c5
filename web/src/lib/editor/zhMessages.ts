// Monaco's Simplified Chinese messages; importing this module installs them.
import 'monaco-editor/esm/nls.messages.zh-cn.js';
