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
});
