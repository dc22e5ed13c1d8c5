// English texts of the MCP switch and its notice, each under its catalogue key.

export const m = {
  mcp_disabled_title: () => 'MCP Server disabled',
  mcp_disabled_text: () => 'Agent cannot read or edit diagrams.',
  mcp_enable: () => 'Enable',
};
