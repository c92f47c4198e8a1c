// Whether result tiles show site icons, and from where: each icon tells the
// icon service a site the user has an account on, so the user may switch
// them off in the settings, and they come from the icon service of the
// account's own server (the snapshot's siteIconBase). Each page load gets a
// content policy that allows that service's origin alone, and a page keeps
// the policy it was loaded with; so the service read at load is kept, and
// when the account's server changes it (a sign-in elsewhere, or the first
// status of a self-hosted or EU account) the page loads again. The choice
// is read at start, once the status is known, and at every show of the
// overlay, which is where a change made in the settings window meets this
// page.

import { quietly } from "../shared/page-kit.js";
import { page, state } from "./state.js";

// `reload` loads the page again (replaced in tests).
export function install({ reload = () => window.location.reload() } = {}) {
  // Undefined until the first read.
  let loadedBase;

  // Resolves true when the page is loading again.
  async function read() {
    let snapshot;
    try {
      snapshot = await page.host.invoke("settings_get_snapshot");
    } catch {
      return false; // Keep what was read before.
    }
    state.showSiteIcons = snapshot?.showSiteIcons === true;
    const base = typeof snapshot?.siteIconBase === "string" ? snapshot.siteIconBase : null;
    if (loadedBase === undefined) {
      loadedBase = base;
      state.siteIconBase = base;
      return false;
    }
    if (base === loadedBase) return false;
    reload();
    return true;
  }

  page.host.listen("overlay-shown", () => quietly(read()));
  return { read };
}
