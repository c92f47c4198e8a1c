// The overlay page's elements on a fake document, bound into its state
// module with a fake host, a notice that records and a clean state.

import { bindElements, els, page, state } from "../../../web/assets/overlay/state.js";
import { FakeDocument, build } from "./fake-dom.mjs";
import { createFakeHost } from "./fake-host.mjs";

const ELEMENTS = [
  {
    tag: "main",
    className: "shell",
    children: [
      { id: "status-banner" },
      {
        tag: "section",
        id: "auth-view",
        children: [
          { tag: "h1", id: "auth-title" },
          {
            tag: "form",
            id: "login-form",
            children: [
              { tag: "input", id: "login-client-id" },
              { tag: "select", id: "login-region" },
              { tag: "input", id: "login-client-secret" },
              { tag: "button", id: "connect-button" },
            ],
          },
          {
            tag: "form",
            id: "unlock-form",
            className: "is-hidden",
            children: [
              { tag: "input", id: "unlock-password" },
              { tag: "button", id: "unlock-button" },
            ],
          },
        ],
      },
      {
        tag: "section",
        id: "results-view",
        className: "is-hidden",
        children: [
          { tag: "input", id: "search-input" },
          { tag: "span", id: "search-meta" },
          { id: "results-list" },
          { tag: "span", id: "results-announcer" },
        ],
      },
    ],
  },
];

// `answers` as for createFakeHost. Returns the host and the notices shown.
export function overlayPage(answers = {}) {
  const doc = new FakeDocument();
  build(doc, doc.body, ELEMENTS);
  bindElements(doc);
  const host = createFakeHost(answers);
  const notices = [];
  Object.assign(page, {
    host,
    window: host.window,
    userAgent: "X11; Linux",
    notice: {
      show: (text, options) => notices.push({ text, ...options }),
      hide: () => notices.push({ hidden: true }),
    },
  });
  Object.assign(state, { termsAccepted: true, vaultReady: true, idleMeta: "🔍" });
  return { doc, els, host, notices };
}

// Shows the results view, as the account check does for an unlocked vault.
export function showResultsView() {
  els.authView.classList.add("is-hidden");
  els.resultsView.classList.remove("is-hidden");
}
