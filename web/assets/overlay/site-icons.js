// Whether result tiles show site icons: each icon tells the icon service a
// site the user has an account on, so the user may switch them off in the
// settings. The choice is read at start and at every show of the overlay,
// which is where a change made in the settings window meets this page.

import { quietly } from "../shared/page-kit.js";
import { page, state } from "./state.js";

export function install() {
  async function read() {
    try {
      const snapshot = await page.host.invoke("settings_get_snapshot");
      state.showSiteIcons = snapshot?.showSiteIcons === true;
    } catch {
      // Keep what was read before.
    }
  }

  page.host.listen("overlay-shown", () => quietly(read()));
  return { read };
}
