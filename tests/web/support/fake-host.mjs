// A stand-in for the page's host adapter (web/assets/shared/host.js) that
// records every request. `answers[command]` is the answer of an invoke: a
// value, or a function of the arguments that returns one, throws, or
// returns a promise. An unknown command answers null.

export function createFakeHost(answers = {}) {
  const calls = [];
  const listeners = new Map();
  const record = (kind, detail) => {
    calls.push({ kind, ...detail });
    return Promise.resolve(null);
  };
  const windowCalls = [];
  const windowOperation = (name) => () => {
    windowCalls.push(name);
    return Promise.resolve(null);
  };
  const currentWindow = {
    hide: windowOperation("hide"),
    show: windowOperation("show"),
    setFocus: windowOperation("setFocus"),
    onFocusChanged: (handler) => listeners.set("vantle:focus-changed", handler),
  };
  return {
    answers,
    calls,
    windowCalls,
    window: currentWindow,
    invoke(cmd, args = {}) {
      calls.push({ kind: "invoke", cmd, args });
      const answer = answers[cmd];
      try {
        return Promise.resolve(typeof answer === "function" ? answer(args) : (answer ?? null));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(name, handler) {
      listeners.set(name, handler);
      return Promise.resolve(() => listeners.delete(name));
    },
    emit: (event, payload) => record("emit", { event, payload }),
    writeClipboardText: (text) => record("clipboard", { text }),
    openUrl: (url) => record("open", { url }),
    // Delivers a native event to the page's listener.
    fire(name, payload = null) {
      return listeners.get(name)?.({ event: name, payload });
    },
    invoked(cmd) {
      return calls.filter((call) => call.kind === "invoke" && call.cmd === cmd);
    },
  };
}

// Lets every pending promise callback run.
export function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}
