// Build-time constants the bundler fills in.
declare const __LEAFMARK_API_BASE__: string;

// A file's text, inlined by the bundler.
declare module "*.svg?raw" {
  const text: string;
  export default text;
}
