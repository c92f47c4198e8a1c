// The second line of a result tile.

import { isCard } from "./item-kind.js";
import { parseItemUrl } from "./item-url.js";

const SEPARATOR = " • ";

function trimmed(value) {
  return typeof value === "string" ? value.trim() : "";
}

// "7/31" from month "7" and year "2031"; empty when either part is missing.
export function cardExpiry(month, year) {
  const monthText = trimmed(month);
  const yearText = trimmed(year);
  if (!monthText || !yearText) return "";
  const yearChars = [...yearText];
  const shortYear = yearChars.length > 2 ? yearChars.slice(-2).join("") : yearText;
  return `${monthText}/${shortYear}`;
}

export function itemSubtitle(item) {
  if (isCard(item)) {
    const last4 = trimmed(item.card_last4);
    const number = last4 ? `•••• ${last4}` : "••••";
    return [number, cardExpiry(item.card_exp_month, item.card_exp_year)].filter(Boolean).join(SEPARATOR);
  }
  const urls = Array.isArray(item?.urls) ? item.urls : [];
  const site = parseItemUrl(urls[0])?.display ?? "";
  return [site, trimmed(item?.username)].filter(Boolean).join(SEPARATOR);
}
