// Copying the selected item's fields to the clipboard, opening its address,
// and getting the overlay out of the way afterwards.

import { cleanErrorMessage } from "./error-message.js";
import { openableAddress } from "./item-url.js";
import { isCard } from "./item-kind.js";
import { whenKeysReleased } from "./key-release.js";
import { resetSearch, selectedItem } from "./results.js";
import { page, quietly, state } from "./state.js";
import { hideStatus, routeAuthError, showStatus } from "./status.js";
import { ensureTermsAccepted } from "./views.js";

function trimmedText(value) {
  return typeof value === "string" ? value.trim() : "";
}

async function writeClipboard(text) {
  await page.host.writeClipboardText(text);
}

async function dismissForCopy() {
  await whenKeysReleased();
  try {
    await page.host.invoke("dismiss_overlay_for_copy");
  } catch {
    await quietly(page.window.hide());
  }
}

export async function dismissMainOnly() {
  await whenKeysReleased();
  try {
    await page.host.invoke("dismiss_overlay_main_only");
  } catch {
    await quietly(page.window.hide());
  }
}

function copyFailed(message) {
  showStatus(message, "error");
  routeAuthError(message);
  quietly(page.window.show().then(() => page.window.setFocus()));
}

async function copyAndDismiss(text, fallback) {
  hideStatus();
  try {
    await writeClipboard(text);
  } catch (error) {
    copyFailed(cleanErrorMessage(error, fallback));
    return;
  }
  resetSearch();
  await dismissForCopy();
}

// Enter or a click: the password, or a card's number.
export async function copyPrimary() {
  if (!ensureTermsAccepted()) return;
  const item = selectedItem();
  if (!item) return;
  const card = isCard(item);
  const fallback = card ? "Failed to copy card number." : "Failed to copy password.";
  hideStatus();
  try {
    const secret = await page.host.invoke(card ? "vault_copy_card_number" : "vault_copy_password", { itemId: item.id });
    if (typeof secret !== "string") throw null;
    await writeClipboard(secret);
  } catch (error) {
    copyFailed(cleanErrorMessage(error, fallback));
    return;
  }
  resetSearch();
  await dismissForCopy();
}

// Command+C: the username, or a card's holder.
export async function copySecondary() {
  const item = selectedItem();
  if (!item) return;
  const card = isCard(item);
  let text = "";
  if (card) {
    text = await page.host.invoke("vault_copy_card_holder", { itemId: item.id }).catch(() => "");
  } else {
    text = item.username;
  }
  text = trimmedText(text);
  if (!text) return;
  await copyAndDismiss(text, card ? "Failed to copy card holder name." : "Failed to copy username/email.");
}

// Command+T: the current TOTP code as shown, or a card's security code.
export async function copyOneTime() {
  const item = selectedItem();
  if (!item) return;
  const card = isCard(item);
  let text = "";
  if (card) {
    text = await page.host.invoke("vault_copy_card_cvv", { itemId: item.id }).catch(() => "");
  } else {
    text = state.totpCodes.get(item.id);
  }
  text = trimmedText(text);
  if (!text) return;
  await copyAndDismiss(text, card ? "Failed to copy card CVV." : "Failed to copy TOTP.");
}

// Command+O: the first URL in the default browser; the overlay stays.
export function openItemUrl() {
  const address = openableAddress(selectedItem());
  if (address) quietly(page.host.openUrl(address));
}
