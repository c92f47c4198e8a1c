// The one-time codes beside the rendered logins: asked for when a list is
// shown and again just after the earliest one expires, and the code that
// Ctrl+T copies.

import { isCard } from "./item-kind.js";
import { els, page, resultsShown, state } from "./state.js";
import { setTileCode } from "./tiles.js";
import { CARD_CODE_MARKER, codeEndsAt, formatCode, refreshDelayMs } from "./totp.js";

// `fit` (schedule) follows the tiles' new height.
export function install({ fit }) {
  // Answers for a list no longer shown are dropped.
  let generation = 0;
  let timer = null;
  // Item id to the shown code and when its period ends.
  const codes = new Map();

  function cancelTimer() {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  // Forgets the codes of the list shown so far.
  function forget() {
    cancelTimer();
    generation += 1;
    codes.clear();
  }

  async function refresh(rendered, listGeneration) {
    if (listGeneration !== generation) return;
    const itemIds = rendered.filter(({ item }) => !isCard(item)).map(({ item }) => item.id);
    if (!els.list || !resultsShown() || !state.vaultReady || itemIds.length === 0) {
      cancelTimer();
      return;
    }

    let entries = null;
    const askedAt = Date.now();
    try {
      const answer = await page.host.invoke("vault_totp_codes", { itemIds });
      entries = Array.isArray(answer) ? answer : null;
    } catch {
      entries = null;
    }
    if (listGeneration !== generation) return;

    codes.clear();
    const byId = new Map((entries ?? []).map((entry) => [entry?.itemId, entry]));
    let delay = null;
    for (const { tile, item } of rendered) {
      if (isCard(item)) {
        setTileCode(tile, CARD_CODE_MARKER);
        continue;
      }
      const entry = byId.get(item.id);
      const code = typeof entry?.code === "string" ? entry.code : "";
      if (!entries || code === "") {
        setTileCode(tile, "");
        continue;
      }
      codes.set(item.id, { code, endsAt: codeEndsAt(askedAt, entry.expiresInSec) });
      setTileCode(tile, `[${formatCode(code)}]`);
      const proposed = refreshDelayMs(entry.expiresInSec);
      delay = delay === null ? proposed : Math.min(delay, proposed);
    }
    fit.schedule();
    cancelTimer();
    if (delay !== null) timer = setTimeout(() => refresh(rendered, listGeneration), delay);
  }

  // Shows the codes of a new list: `rendered` holds its `{tile, item}` pairs.
  function show(rendered) {
    forget();
    refresh(rendered, generation);
  }

  // The code of a login to copy: the shown one while its period lasts, else
  // the current one from the host (a refused request rejects). Empty when
  // the tile shows none.
  async function currentCode(itemId) {
    const shown = codes.get(itemId);
    if (!shown) return "";
    if (Date.now() < shown.endsAt) return shown.code;
    const answer = await page.host.invoke("vault_totp_codes", { itemIds: [itemId] });
    const entry = Array.isArray(answer) ? answer.find((candidate) => candidate?.itemId === itemId) : undefined;
    return typeof entry?.code === "string" ? entry.code : "";
  }

  return { show, forget, currentCode };
}
