// Compile-time constants set by the Vite and Vitest configurations.

/** The local API service's base address, "http://127.0.0.1:8787" in every build. */
declare const __TIDORA_API_BASE__: string;
