// The launch-at-login switch, read from and written to the desktop's
// autostart entry.

import { els, page } from "./state.js";

export function install() {
  async function read() {
    const toggle = els.launch;
    if (!toggle) return;
    toggle.disabled = true;
    try {
      toggle.checked = (await page.host.autostart.isEnabled()) === true;
    } catch {
      console.error("Failed to read launch-at-login setting");
      toggle.checked = false;
    } finally {
      toggle.disabled = false;
    }
  }

  async function onChange() {
    const toggle = els.launch;
    const wanted = toggle.checked;
    toggle.disabled = true;
    try {
      await (wanted ? page.host.autostart.enable() : page.host.autostart.disable());
      toggle.checked = (await page.host.autostart.isEnabled()) === true;
    } catch {
      console.error("Failed to update launch-at-login setting");
      toggle.checked = !wanted;
    } finally {
      toggle.disabled = false;
    }
  }

  els.launch?.addEventListener("change", onChange);

  return { read };
}
