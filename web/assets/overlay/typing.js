// Typing the selected item's fields into the window the user came from. The
// native side hides the overlay, types, and answers once it is done; the
// secrets never reach this page. When typing stops short the overlay comes
// back with what was not typed and why.

import { cleanErrorMessage } from "./error-message.js";
import { isCard } from "./item-kind.js";
import { page } from "./state.js";

// Wiring: `results` (settled, selected, reset), `terms` (ensureAccepted),
// `status` (hide), `failed(message, { route })` (shows a refusal with the
// overlay in front, and the form its words ask for when `route`) and `whenKeysReleased()`: the keys of the shortcut must be up, or
// the target would see them held while the text arrives.
export function install({ results, terms, status, failed, whenKeysReleased }) {
  async function typeSelected(command, fallback) {
    if (!terms.ensureAccepted()) return;
    await results.settled();
    const item = results.selected();
    if (!item) return;
    status.hide();
    await whenKeysReleased();
    try {
      await page.host.invoke(command, { itemId: item.id });
    } catch (error) {
      // Typing that stopped ("failed") is told as it is, with what was not
      // typed: "the vault was locked" names no form to go to, and a session
      // that ended brings its own event, which shows the form.
      failed(cleanErrorMessage(error, fallback(item)), { route: error?.kind !== "failed" });
      return;
    }
    results.reset();
  }

  // Shift+Enter: the password, or a card's number.
  function typePrimary() {
    return typeSelected("type_password", (item) =>
      isCard(item) ? "Failed to type card number." : "Failed to type password.",
    );
  }

  // Command+Shift+V: the username, Tab and the password; a card's holder,
  // Tab and number.
  function typeLogin() {
    return typeSelected("type_login", (item) =>
      isCard(item) ? "Failed to type card holder name and number." : "Failed to type username and password.",
    );
  }

  return { typePrimary, typeLogin };
}
