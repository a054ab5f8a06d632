// Build-time constants the bundler fills in.
declare const __LEAFMARK_API_BASE__: string;
