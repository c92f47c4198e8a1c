// Hiding the overlay while a key is still down makes WebKitGTK drop the
// first key press after the next show; actions that hide it wait for the
// keys to come up first (bounded, so a stuck key cannot keep it open).

const MAX_WAIT_MS = 1000;
const held = new Set();
let waiters = [];

function settle() {
  if (held.size > 0) return;
  const pending = waiters;
  waiters = [];
  for (const resolve of pending) resolve();
}

export function trackKeys(target) {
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
}

export function whenKeysReleased() {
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
}
