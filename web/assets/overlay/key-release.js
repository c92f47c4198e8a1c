// Hiding the overlay while a key is still down makes WebKitGTK drop the
// first key press after the next show; actions that hide it wait for the
// keys to come up first (bounded, so a stuck key cannot keep it open).

const MAX_WAIT_MS = 1000;

// Follows the keys held down in `target`; returns `whenReleased()`, which
// resolves once none is.
export function trackKeys(target) {
  const held = new Set();
  let waiters = [];

  function settle() {
    if (held.size > 0) return;
    const pending = waiters;
    waiters = [];
    for (const resolve of pending) resolve();
  }

  target.addEventListener("keydown", (event) => held.add(event.code || event.key), true);
  target.addEventListener(
    "keyup",
    (event) => {
      held.delete(event.code || event.key);
      settle();
    },
    true,
  );
  target.addEventListener("blur", () => {
    held.clear();
    settle();
  });

  return function whenReleased() {
    if (held.size === 0) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        held.clear();
        settle();
      }, MAX_WAIT_MS);
      waiters.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  };
}
