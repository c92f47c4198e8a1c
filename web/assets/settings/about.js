// The version row, the line that tells when the pages run without WebKit's
// sandbox, the terms link and the feedback link.

import { CHANGELOG_URL, SITE_URL } from "../shared/constants.js";
import { failureText } from "../shared/error-text.js";
import { setShown } from "../shared/page-kit.js";
import { versionRow } from "./settings-logic.js";
import { els, page, showError } from "./state.js";

function openInBrowser(url) {
  return (event) => {
    event.preventDefault();
    page.host.openUrl(url).catch((error) => console.error("Failed to open link", error));
  };
}

async function onTermsClick(event) {
  event.preventDefault();
  try {
    await page.host.invoke("open_terms");
  } catch (error) {
    showError(failureText(error) || "Failed to open Terms & License screen.");
  }
}

export function install() {
  // `flags` is null when they could not be read.
  async function fillVersionRow(flags) {
    const version = await page.host
      .getVersion()
      .then((value) => (typeof value === "string" ? value : ""))
      .catch(() => "");
    const row = versionRow(version, flags);
    if (els.version) els.version.textContent = row.text;
    setShown(els.versionRow, row.visible);
  }

  // Shown only on an answer that the sandbox is off; a failed question
  // claims nothing.
  Promise.resolve()
    .then(() => page.host.isSandboxed())
    .then((sandboxed) => setShown(els.sandboxRow, sandboxed === false))
    .catch(() => setShown(els.sandboxRow, false));

  if (els.version) els.version.href = CHANGELOG_URL;
  if (els.feedback) els.feedback.href = SITE_URL;
  els.terms?.addEventListener("click", onTermsClick);
  els.version?.addEventListener("click", openInBrowser(CHANGELOG_URL));
  els.feedback?.addEventListener("click", openInBrowser(SITE_URL));

  return { fillVersionRow };
}
