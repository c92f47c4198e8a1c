// Builds an inline SVG element from a drawing of icons.js.

const SVG_NS = "http://www.w3.org/2000/svg";

export function createDrawing(doc, shapes, { size, strokeWidth, className, attributes = {} }) {
  const svg = doc.createElementNS(SVG_NS, "svg");
  const base = {
    class: className,
    width: String(size),
    height: String(size),
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    "stroke-width": String(strokeWidth),
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
    "aria-hidden": "true",
    focusable: "false",
    ...attributes,
  };
  for (const [name, value] of Object.entries(base)) svg.setAttribute(name, value);
  for (const [tag, shapeAttributes] of shapes) {
    const shape = doc.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(shapeAttributes)) shape.setAttribute(name, value);
    svg.append(shape);
  }
  return svg;
}
