// The one module every page imports: the host adapter, the inline notice,
// the shared constants and the theme conventions.

export * from "./constants.js";
export * from "./error-text.js";
export * from "./host.js";
export * from "./notice.js";
export * from "./platform.js";
export * from "./theme.js";
