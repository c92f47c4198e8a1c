// Replaces the global setTimeout and clearTimeout with a clock the test
// moves by hand. `restore()` puts the real ones back.

export function installFakeTimers() {
  const realSetTimeout = globalThis.setTimeout;
  const realClearTimeout = globalThis.clearTimeout;
  let now = 0;
  let nextId = 1;
  const pending = new Map();

  globalThis.setTimeout = (callback, delay = 0) => {
    const id = nextId++;
    pending.set(id, { at: now + Math.max(0, delay), callback });
    return id;
  };
  globalThis.clearTimeout = (id) => {
    pending.delete(id);
  };

  return {
    get now() {
      return now;
    },
    get pendingCount() {
      return pending.size;
    },
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...pending.entries()].filter(([, timer]) => timer.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, timer] = due;
        pending.delete(id);
        now = timer.at;
        timer.callback();
      }
      now = until;
    },
    restore() {
      globalThis.setTimeout = realSetTimeout;
      globalThis.clearTimeout = realClearTimeout;
    },
  };
}
