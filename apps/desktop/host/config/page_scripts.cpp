// The scripts injected at document start into every page of the host: the `__SHELL__` API the
// page uses in desktop mode (command calls, events) and the members of the host services.
#include "config/host_config.h"

namespace vexlora::host {

namespace {

// `__SHELL__` with `core.invoke` and `event.listen`. Calls travel as JSON text through the web
// view's script message channel and settle once with the host's reply.
constexpr const char* kGlobalApi = R"JS((function () {
  'use strict';
  if (window.__SHELL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vexlora_ipc;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const meta = window.__SHELL_METADATA__ || { windowLabel: 'main' };

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function invoke(cmd, args, options) {
    let message;
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) {
      const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { cmd: String(cmd), bytes: toBase64(bytes) };
    } else {
      message = { cmd: String(cmd), args: args === undefined ? {} : args };
    }
    return post(JSON.stringify(message)).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  const listeners = new Map();
  let nextListener = 1;
  function listen(event, handler) {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => {
      const set = listeners.get(event);
      if (set) set.delete(id);
    });
  }
  function once(event, handler) {
    let unlisten = null;
    let fired = false;
    const pending = listen(event, (e) => {
      if (fired) return;
      fired = true;
      if (unlisten) unlisten();
      handler(e);
    });
    pending.then((u) => { unlisten = u; if (fired) u(); });
    return pending;
  }
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const [id, handler] of Array.from(set)) {
      try { handler({ event, id, payload }); } catch (e) { console.error(e); }
    }
  }
  function emit(event, payload) {
    dispatch(event, payload);
    return Promise.resolve();
  }

  const currentWindow = Object.freeze({ label: meta.windowLabel });
  const shell = {
    core: Object.freeze({ invoke }),
    event: Object.freeze({ listen, once, emit, emitTo: (target, event, payload) => emit(event, payload) }),
    app: Object.freeze({
      getName: () => invoke('plugin:app|name', {}),
      getVersion: () => invoke('plugin:app|version', {}),
      getIdentifier: () => invoke('plugin:app|identifier', {}),
    }),
    window: Object.freeze({ getCurrentWindow: () => currentWindow }),
    webviewWindow: Object.freeze({ getCurrentWebviewWindow: () => currentWindow }),
    webview: Object.freeze({ getCurrentWebview: () => currentWindow }),
    dpi: Object.freeze({}), image: Object.freeze({}), menu: Object.freeze({}),
    mocks: Object.freeze({}), path: Object.freeze({}), tray: Object.freeze({}),
  };
  Object.defineProperty(window, '__SHELL__', { value: shell, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: Object.freeze({ dispatch }), enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

// Dialogs. `alert` shows a native message without waiting; `confirm` asks with Ok and Cancel
// and answers a promise of a boolean.
constexpr const char* kDialogApi = R"JS((function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  function opts(options) { return typeof options === 'string' ? { title: options } : (options || {}); }
  function message(text, options) {
    const o = opts(options);
    const buttons = o.okLabel ? { OkCustom: o.okLabel } : 'Ok';
    return invoke('plugin:dialog|message', { message: String(text), title: o.title, kind: o.kind, buttons });
  }
  function ask(text, options) {
    const o = opts(options);
    const custom = o.okLabel || o.cancelLabel;
    const buttons = custom ? { OkCancelCustom: [o.okLabel || 'Yes', o.cancelLabel || 'No'] } : 'YesNo';
    return invoke('plugin:dialog|message', { message: String(text), title: o.title, kind: o.kind, buttons })
      .then((pressed) => pressed === (custom ? (o.okLabel || 'Yes') : 'Yes'));
  }
  function confirm(text, options) {
    const o = opts(options);
    const custom = o.okLabel || o.cancelLabel;
    const buttons = custom ? { OkCancelCustom: [o.okLabel || 'Ok', o.cancelLabel || 'Cancel'] } : 'OkCancel';
    return invoke('plugin:dialog|message', { message: String(text), title: o.title, kind: o.kind, buttons })
      .then((pressed) => pressed === (custom ? (o.okLabel || 'Ok') : 'Ok'));
  }
  const open = (options) => invoke('plugin:dialog|open', { options: Object.freeze(Object.assign({}, options)) });
  const save = (options) => invoke('plugin:dialog|save', { options: Object.freeze(Object.assign({}, options)) });
  Object.defineProperty(shell, 'dialog', { value: Object.freeze({ ask, confirm, message, open, save }), enumerable: true });
  window.alert = function (text) { message(String(text)).catch(() => {}); };
  window.confirm = function (text) { return confirm(String(text)); };
})();
)JS";

