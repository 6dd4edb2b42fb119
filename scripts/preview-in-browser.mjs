// The browser's side of scripts/preview-in-browser: drives Chromium over its
// DevTools protocol. Arguments: the preview's address, the DevTools port and
// the work folder holding site/.
import { readFileSync, writeFileSync, renameSync } from "node:fs";

const [url, devtoolsPort, work] = process.argv.slice(2);
const site = `${work}/site`;
const page = "soda-bread.html";
const source = `${site}/input/Kitchen/${page}`;

const targets = await (await fetch(`http://127.0.0.1:${devtoolsPort}/json/list`)).json();
const target = targets.find((t) => t.type === "page");
const socket = new WebSocket(target.webSocketDebuggerUrl);
await new Promise((resolve) => socket.addEventListener("open", resolve));

let nextId = 1;
const pending = new Map();
const listeners = [];
socket.addEventListener("message", (message) => {
  const data = JSON.parse(message.data);
  if (data.id && pending.has(data.id)) {
    pending.get(data.id)(data);
    pending.delete(data.id);
  } else if (data.method) {
    for (const listener of [...listeners]) listener(data);
  }
});
function send(method, params = {}) {
  const id = nextId++;
  socket.send(JSON.stringify({ id, method, params }));
  return new Promise((resolve) => pending.set(id, resolve));
}
function nextEvent(method, ms) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${method} within ${ms} ms`)), ms);
    const listener = (data) => {
      if (data.method !== method) return;
      clearTimeout(timer);
      listeners.splice(listeners.indexOf(listener), 1);
      resolve(data);
    };
    listeners.push(listener);
  });
}
async function evaluate(expression) {
  const answer = await send("Runtime.evaluate", { expression, returnByValue: true });
  return answer.result.result.value;
}
async function screenshot(name) {
  const shot = await send("Page.captureScreenshot", { format: "png" });
  writeFileSync(`${work}/${name}.png`, Buffer.from(shot.result.data, "base64"));
}
async function waitFor(expression, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = await evaluate(expression);
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`still false after ${ms} ms: ${expression}`);
}
function save(path, text) {
  // As editors save: written beside the file, then renamed over it.
  writeFileSync(`${path}.saving`, text);
  renameSync(`${path}.saving`, path);
}

let failures = 0;
function check(what, ok) {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (!ok) failures++;
}

await send("Page.enable");
await send("Runtime.enable");
let loaded = nextEvent("Page.loadEventFired", 10000);
await send("Page.navigate", { url: url + page });
await loaded;
check("the page loads from the preview",
      (await evaluate("document.title")) === "Soda bread in forty minutes");
await screenshot("1-before");

// An edit of the source page: the browser reloads by itself.
const mark = `Edited at ${new Date().toISOString()}`;
await evaluate("window.loadedBeforeTheEdit = true");
loaded = nextEvent("Page.loadEventFired", 10000);
const savedAt = Date.now();
save(source, readFileSync(source, "latin1").replace("</body>", `<p>${mark}</p>\n</body>`));
await loaded;
const reloadMs = Date.now() - savedAt;
check(`the browser reloaded ${reloadMs} ms after the save`,
      (await evaluate("window.loadedBeforeTheEdit")) === undefined);
check("the reloaded page shows the edit",
      await evaluate(`document.body.innerText.includes(${JSON.stringify(mark)})`));
await screenshot("2-reloaded");

// A build that fails: its error shows over the page, which stays.
const footer = `${site}/templates/footer.html`;
renameSync(footer, `${work}/footer.html`);
const error = await waitFor(
  "document.getElementById('tarnwell-build-error')?.textContent", 10000);
check(`the error shows over the page: "${error}"`, error.includes("footer.html"));
await screenshot("3-error");

// The next good build reloads the page, and the error is gone.
loaded = nextEvent("Page.loadEventFired", 10000);
renameSync(`${work}/footer.html`, footer);
await loaded;
check("after the next good build the error is gone",
      (await evaluate("document.getElementById('tarnwell-build-error')")) === null);
await screenshot("4-mended");

socket.close();
process.exit(failures === 0 ? 0 : 1);
