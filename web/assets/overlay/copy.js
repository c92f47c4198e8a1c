// Copying the selected item's fields to the clipboard, opening its address,
// and getting the overlay out of the way afterwards. Each action first waits
// for a search on its way, and acts on the list it brings.

import { quietly } from "../shared/page-kit.js";
import { cleanErrorMessage } from "./error-message.js";
import { isCard } from "./item-kind.js";
import { openableAddress } from "./item-url.js";
import { page } from "./state.js";

function trimmedText(value) {
  return typeof value === "string" ? value.trim() : "";
}

// Wiring: `results` (settled, selected, reset), `codes` (currentCode),
// `terms` (ensureAccepted), `status` (hide, show, route), and
// `whenKeysReleased()`.
export function install({ results, codes, terms, status, whenKeysReleased }) {
  async function stepAside(command) {
    await whenKeysReleased();
    try {
      await page.host.invoke(command);
    } catch {
      await quietly(page.window.hide());
    }
  }

  // A refused request or copy, reported alike for every key: the message,
  // the form it asks for (unless `route` is false), and the overlay kept in
  // front.
  function copyFailed(message, { route = true } = {}) {
    status.show(message, "error");
    if (route) status.route(message);
    quietly(page.window.show().then(() => page.window.setFocus()));
  }

  async function copyAndDismiss(text, fallback) {
    status.hide();
    try {
      await page.host.writeClipboardText(text);
    } catch (error) {
      copyFailed(cleanErrorMessage(error, fallback));
      return;
    }
    results.reset();
    await stepAside("dismiss_overlay_for_copy");
  }

  // Enter or a click: the password, or a card's number.
  async function copyPrimary() {
    if (!terms.ensureAccepted()) return;
    await results.settled();
    const item = results.selected();
    if (!item) return;
    const card = isCard(item);
    const fallback = card ? "Failed to copy card number." : "Failed to copy password.";
    status.hide();
    let secret;
    try {
      secret = await page.host.invoke(card ? "vault_copy_card_number" : "vault_copy_password", { itemId: item.id });
      if (typeof secret !== "string") throw null;
    } catch (error) {
      copyFailed(cleanErrorMessage(error, fallback));
      return;
    }
    await copyAndDismiss(secret, fallback);
  }

  // A field of the selected item: `read(item)` gives its text, and an
  // empty text copies nothing.
  async function copyField(read, fallback) {
    await results.settled();
    const item = results.selected();
    if (!item) return;
    let text;
    try {
      text = trimmedText(await read(item));
    } catch (error) {
      copyFailed(cleanErrorMessage(error, fallback(item)));
      return;
    }
    if (!text) return;
    await copyAndDismiss(text, fallback(item));
  }

  // Command+C: the username, or a card's holder.
  function copySecondary() {
    return copyField(
      (item) => (isCard(item) ? page.host.invoke("vault_copy_card_holder", { itemId: item.id }) : item.username),
      (item) => (isCard(item) ? "Failed to copy card holder name." : "Failed to copy username/email."),
    );
  }

  // Command+T: the current TOTP code, or a card's security code.
  function copyOneTime() {
    return copyField(
      (item) =>
        isCard(item) ? page.host.invoke("vault_copy_card_cvv", { itemId: item.id }) : codes.currentCode(item.id),
      (item) => (isCard(item) ? "Failed to copy card CVV." : "Failed to copy TOTP."),
    );
  }

  // Command+O: the first URL in the default browser; the overlay stays.
  async function openUrl() {
    await results.settled();
    const address = openableAddress(results.selected());
    if (address) quietly(page.host.openUrl(address));
  }

  // Escape: the overlay hides, and only the overlay.
  function dismiss() {
    return stepAside("dismiss_overlay_main_only");
  }

  return { copyPrimary, copySecondary, copyOneTime, openUrl, dismiss, failed: copyFailed };
}
