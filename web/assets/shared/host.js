// The page side of the bridge to the native host (docs/bridge.md). This is
// the only module that knows how messages travel; the pages call the
// functions below and never touch the engine's objects themselves.

export const HOST_UNAVAILABLE = "The Vantle host is not available in this window.";
const UNREADABLE_ANSWER = "The Vantle host sent an answer this page cannot read.";
const UNSENDABLE_MESSAGE = "This request cannot be sent to the Vantle host.";
const FOCUS_CHANGED = "vantle:focus-changed";

function textOfRejection(error) {
  if (typeof error === "string") return error;
  if (error !== null && typeof error === "object" && typeof error.message === "string" && error.message) {
    return error.message;
  }
  return UNREADABLE_ANSWER;
}

function labelOfPage(location) {
  const path = String(location?.pathname ?? "");
  if (path.endsWith("/settings.html")) return "settings";
  if (path.endsWith("/terms.html")) return "terms";
  return "main";
}

// `scope` is the page's global object; tests pass a stand-in.
export function createHost(scope = globalThis) {
  const listeners = new Map();
  const closeHandlers = new Set();

  function messageHandler() {
    const handler = scope.webkit?.messageHandlers?.vantle;
    return handler && typeof handler.postMessage === "function" ? handler : null;
  }

  // Sends one message and unwraps the envelope: `ok` resolves, `err`
  // rejects with the raw failure value (an error object or a plain text).
  async function post(message) {
    const handler = messageHandler();
    if (!handler) throw HOST_UNAVAILABLE;
    let plain;
    try {
      // Only JSON travels; a value the engine cannot convert would leave
      // the request pending for ever.
      plain = JSON.parse(JSON.stringify(message));
    } catch {
      throw UNSENDABLE_MESSAGE;
    }
    let envelope;
    try {
      envelope = await handler.postMessage(plain);
    } catch (error) {
      throw textOfRejection(error);
    }
    if (envelope !== null && typeof envelope === "object") {
      if (Object.hasOwn(envelope, "ok")) return envelope.ok ?? null;
      if (Object.hasOwn(envelope, "err")) throw envelope.err;
    }
    throw UNREADABLE_ANSWER;
  }

  function deliver(name, payload) {
    const handlers = listeners.get(name);
    if (!handlers || handlers.size === 0) return false;
    for (const handler of [...handlers]) {
      try {
        const outcome = handler({ event: name, payload: payload ?? null });
        if (outcome && typeof outcome.catch === "function") {
          outcome.catch((error) => console.error(`Handler for "${name}" failed`, error));
        }
      } catch (error) {
        console.error(`Handler for "${name}" failed`, error);
      }
    }
    return true;
  }

  async function closeRequested() {
    let prevented = false;
    const event = {
      preventDefault() {
        prevented = true;
      },
    };
    for (const handler of [...closeHandlers]) {
      try {
        await handler(event);
      } catch (error) {
        console.error("Close handler failed", error);
      }
    }
    return prevented;
  }

  function installEventEntry() {
    scope.__vantleEvent = deliver;
  }

  function listen(name, handler) {
    installEventEntry();
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(handler);
    return Promise.resolve(() => listeners.get(name)?.delete(handler));
  }

  function hostOperation(op, args = {}) {
    return post({ kind: "host", op, args });
  }

  const currentWindow = {
    label: labelOfPage(scope.location),
    hide: () => hostOperation("window.hide"),
    show: () => hostOperation("window.show"),
    setFocus: () => hostOperation("window.setFocus"),
    close: () => hostOperation("window.close"),
    setSize: (width, height) => hostOperation("window.setSize", { width, height }),
    startDragging: () => hostOperation("window.startDragging"),
    innerSize: () => hostOperation("window.innerSize"),
    scaleFactor: () => hostOperation("window.scaleFactor"),
    isVisible: () => hostOperation("window.isVisible"),
    isFocused: () => hostOperation("window.isFocused"),
    // The handler receives `{payload}` with true on focus gain, false on loss.
    onFocusChanged: (handler) => listen(FOCUS_CHANGED, handler),
    // The handler receives an event with `preventDefault()`; the host waits
    // for it and keeps the window only when it was called.
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      scope.__vantleCloseRequested = closeRequested;
      return Promise.resolve(() => closeHandlers.delete(handler));
    },
  };

  return {
    invoke: (cmd, args = {}) => post({ kind: "invoke", cmd, args }),
    emit: (event, payload = null) => post({ kind: "emit", event, payload }),
    // Events reach every page; events for one window use the same path.
    listen,
    listenForWindow: listen,
    // Tells the host that the listeners are in place; it then delivers the
    // events it queued for this page.
    ready() {
      installEventEntry();
      return post({ kind: "ready" });
    },
    currentWindow: () => currentWindow,
    writeClipboardText: (text) => hostOperation("clipboard.writeText", { text }),
    openUrl: (url) => hostOperation("opener.openUrl", { url }),
    autostart: {
      isEnabled: () => hostOperation("autostart.isEnabled"),
      enable: () => hostOperation("autostart.enable"),
      disable: () => hostOperation("autostart.disable"),
    },
    getVersion: () => hostOperation("app.getVersion"),
    isSandboxed: () => hostOperation("app.isSandboxed"),
  };
}

export const host = createHost();
