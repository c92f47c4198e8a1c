// The "Bitwarden CLI" row: the full path of bw for a user whose bw is where
// the program does not look. Saved when the text is changed (Enter or
// leaving the field); a path the native side refuses stays in the field,
// marked, with why in the error line. VANTLE_BW_PATH wins while it is set.

import { choiceFailureMessage } from "./settings-logic.js";
import { els, hideError, page, showError } from "./state.js";

const HINT = "Empty: Vantle looks for bw. VANTLE_BW_PATH, when set, wins over this field.";

function overrideNote(override) {
  return override ? `VANTLE_BW_PATH is set (${override}) and wins over this field.` : HINT;
}

export function install() {
  const input = els.bwPath;

  function showSaved(path) {
    if (!input) return;
    input.value = typeof path === "string" ? path : "";
    input.removeAttribute("aria-invalid");
  }

  function show(snapshot) {
    // Leave a refused path the user is still correcting alone.
    if (input && input.getAttribute("aria-invalid") !== "true" && els.doc?.activeElement !== input) {
      showSaved(snapshot?.bwPath);
    }
    if (els.bwPathNote) els.bwPathNote.textContent = overrideNote(snapshot?.bwPathOverride);
  }

  input?.addEventListener("change", async () => {
    hideError();
    // Read-only rather than disabled: the field keeps the focus.
    input.readOnly = true;
    try {
      showSaved(await page.host.invoke("settings_set_bw_path", { path: input.value }));
    } catch (error) {
      input.setAttribute("aria-invalid", "true");
      showError(choiceFailureMessage(error));
    } finally {
      input.readOnly = false;
    }
  });

  return { show };
}
