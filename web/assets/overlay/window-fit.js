// Keeps the overlay window as tall as its panel, with a short animation,
// and lets the panel's edges and the sign-in header move the window.

import { quietly } from "../shared/page-kit.js";
import { els, currentView, page } from "./state.js";
import { animationStep, needsResize, targetWindowHeight } from "./window-height.js";

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

async function logicalSize() {
  const [inner, scale] = await Promise.all([page.window.innerSize(), page.window.scaleFactor()]);
  const factor = Number(scale) > 0 ? Number(scale) : 1;
  return { width: Number(inner?.width) / factor, height: Number(inner?.height) / factor };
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

export function install() {
  let windowWidth = null;
  // Each run owns the animation until a newer run starts.
  let run = 0;
  let sizeInFlight = Promise.resolve();

  async function resizeToContent() {
    const mine = ++run;
    const target = targetHeight();
    // A size change of an older run may still be on its way; read the
    // height only after it has landed.
    await sizeInFlight;
    if (mine !== run) return;
    let start;
    try {
      start = (await logicalSize()).height;
    } catch {
      return;
    }
    if (mine !== run || !Number.isFinite(start) || !needsResize(start, target)) return;

    const began = performance.now();
    const step = async (now) => {
      if (mine !== run) return;
      const { progress, height } = animationStep(start, target, now - began);
      if (windowWidth !== null) {
        sizeInFlight = quietly(page.window.setSize(windowWidth, height));
        await sizeInFlight;
      }
      if (progress < 1 && mine === run) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  // Waits two frames so that the layout has settled, then fits the window.
  function schedule() {
    nextFrame()
      .then(nextFrame)
      .then(resizeToContent)
      .catch(() => undefined);
  }

  function readWidth() {
    return logicalSize()
      .then(({ width }) => {
        if (Number.isFinite(width) && width > 0) windowWidth = width;
      })
      .catch(() => undefined);
  }

  // Notices, messages and tiles change the panel's height; follow them.
  if (els.shell && typeof ResizeObserver === "function") new ResizeObserver(() => schedule()).observe(els.shell);
  els.doc.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const handle = event.target instanceof Element ? event.target.closest(".drag-edge, .drag-header") : null;
    if (!handle) return;
    event.preventDefault();
    quietly(page.window.startDragging());
  });

  return { schedule, readWidth };
}
