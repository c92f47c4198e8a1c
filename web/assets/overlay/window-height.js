// The overlay window's height follows its panel; these are the numbers.

const MIN_HEIGHT_EMPTY_QUERY = 90;
const MIN_HEIGHT = 124;
const MAX_HEIGHT = 520;
const EXTRA_HEIGHT = 35;
const RESIZE_ANIMATION_MS = 160;

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// `view` is "auth", "results" or "none"; `panelHeight` is null when the
// panel is missing; `padding` is the page's top plus bottom padding.
export function targetWindowHeight({ view, panelHeight, padding = 0, queryEmpty = true }) {
  if (view !== "auth" && view !== "results") return MIN_HEIGHT;
  const low = view === "results" && queryEmpty ? MIN_HEIGHT_EMPTY_QUERY : MIN_HEIGHT;
  if (panelHeight === null || panelHeight === undefined) return view === "auth" ? MAX_HEIGHT : low;
  const wanted = Math.ceil(Math.ceil(panelHeight) + padding + EXTRA_HEIGHT);
  return clamp(wanted, low, MAX_HEIGHT);
}

export function needsResize(currentHeight, targetHeight) {
  return Math.abs(currentHeight - targetHeight) >= 1;
}

export function easeOutCubic(progress) {
  return 1 - (1 - progress) ** 3;
}

// The height at `elapsedMs` into the animation, in whole logical pixels.
export function animationStep(startHeight, targetHeight, elapsedMs) {
  const progress = Math.min(1, Math.max(0, elapsedMs / RESIZE_ANIMATION_MS));
  const height = Math.round(startHeight + (targetHeight - startHeight) * easeOutCubic(progress));
  return { progress, height };
}
