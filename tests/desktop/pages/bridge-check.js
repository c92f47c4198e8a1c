// Runs the bridge checks once the page is ready. Each finding is one line,
// "VANTLE-CHECK <name> <PASS|FAIL> <detail>", then "VANTLE-CHECK done",
// sent as a desktop notification (the tests run a stub server) and to the
// console.
import { host } from "/assets/shared/host.js";

function print(line) {
  console.log(`VANTLE-CHECK ${line}`);
  host.invoke("notify_system_error", { message: `VANTLE-CHECK ${line}` }).catch(() => {});
}
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const received = [];
async function listenAll(names) {
  for (const name of names) await host.listen(name, (event) => received.push({ name, payload: event.payload }));
}

async function until(predicate, ms = 3000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return true;
    await wait(25);
  }
  return predicate();
}

async function check(name, body) {
  try {
    const detail = await body();
    print(`${name} PASS ${JSON.stringify(detail ?? null)}`);
  } catch (error) {
    print(`${name} FAIL ${typeof error === "string" ? error : JSON.stringify(error) ?? String(error)}`);
  }
}

function expect(condition, detail) {
  if (!condition) throw detail;
}

async function runChecks() {
  await check("invoke", async () => {
    const flags = await host.invoke("app_get_flags", {});
    expect(flags && typeof flags === "object", `flags: ${JSON.stringify(flags)}`);
    return flags;
  });
  await check("invoke-error", async () => {
    try {
      await host.invoke("no_such_command", {});
    } catch (error) {
      expect(error === "command no_such_command not found", `rejected with ${JSON.stringify(error)}`);
      return error;
    }
    throw "no rejection";
  });
  await check("emit", async () => {
    const payload = { text: "a'b\"c</script>\u00e9", n: 7 };
    await host.emit("test-ping", payload);
    expect(await until(() => received.some((e) => e.name === "test-ping")), "no test-ping came back");
    const got = received.find((e) => e.name === "test-ping").payload;
    // Key order is not kept across the engine's message passing.
    expect(got.text === payload.text && got.n === payload.n && Object.keys(got).length === 2,
      `payload ${JSON.stringify(got)}`);
    return got;
  });
  await check("resize", async () => {
    const win = host.currentWindow();
    await win.setSize(400, 180);
    expect(await until(() => window.innerWidth === 400 && window.innerHeight === 180),
      `inner ${window.innerWidth}x${window.innerHeight}`);
    const size = await win.innerSize();
    const scale = await win.scaleFactor();
    expect(size.width === 400 * scale && size.height === 180 * scale, `innerSize ${JSON.stringify(size)}`);
    return { size, scale };
  });
  await check("native-events", async () => {
    await host.invoke("dismiss_overlay_main_only", {});
    expect(await until(() => received.some((e) => e.name === "overlay-hidden")), "no overlay-hidden");
    const hidden = await host.currentWindow().isVisible();
    expect(hidden === false, `isVisible after dismiss: ${hidden}`);
    await host.invoke("show_main", {});
    expect(await until(() => received.some((e) => e.name === "overlay-shown")), "no overlay-shown");
    const shown = await host.currentWindow().isVisible();
    expect(shown === true, `isVisible after show_main: ${shown}`);
    return received.map((e) => e.name);
  });
  await check("refused", async () => {
    const refused = [];
    for (const op of ["window.setPosition", "window.setAlwaysOnTop", "clipboard.readText", "window.create", "no.such"]) {
      try {
        await window.webkit.messageHandlers.vantle.postMessage({ kind: "host", op, args: {} }).then((envelope) => {
          if (!envelope || envelope.err !== `permission denied: ${op}`) throw `${op}: ${JSON.stringify(envelope)}`;
        });
        refused.push(op);
      } catch (error) {
        throw typeof error === "string" ? error : String(error);
      }
    }
    return refused;
  });
  await check("version", async () => {
    const version = await host.getVersion();
    // The shell script compares it with the version the build declares.
    expect(/^\d+\.\d+\.\d+$/.test(version), `version ${version}`);
    return version;
  });
  await check("sandbox", async () => {
    const sandboxed = await host.isSandboxed();
    // The shell script knows whether this system lets the sandbox run.
    expect(typeof sandboxed === "boolean", `sandboxed ${sandboxed}`);
    return sandboxed;
  });
  await check("bad-message", async () => {
    const envelope = await window.webkit.messageHandlers.vantle.postMessage({ kind: "nonsense" });
    expect(envelope && typeof envelope.err === "string", JSON.stringify(envelope));
    return envelope.err;
  });
  await check("open-url", async () => {
    await host.openUrl("https://example.test/a?b=1&c=%20d");
    const refused = [];
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/"]) {
      try {
        await host.openUrl(url);
      } catch (error) {
        refused.push(url);
        continue;
      }
      throw `${url} was opened`;
    }
    return refused;
  });
  await check("autostart", async () => {
    const seen = [];
    await host.autostart.enable();
    seen.push(await host.autostart.isEnabled());
    await host.autostart.disable();
    seen.push(await host.autostart.isEnabled());
    await host.autostart.enable();
    seen.push(await host.autostart.isEnabled());
    expect(JSON.stringify(seen) === "[true,false,true]", `isEnabled ${JSON.stringify(seen)}`);
    return seen;
  });
  await host.invoke("notify_system_error", { message: "  <b>Tom & Jerry</b>  " });
  print("done");
}

// The program lets a page put on the clipboard only what it read of the
// vault in a live session: the page unlocks (with the test's fake bw) and
// searches before it copies.
async function copyTyped(text) {
  await host.invoke("bw_unlock", { password: "pw" });
  await host.invoke("vault_search", { query: "" });
  await host.writeClipboardText(text);
}

// Actions the shell tests trigger with plain keys.
async function onKey(event) {
  if (event.key === "F3") print(`typed ${JSON.stringify(document.getElementById("typed").value)}`);
}

document.addEventListener("keydown", (event) => {
  onKey(event);
  // Hides from keydown on purpose: the next keys typed after a show must not be lost.
  if (event.key === "Escape") host.invoke("dismiss_overlay_main_only", {});
  if (event.key === "Enter") {
    copyTyped(document.getElementById("typed").value).then(
      () => host.invoke("dismiss_overlay_for_copy", {}),
      (error) => print(`clipboard FAIL ${error}`));
  }
});

await listenAll(["test-ping", "overlay-hidden", "overlay-shown", "vantle:focus-changed"]);
await host.listen("overlay-shown", () => {
  document.getElementById("typed").value = "";
  document.getElementById("typed").focus();
});
await host.ready();
print("ready");
runChecks();
