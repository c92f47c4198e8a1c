// The terms stand-in's behaviour, kept out of the page: the pages allow no
// inline script.
import { host } from "/assets/shared/host.js";

let requests = 0;
const report = (line) => host.invoke("notify_system_error", { message: `VANTLE-CHECK ${line}` });
await host.currentWindow().onCloseRequested(async (event) => {
  requests += 1;
  // Answered late on purpose: the host waits for the handler.
  await new Promise((resolve) => setTimeout(resolve, 300));
  if (requests === 1) event.preventDefault();
  await report(`close-requested ${requests}`);
});
await host.ready();
await report("terms-ready");
