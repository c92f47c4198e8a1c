import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install } from "../../web/assets/overlay/site-icons.js";
import { state } from "../../web/assets/overlay/state.js";
import { settle } from "./support/fake-host.mjs";
import { overlayPage } from "./support/overlay-page.mjs";

describe("the site icons choice", () => {
  const cases = [
    { name: "on", answer: () => ({ showSiteIcons: true }), before: false, after: true },
    { name: "off", answer: () => ({ showSiteIcons: false }), before: true, after: false },
    { name: "not a boolean counts as off", answer: () => ({ showSiteIcons: "yes" }), before: true, after: false },
    {
      name: "an unreadable snapshot keeps what was read",
      answer: () => {
        throw new Error("no snapshot");
      },
      before: true,
      after: true,
    },
  ];
  for (const { name, answer, before, after } of cases) {
    test(name, async () => {
      overlayPage({ settings_get_snapshot: answer });
      state.showSiteIcons = before;
      await install().read();
      assert.equal(state.showSiteIcons, after);
    });
  }

  test("is off until read, and read again at every show", async () => {
    let shown = true;
    const { host } = overlayPage({ settings_get_snapshot: () => ({ showSiteIcons: shown }) });
    const fresh = await import(`../../web/assets/overlay/state.js?fresh=${Date.now()}`);
    assert.equal(fresh.state.showSiteIcons, false);
    install();
    shown = false;
    state.showSiteIcons = true;
    host.fire("overlay-shown");
    await settle();
    assert.equal(state.showSiteIcons, false);
    assert.equal(host.invoked("settings_get_snapshot").length, 1);
  });

  test("keep the icon service of the page's load, and load again when the account's changes", async () => {
    const EU = "https://icons.bitwarden.eu";
    let base = EU;
    overlayPage({ settings_get_snapshot: () => ({ showSiteIcons: true, siteIconBase: base }) });
    let reloads = 0;
    const icons = install({ reload: () => reloads++ });
    assert.equal(await icons.read(), false);
    assert.equal(state.siteIconBase, EU);
    assert.equal(await icons.read(), false, "the same service");
    base = "https://vault.example.com/icons";
    assert.equal(await icons.read(), true, "a self-hosted server after an EU one");
    assert.equal(reloads, 1);
    assert.equal(state.siteIconBase, EU, "this load's policy allows the EU service alone");
  });

  test("no icon service: no icons", async () => {
    overlayPage({ settings_get_snapshot: () => ({ showSiteIcons: true, siteIconBase: null }) });
    await install({ reload: () => assert.fail("reloaded") }).read();
    assert.equal(state.siteIconBase, null);
  });
});
