// The privacy rows: clearing the clipboard after a copy, ending the session
// when the screen locks, the overlay's site icons, and typing logins. Each change is saved
// at once; a refused one puts the control back and says why.

import { choiceFailureMessage, clipboardClearSeconds, clipboardClearToShow } from "./settings-logic.js";
import { els, hideError, page, showError } from "./state.js";

// Sends one choice with its control disabled meanwhile; on failure the
// control shows `previous` again.
async function save(control, command, args, restore) {
  hideError();
  control.disabled = true;
  try {
    await page.host.invoke(command, args);
    return true;
  } catch (error) {
    restore();
    showError(choiceFailureMessage(error));
    return false;
  } finally {
    control.disabled = false;
  }
}

function installSwitch(toggle, command) {
  toggle?.addEventListener("change", () => {
    const enabled = toggle.checked;
    save(toggle, command, { enabled }, () => {
      toggle.checked = !enabled;
    });
  });
}

export function install() {
  let clearValue = "";

  function show(snapshot) {
    clearValue = clipboardClearToShow(snapshot?.clipboardClearSec);
    if (els.clipboardClear) els.clipboardClear.value = clearValue;
    if (els.lockOnScreenLock) els.lockOnScreenLock.checked = snapshot?.lockOnScreenLock === true;
    if (els.showSiteIcons) els.showSiteIcons.checked = snapshot?.showSiteIcons !== false;
    if (els.typingEnabled) els.typingEnabled.checked = snapshot?.typingEnabled !== false;
  }

  els.clipboardClear?.addEventListener("change", async () => {
    const select = els.clipboardClear;
    const value = select.value;
    const saved = await save(select, "settings_set_clipboard_clear", { seconds: clipboardClearSeconds(value) }, () => {
      select.value = clearValue;
    });
    if (saved) clearValue = value;
  });
  installSwitch(els.lockOnScreenLock, "settings_set_lock_on_screen_lock");
  installSwitch(els.showSiteIcons, "settings_set_show_site_icons");
  installSwitch(els.typingEnabled, "settings_set_typing");

  return { show };
}
