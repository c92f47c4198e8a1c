import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  acceptFailureMessage,
  acceptedLine,
  declineFailureMessage,
  formatAcceptedAt,
} from "../../web/assets/terms/accepted-at.js";

const UTC = { locale: "en-US", timeZone: "UTC" };

describe("formatAcceptedAt", () => {
  const cases = [
    { name: "Unix seconds of midnight UTC", input: "1771200000", expected: "Feb 16, 2026" },
    { name: "seconds with blanks", input: " 1771200000 ", expected: "Feb 16, 2026" },
    { name: "date text", input: "2026-02-16T10:30:00Z", expected: "Feb 16, 2026" },
    { name: "not a date stays as stored", input: " last tuesday ", expected: " last tuesday " },
  ];
  for (const { name, input, expected } of cases) test(name, () => assert.equal(formatAcceptedAt(input, UTC), expected));
  test("accepted line", () => {
    assert.equal(acceptedLine("1771200000", UTC), "Already accepted on Feb 16, 2026");
    assert.equal(acceptedLine(null, UTC), "Already accepted on unknown date");
    assert.equal(acceptedLine("", UTC), "Already accepted on unknown date");
  });
});

describe("acceptFailureMessage", () => {
  const cases = [
    ["Failed to save preferences: disk full", "Failed to save preferences: disk full"],
    [{ message: "from object" }, "from object"],
    [{ message: 404 }, "404"],
    [{ kind: "failed" }, "Failed to save acceptance."],
    [null, "Failed to save acceptance."],
    ["", "Failed to save acceptance."],
  ];
  for (const [error, expected] of cases) test(JSON.stringify(error), () => assert.equal(acceptFailureMessage(error), expected));
});

describe("declineFailureMessage", () => {
  const tail = ". The earlier acceptance stays stored, so Vantle will not ask again at its next start. Press Quit to close Vantle.";
  const cases = [
    ["Is a directory", `Your answer could not be saved (Is a directory)${tail}`],
    [{ message: "No space left on device" }, `Your answer could not be saved (No space left on device)${tail}`],
    [null, `Your answer could not be saved${tail}`],
    ["  ", `Your answer could not be saved${tail}`],
  ];
  for (const [error, expected] of cases) test(JSON.stringify(error), () => assert.equal(declineFailureMessage(error), expected));
});
