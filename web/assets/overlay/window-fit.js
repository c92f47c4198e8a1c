// Keeps the overlay window as tall as its panel, with a short animation,
// and lets the panel's edges and the sign-in header move the window.

import { els, page, quietly, state } from "./state.js";
import { animationStep, needsResize, targetWindowHeight } from "./window-height.js";
import { currentView } from "./views.js";

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

function pagePadding() {
  const style = getComputedStyle(els.doc.body);
  return (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0);
}

function targetHeight() {
  const panel = els.shell;
  return targetWindowHeight({
    view: currentView(),
    panelHeight: panel ? panel.getBoundingClientRect().height : null,
    padding: pagePadding(),
    queryEmpty: (els.search?.value ?? "").trim() === "",
  });
}

async function currentLogicalHeight() {
  const [inner, scale] = await Promise.all([page.window.innerSize(), page.window.scaleFactor()]);
  const factor = Number(scale) > 0 ? Number(scale) : 1;
  return Number(inner?.height) / factor;
}

// Each run owns the animation until a newer run starts.
async function resizeToContent() {
  const run = ++state.resizeRun;
  const target = targetHeight();
  // A size change of an older run may still be on its way; read the height
  // only after it has landed.
  await state.resizeInFlight;
  if (run !== state.resizeRun) return;
  let start;
  try {
    start = await currentLogicalHeight();
  } catch {
    return;
  }
  if (run !== state.resizeRun || !Number.isFinite(start) || !needsResize(start, target)) return;

  const began = performance.now();
  const step = async (now) => {
    if (run !== state.resizeRun) return;
    const { progress, height } = animationStep(start, target, now - began);
    if (state.windowWidth !== null) {
      state.resizeInFlight = quietly(page.window.setSize(state.windowWidth, height));
      await state.resizeInFlight;
    }
    if (progress < 1 && run === state.resizeRun) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

// Waits two frames so that the layout has settled, then fits the window.
export function scheduleResize() {
  nextFrame()
    .then(nextFrame)
    .then(resizeToContent)
    .catch(() => undefined);
}

export function readWindowWidth() {
  return Promise.all([page.window.innerSize(), page.window.scaleFactor()])
    .then(([inner, scale]) => {
      const factor = Number(scale) > 0 ? Number(scale) : 1;
      const width = Number(inner?.width) / factor;
      if (Number.isFinite(width) && width > 0) state.windowWidth = width;
    })
    .catch(() => undefined);
}

export function installWindowFit(doc) {
  // Notices, messages and tiles change the panel's height; follow them.
  if (els.shell && typeof ResizeObserver === "function") {
    new ResizeObserver(() => scheduleResize()).observe(els.shell);
  }
  doc.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const handle = event.target instanceof Element ? event.target.closest(".drag-edge, .drag-header") : null;
    if (!handle) return;
    event.preventDefault();
    quietly(page.window.startDragging());
  });
}
