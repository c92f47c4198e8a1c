// Classifying search results by type and card brand.

const TYPES = new Map([
  ["login", "login"],
  ["card", "card"],
  ["identity", "identity"],
  ["secure_note", "secure_note"],
  ["note", "secure_note"],
]);

function lowerTrimmed(value) {
  return typeof value === "string" ? value.trim().toLowerCase() : "";
}

// One of "login", "card", "identity", "secure_note", "unknown".
export function itemType(rawType) {
  return TYPES.get(lowerTrimmed(rawType)) ?? "unknown";
}

export function isCard(item) {
  return itemType(item?.item_type) === "card";
}

// One of "mastercard", "visa", "amex", "discover", "generic".
export function cardBrand(rawBrand) {
  const brand = lowerTrimmed(rawBrand);
  if (!brand) return "generic";
  if (brand.includes("master")) return "mastercard";
  if (brand.includes("visa")) return "visa";
  if (brand.includes("amex") || brand.includes("american express")) return "amex";
  if (brand.includes("discover")) return "discover";
  return "generic";
}

// The first character of the trimmed name in upper case, "•" for no name.
export function nameInitial(name) {
  const first = [...String(name ?? "").trim()][0];
  return first ? first.toUpperCase() : "•";
}
