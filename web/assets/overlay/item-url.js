// Reading the URLs stored with a vault item: the address to open, the text
// to show, and the host whose site icon the tile shows.


const SCHEME_WITH_SLASHES = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const HOST_AND_PORT = /^[^\s/?#:]+:\d+(?:[/?#][\s\S]*)?$/;
const LEADING_SCHEME_WORD = /^([A-Za-z][A-Za-z0-9+.-]*):/;
const REFUSED_SCHEMES = new Set(["javascript", "data", "vbscript"]);
// The schemes the host's URL opener accepts.
const OPENABLE_SCHEMES = new Set(["http", "https", "mailto", "tel"]);

// Vault texts often leave out the scheme ("example.com", "localhost:8080").
function withAssumedScheme(text) {
  if (SCHEME_WITH_SLASHES.test(text)) return text;
  if (HOST_AND_PORT.test(text)) return `https://${text}`;
  const word = LEADING_SCHEME_WORD.exec(text);
  if (word) {
    const looksLikeHost = word[1].includes(".") || word[1].toLowerCase() === "localhost";
    return looksLikeHost ? `https://${text}` : text;
  }
  if (!text.includes(":")) return `https://${text}`;
  return text;
}

function schemeOf(url) {
  return url.protocol.replace(/:$/, "").toLowerCase();
}

// `{href, display}` for one stored URL text, or null when there is nothing
// safe to open.
export function parseItemUrl(rawText) {
  const text = String(rawText ?? "").trim();
  if (!text) return null;
  let url;
  try {
    url = new URL(withAssumedScheme(text));
  } catch {
    return null;
  }
  const scheme = schemeOf(url);
  if (REFUSED_SCHEMES.has(scheme)) return null;
  const isWeb = scheme === "http" || scheme === "https";
  if (isWeb && !url.hostname) return null;
  return {
    href: url.href,
    display: isWeb ? url.hostname.replace(/^www\./i, "") : text,
  };
}

// The address of the item's first URL when the opener may open it. A mail
// address goes without its query and fragment: headers such as attach= or
// body= written into a shared item must not reach the mail client.
export function openableAddress(item) {
  const urls = Array.isArray(item?.urls) ? item.urls : [];
  const parsed = parseItemUrl(urls[0]);
  if (!parsed) return null;
  const url = new URL(parsed.href);
  const scheme = schemeOf(url);
  if (!OPENABLE_SCHEMES.has(scheme)) return null;
  if (scheme === "mailto") return url.pathname ? `mailto:${url.pathname}` : null;
  return parsed.href;
}

function hostOf(candidate) {
  try {
    return new URL(candidate).host || null;
  } catch {
    return null;
  }
}

// The host (with its port) whose icon a non-card tile shows, or null.
export function siteHost(item) {
  const urls = Array.isArray(item?.urls) ? item.urls : [];
  for (const raw of urls) {
    const text = typeof raw === "string" ? raw.trim() : "";
    if (!text) continue;
    const candidate = /^https?:\/\//i.test(text) ? text : `https://${text}`;
    const host = hostOf(candidate);
    if (host) return host;
  }
  // A name such as "example.com" stands for its site. It goes through the
  // URL parser too, so only a well-formed host reaches the icon address.
  const name = typeof item?.name === "string" ? item.name.trim() : "";
  if (name.includes(".")) {
    const host = hostOf(`https://${name}`);
    if (host) return host;
  }
  return null;
}

// `base` is the icon service of the account's server, as the native side
// names it (the snapshot's siteIconBase).
export function siteIconUrl(base, host) {
  return `${base}/${host}/icon.png`;
}
