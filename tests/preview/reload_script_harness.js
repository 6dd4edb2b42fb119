// Runs the preview's reload script (the file named by the first argument)
// against a stand-in browser: an EventSource that the harness fails or
// opens at will, timers that the harness runs, and a page that notes a
// reload. Prints the streams opened, the waits asked for, and the reload.
const fs = require("fs");
const streams = [];
const timers = [];
class EventSource {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.listeners = {};
    streams.push(this);
  }
  addEventListener(name, listener) {
    (this.listeners[name] ||= []).push(listener);
  }
  fire(name) {
    (this.listeners[name] || []).forEach((listener) => listener({ data: "" }));
  }
}
EventSource.CLOSED = 2;
global.EventSource = EventSource;
global.setTimeout = (callback, delay) => timers.push([callback, delay]);
global.location = { reload: () => console.log("reloaded") };
global.document = {
  createElement: () => ({ style: {} }),
  documentElement: { appendChild: () => {} },
};
eval(fs.readFileSync(process.argv[2], "utf8"));

const last = () => streams[streams.length - 1];
const waits = [];
// The browser gives up seven times in a row, then a stream opens and gives
// up once more.
for (let i = 0; i < 8; ++i) {
  if (i === 7) last().fire("open");
  last().readyState = EventSource.CLOSED;
  last().fire("error");
  const [callback, delay] = timers.shift();
  waits.push(delay);
  callback();
}
// An error the browser recovers from by itself costs no new stream.
last().readyState = 0;
last().fire("error");
console.log(`streams ${streams.length} to ${last().url}, waits ${waits.join(" ")}, timers left ${timers.length}`);
last().fire("reload");