// The file-system service, limited by its path scope to the application's own directories.
constexpr const char* kFsApi = R"JS((function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  const fs = {
    exists: (path) => invoke('plugin:fs|exists', { path: String(path) }),
    mkdir: (path, options) => invoke('plugin:fs|mkdir', { path: String(path), options: options || {} }),
    readDir: (path) => invoke('plugin:fs|read_dir', { path: String(path) }),
    readFile: (path) => invoke('plugin:fs|read_file', { path: String(path) }).then((b) => new Uint8Array(b)),
    readTextFile: (path) => invoke('plugin:fs|read_text_file', { path: String(path) }),
    writeFile: (path, data) => invoke('plugin:fs|write_file', { path: String(path), data: Array.from(data) }),
    writeTextFile: (path, text) =>
      invoke('plugin:fs|write_file', { path: String(path), data: Array.from(new TextEncoder().encode(String(text))) }),
    remove: (path) => invoke('plugin:fs|remove', { path: String(path) }),
  };
  Object.defineProperty(shell, 'fs', { value: Object.freeze(fs), enumerable: true });
})();
)JS";

// The shell service: open an address with the system's handler. Links with target "_blank" to
// web, mail and phone addresses open there too, never inside the page.
constexpr const char* kShellApi = R"JS((function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  const open = (path, openWith) => invoke('plugin:shell|open', { path: String(path), with: openWith });
  class EventEmitter {
    constructor() { this.handlers = new Map(); }
    on(event, handler) { (this.handlers.get(event) || this.handlers.set(event, []).get(event)).push(handler); return this; }
    emit(event, ...args) { for (const h of this.handlers.get(event) || []) h(...args); return true; }
  }
  class Child { constructor(pid) { this.pid = pid; } kill() { return invoke('plugin:shell|kill', { pid: this.pid }); } }
  class Command extends EventEmitter {
    constructor(program, args) { super(); this.program = program; this.args = args || []; }
    static create(program, args) { return new Command(program, args); }
    execute() { return invoke('plugin:shell|execute', { program: this.program, args: this.args }); }
    spawn() { return invoke('plugin:shell|spawn', { program: this.program, args: this.args }).then((pid) => new Child(pid)); }
  }
  Object.defineProperty(shell, 'shell', { value: Object.freeze({ Command, Child, EventEmitter, open }), enumerable: true });
  document.addEventListener('click', (e) => {
    const link = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(link.href)) return;
    e.preventDefault();
    open(link.href).catch(() => {});
  });
})();
)JS";

// The update service's members; no update service runs in the host, so its calls are refused.
constexpr const char* kUpdaterApi = R"JS((function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  class Update {
    constructor(meta) { Object.assign(this, meta); }
    downloadAndInstall() { return invoke('plugin:updater|download_and_install', {}); }
  }
  const check = (options) =>
    invoke('plugin:updater|check', Object.assign({}, options)).then((m) => (m ? new Update(m) : null));
  Object.defineProperty(shell, 'updater', { value: Object.freeze({ check, Update }), enumerable: true });
})();
)JS";

}  // namespace

// Kept apart from global_page_scripts, so whoever builds the page's script list has to add it. It
// needs neither the message channel nor `__SHELL__`, so its place among the other scripts does not
// matter, but it has to run before the page code that looks for the flag.
PageScript automation_page_script() {
    // A property defined with a value alone can be neither overwritten, deleted nor listed, so
    // page code cannot change the flag later. Running the line twice in one document is harmless,
    // because defining the same value again is accepted.
    return {"automation", "Object.defineProperty(window,'__VEXLORA_AUTOMATION__',{value:true});"};
}

// The service scripts all go through the `invoke` of the first one. `confirm("Quit?")` posts the
// command "plugin:dialog|message" with the buttons "OkCancel"; a reply {"ok":true,"value":"Ok"}
// resolves to "Ok", which the dialog script compares with "Ok" to give true. A reply without a
// true `ok` rejects the promise with its `error`. The command names must match the keys made by
// build_access_tables. Events are different: `emit` calls the page's own listeners directly and
// posts nothing, while `__SHELL_INTERNALS__.dispatch` is the entry for delivering an event from
// outside the script.
std::vector<PageScript> global_page_scripts() {
    // The global API must stay first. The other scripts read `window.__SHELL__` when they start
    // and return silently if it is missing, so one placed earlier would leave its member undefined
    // without an error; among themselves these four can change places. The `__SHELL__` object is
    // deliberately extensible while its members are frozen, since each service script still adds a
    // property to it. Each script should run once per document: the first one returns when
    // `__SHELL__` exists, but the others would try to redefine a fixed property and throw.
    return {{"global-api", kGlobalApi},
            {"dialog", kDialogApi},
            {"fs", kFsApi},
            {"shell", kShellApi},
            {"updater", kUpdaterApi}};
}

}  // namespace vexlora::host
