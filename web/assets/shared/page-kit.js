// What every page script needs around its elements and the host.

// Host calls whose failure the page does not report.
export function quietly(promise) {
  return Promise.resolve(promise).catch(() => undefined);
}

// The pages hide an element with their "is-hidden" class.
export function setShown(element, shown) {
  element?.classList.toggle("is-hidden", !shown);
}

export function isShown(element) {
  return Boolean(element) && !element.classList.contains("is-hidden");
}

// Runs `start` once the document has been parsed.
export function whenParsed(doc, start) {
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", start, { once: true });
  else start();
}
