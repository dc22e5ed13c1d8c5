// A single-page application: every route is a prebuilt shell rendered in the
// web view, never on a server.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'ignore';
