// One result tile: icon box, name with type icon, subtitle with code slot.

import { BRAND_DRAWINGS, BRAND_ICON_SIZE, BRAND_ICON_STROKE, TYPE_DRAWINGS, TYPE_ICON_SIZE, TYPE_ICON_STROKE, TYPE_LABELS } from "./icons.js";
import { cardBrand, itemType, nameInitial } from "./item-kind.js";
import { siteHost, siteIconUrl } from "./item-url.js";
import { itemSubtitle } from "./subtitle.js";
import { createDrawing } from "./svg.js";

const FAVICON_COLOURS = ["orange", "red", "green", "blue"];

function element(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function iconAddress(host, { base, cache }) {
  if (!cache.has(host)) cache.set(host, siteIconUrl(base, host));
  return cache.get(host);
}

function iconBox(doc, item, index, siteIcons) {
  const box = element(doc, "span", `favicon ${FAVICON_COLOURS[index % FAVICON_COLOURS.length]}`);
  box.setAttribute("aria-hidden", "true");
  box.append(element(doc, "span", "favicon-initial", nameInitial(item.name)));

  if (itemType(item.item_type) === "card") {
    const brand = cardBrand(item.card_brand);
    box.classList.add("card-brand");
    box.append(
      createDrawing(doc, BRAND_DRAWINGS[brand], {
        size: BRAND_ICON_SIZE,
        strokeWidth: BRAND_ICON_STROKE,
        className: "card-brand-svg",
        attributes: { "data-brand": brand },
      }),
    );
    return box;
  }

  const host = siteIcons ? siteHost(item) : null;
  if (host) {
    const image = element(doc, "img", "favicon-img");
    image.alt = "";
    image.loading = "lazy";
    image.decoding = "async";
    image.draggable = false;
    image.referrerPolicy = "no-referrer";
    image.addEventListener("load", () => box.classList.add("has-image"));
    image.addEventListener("error", () => image.remove());
    image.src = iconAddress(host, siteIcons);
    box.append(image);
  }
  return box;
}

function typeIcon(doc, type) {
  return createDrawing(doc, TYPE_DRAWINGS[type], {
    size: TYPE_ICON_SIZE,
    strokeWidth: TYPE_ICON_STROKE,
    className: "result-type-icon",
    attributes: { "data-type": type, "aria-hidden": "false", role: "img", "aria-label": TYPE_LABELS[type] },
  });
}

// `siteIcons` is {base, cache}: the icon service's address and the icon
// address per host; null when site icons are off or there is no icon
// service, which leaves every tile its letter.
export function buildTile(doc, item, index, siteIcons) {
  const type = itemType(item.item_type);
  const tile = element(doc, "button", "result-item");
  tile.type = "button";
  tile.id = `result-${index}`;
  tile.dataset.id = typeof item.id === "string" ? item.id : "";
  tile.setAttribute("role", "option");
  tile.setAttribute("aria-selected", "false");
  tile.tabIndex = -1;

  const title = element(doc, "span", "result-title", typeof item.name === "string" ? item.name : "");
  const titleRow = element(doc, "span", "result-title-row");
  titleRow.append(title, typeIcon(doc, type));

  const code = element(doc, "span", "result-subtitle-totp");
  const meta = element(doc, "span", "result-subtitle-meta is-hidden");
  meta.append(code);
  const subtitle = element(doc, "span", "result-subtitle");
  subtitle.append(element(doc, "span", "result-subtitle-text", itemSubtitle(item)), meta);

  const text = element(doc, "span", "result-text");
  text.append(titleRow, subtitle);
  tile.append(iconBox(doc, item, index, siteIcons), text);
  return tile;
}

// Shows `text` in the tile's code slot, or hides the slot when empty.
export function setTileCode(tile, text) {
  const meta = tile.querySelector(".result-subtitle-meta");
  const slot = tile.querySelector(".result-subtitle-totp");
  if (!meta || !slot) return;
  slot.textContent = text;
  meta.classList.toggle("is-hidden", text === "");
}
