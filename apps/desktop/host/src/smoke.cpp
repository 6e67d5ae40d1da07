// Smoke mode: the page's kernel flag, then a self-test of invoke, refusals and the policy.
#include "src/smoke.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "src/logging.h"

namespace vexlora::host {

namespace {

// Drives a running host through a chain of checks and exits with a verdict. start_smoke_watch
// queues poll, which waits for the page's kernel flag, runs the self-test and judges its report
// and the rebuilt menu. Without `keys` the run passes there; otherwise it goes on through menu
// event, confirmation, open dialog and save dialog, and an outside driver must quit the host. Each
// step starts the next from a callback and waits with run_later, so the event loop stays free; the
// shared Watch carries the state between them.
struct Watch {
    platform::App* app = nullptr;
    // Set by start_smoke_watch for the boot, menu and confirmation waits together; page_step then
    // replaces it with a fresh limit for each dialog.
    std::chrono::steady_clock::time_point deadline;
    bool keys = false;  // stay for the key and second-launch checks driven from outside
};

// Ends the run with exit code 0 for a pass, 1 for a wrong answer or a missing window, and 2 for a
// wait that ran out. The reason is logged only on failure. Callers must return afterwards without
// scheduling another round.
void finish(platform::App& app, int code, const std::string& why) {
    if (code == 0)
        log_info("host smoke: passed");
    else
        log_error("host smoke: failed: " + why);
    app.exit(code);
}

// Starts `start` in the page and polls `state` every 200 ms until it is no longer "pending".
void page_step(std::shared_ptr<Watch> watch, std::string start, std::string state, std::string what,
               std::function<void(const std::string&)> done) {
    platform::App& app = *watch->app;
    auto main = platform::main_window(app);
    if (!main) return finish(app, 1, "no main window");
    // Each dialog step gets its own 30 seconds, however much of the start-up limit is already
    // used. With 200 ms between rounds that allows at most about 150 polls.
    watch->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The function has to reschedule itself, so it lives behind a shared pointer and captures
    // itself only weakly. A strong capture would form a cycle that is never freed.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [watch, state, what, done, weak = std::weak_ptr<std::function<void()>>(poll)] {
        platform::App& app = *watch->app;
        if (std::chrono::steady_clock::now() > watch->deadline)
            return finish(app, 2, what + " was not answered in time");
        auto main = platform::main_window(app);
        if (!main) return finish(app, 1, "no main window");
        // The pending answer keeps the poll alive; nothing else holds it between rounds.
        main->webview->call_async_function(
            state,
            [watch, done, self = weak.lock()](std::optional<std::string> value, std::string) {
                // A missing value becomes the empty string, which is not "pending", so it ends the
                // wait and is handed to `done` like any other final state.
                const std::string got = value.value_or("");
                if (got == "pending") return watch->app->run_later(200, [self] { (*self)(); });
                done(got);
            });
    };
    // The value returned by the start script is ignored, because the outcome is read later through
    // `state`. This callback holds the strong reference that keeps the poll function alive until
    // its first round.
    main->webview->call_async_function(start,
                                       [what, poll](std::optional<std::string>, std::string) {
                                           log_info("host smoke: " + what + " asked");
                                           (*poll)();
                                       });
}

// Save as: the driver types a new path into the save dialog; the page writes the opened text there.
void ask_save(std::shared_ptr<Watch> watch) {
    // The script sets the state to 'pending' before it invokes the command and returns without
    // awaiting the dialog; polling then sees 'cancelled', 'saved' with the path, or 'rejected'
    // with the error. The content comes from window.__smokeText, which ask_open must have filled
    // earlier.
    page_step(watch, R"JS(
window.__smokeSave = 'pending';
window.__SHELL__.core.invoke('save_file_dialog', {}).then(async (p) => {
  if (!p) { window.__smokeSave = 'cancelled'; return; }
  await window.__SHELL__.core.invoke('write_dxf_file', { path: p, content: window.__smokeText });
  window.__smokeSave = 'saved ' + p;
}).catch((e) => { window.__smokeSave = 'rejected: ' + e; });
return 'asked';
)JS",
              "return String(window.__smokeSave);", "save dialog",
              [watch](const std::string& state) {
                  // The outcome is logged but not judged here, so a cancelled save also moves on
                  // to the final wait.
                  log_info("host smoke: " + state);
                  // The driver now checks a second launch, then quits through the menu.
                  watch->app->run_later(60000, [watch] {
                      // Reaching this timer means that the host is still running after 60 seconds,
                      // hence the timeout code. In a run with keys no step reports a pass through
                      // finish; the host is expected to be gone by then.
                      finish(*watch->app, 2, "the driver did not quit the host through its menu");
                  });
              });
}

// The native open road: the driver types a path into the host's open dialog; the result comes
// back through the page-global callback, whose file the page reads.
void ask_open(std::shared_ptr<Watch> watch) {
    // The callback is installed before the command is invoked, since the result arrives through it
    // and not through the promise. It replaces the page's own handler, which the self-test has
    // used by then. The byte count is taken from the encoded text, so "图" counts as 3 although its
    // string length is 1.
    page_step(watch, R"JS(
window.__smokeOpen = 'pending';
window.__vexlora_open_result = (p, n, e) => {
  if (!p) { window.__smokeOpen = JSON.stringify({ n, e }); return; }
  window.__SHELL__.core.invoke('read_dxf_file', { path: p }).then((t) => {
    window.__smokeText = t;
    window.__smokeOpen = JSON.stringify({ n, e, bytes: new TextEncoder().encode(t).length });
  }, (err) => { window.__smokeOpen = 'read failed: ' + err; });
};
window.__SHELL__.core.invoke('native_open_dxf', {}).catch((e) => { window.__smokeOpen = 'rejected: ' + e; });
return 'asked';
)JS",
              "return String(window.__smokeOpen);", "open dialog",
              [watch](const std::string& state) {
                  log_info("host smoke: opened " + state);
                  // Saving comes after opening because the save step writes the text that the open
                  // step stored in the page.
                  ask_save(watch);
              });
}

// The page's confirm() goes through the native message dialog; the driver presses Return on it,
// which is its default button, Ok.
void wait_for_confirmation(std::shared_ptr<Watch> watch) {
    platform::App& app = *watch->app;
    // This limit is still the one from start_smoke_watch, so time spent on booting and on the menu
    // event is already used up.
    if (std::chrono::steady_clock::now() > watch->deadline)
        return finish(app, 2, "the confirmation dialog was not answered in time");
    auto main = platform::main_window(app);
    if (!main) return finish(app, 1, "no main window");
    main->webview->call_async_function(
        "return String(window.__smokeConfirm);",
        [watch](std::optional<std::string> value, std::string) {
            platform::App& app = *watch->app;
            // An absent value turns into the empty string and fails the comparison with "true"
            // below; only "pending" leads to another round.
            const std::string state = value.value_or("");
            if (state == "pending")
                return app.run_later(200, [watch] { wait_for_confirmation(watch); });
            // The page stores String(v), so Cancel would arrive as "false", and a rejected promise
            // as text that begins with "error". Both fail the run with code 1.
            if (state != "true") return finish(app, 1, "confirm() answered " + state + " for Ok");
            log_info("host smoke: confirm answered true");
            ask_open(watch);
        });
}

void ask_confirmation(std::shared_ptr<Watch> watch) {
    platform::App& app = *watch->app;
    auto main = platform::main_window(app);
    if (!main) return finish(app, 1, "no main window");
    // Promise.resolve lets the script handle confirm() whether it answers with a plain boolean or
    // with a promise. 'pending' is written first, so the waiting step never reads an undefined
    // state.
    main->webview->call_async_function(
        "window.__smokeConfirm = 'pending';"
        "Promise.resolve(window.confirm('smoke: press Ok')).then("
        "  (v) => { window.__smokeConfirm = String(v); }, (e) => { window.__smokeConfirm = 'error "
        "' + e; });"
        "return 'asked';",
        [watch](std::optional<std::string>, std::string) {
            log_info("host smoke: confirm dialog open");
            wait_for_confirmation(watch);
        });
}

// Waits until the page's "menu-new-window" listener has run, which only a menu pick causes.
void wait_for_menu_event(std::shared_ptr<Watch> watch) {
    platform::App& app = *watch->app;
    if (std::chrono::steady_clock::now() > watch->deadline)
        return finish(app, 2, "no menu event reached the page in time");
    auto main = platform::main_window(app);
    if (!main) return finish(app, 1, "no main window");
    // The counter is raised by the listener that the self-test registered. Until the first event
    // it is undefined, and `|| 0` makes the answer "0".
    main->webview->call_async_function(
        "return String(window.__smokeMenuEvent || 0);",
        [watch](std::optional<std::string> value, std::string) {
            platform::App& app = *watch->app;
            const std::string count = value.value_or("0");
            // An empty answer is treated like "0", so the wait goes on; any other text, such as
            // "1" after one menu pick, counts as arrived.
            if (count != "0" && !count.empty()) {
                log_info("host smoke: menu accelerator reached the page");
                ask_confirmation(watch);
                return;
            }
            app.run_later(200, [watch] { wait_for_menu_event(watch); });
        });
}

// One round of waiting for the kernel flag. An empty or unfamiliar state schedules the next round
// after 200 ms, "error" fails at once, and "1" leaves the loop and starts the self-test, which
// therefore runs once.
void poll(std::shared_ptr<Watch> watch) {
    platform::App& app = *watch->app;
    if (std::chrono::steady_clock::now() > watch->deadline) {
        finish(app, 2, "the page did not report a booted kernel in time");
        return;
    }
    auto main = platform::main_window(app);
    if (!main) {
        finish(app, 1, "no main window");
        return;
    }
    main->webview->call_async_function(
        "return document.documentElement.dataset.kernelReady || '';",
        [watch](std::optional<std::string> value, std::string) {
            platform::App& app = *watch->app;
            const std::string state = value.value_or("");
            if (state == "error") {
                finish(app, 1, "the page reported a kernel error");
                return;
            }
            if (state != "1") {
                app.run_later(200, [watch] { poll(watch); });
                return;
            }
            log_info("host smoke: the page booted its kernel");
            // The window is looked up again because it may have closed while the page was
            // answering.
            auto main = platform::main_window(app);
            if (!main) return finish(app, 1, "no main window");
            main->webview->call_async_function(
                smoke_self_test_script(),
                [watch](std::optional<std::string> report, std::string error) {
                    platform::App& app = *watch->app;
                    // No report at all means that the script itself failed; failures of single
                    // checks are caught inside it and appear as text in the report.
                    if (!report) return finish(app, 1, "self-test did not run: " + error);
                    log_info("host smoke: self-test " + *report);
                    if (auto why = judge_smoke_report(*report)) return finish(app, 1, *why);
                    // The self-test ends by switching the locale to English, so the host's menu
                    // must by now begin with "File". This confirms the effect on the host side,
                    // where the report shows only that the command answered null.
                    const platform::Menu menu = app.app_menu();
                    if (!menu || menu->submenus.empty() || menu->submenus[0].title != "File")
                        return finish(app, 1, "set_app_locale did not install the English menu");
                    log_info("host smoke: menu rebuilt in English");
                    // A run without keys ends here with a pass; the remaining steps need someone
                    // outside to press keys and fill in dialogs.
                    if (!watch->keys) return finish(app, 0, "");
                    log_info("host smoke: ready for keys");
                    wait_for_menu_event(watch);
                });
        });
}

}  // namespace

// Returns one script whose checks each store their outcome under a key of `out`. Expected refusals
// are recorded as text instead of thrown, so one rejected command does not stop the later checks.
// The menu listener must be registered here, because wait_for_menu_event only reads its counter.
// The drawing for the open check holds a single LINE, which is why one entity and the tabs
// "Drawing1" and "road.dxf" are expected. A change to a key or its text must be matched in
// judge_smoke_report.
const std::string& smoke_self_test_script() {
    static const std::string script = R"JS(
const out = {};
const shell = window.__SHELL__;
if (!shell || typeof shell.core.invoke !== 'function') return JSON.stringify({ shell: 'missing' });
out.shell = 'present';
try {
  const v = await shell.core.invoke('debug_log', { msg: 'smoke self-test' });
  out.debugLog = v === null ? 'null' : JSON.stringify(v);
} catch (e) { out.debugLog = 'rejected: ' + e; }
try { await shell.core.invoke('x', {}); out.unknown = 'resolved'; } catch (e) { out.unknown = String(e); }
try { await shell.core.invoke('debug_log', {}); out.badArgs = 'resolved'; } catch (e) { out.badArgs = String(e); }
try { await shell.core.invoke('plugin:dialog|confirm', {}); out.acl = 'resolved'; } catch (e) { out.acl = String(e); }
try {
  await shell.core.invoke('plugin:dialog|message', { message: 'x', buttons: { OkCancelCustom: [1, 2] } });
  out.malformed = 'resolved';
} catch (e) { out.malformed = String(e).startsWith('invalid call: ') ? 'rejected' : String(e); }
out.inlineScript = await new Promise((resolve) => {
  window.__smokeInline = 'blocked';
  const s = document.createElement('script');
  s.textContent = "window.__smokeInline = 'ran';";
  document.head.appendChild(s);
  setTimeout(() => resolve(window.__smokeInline), 300);
});
out.webAssembly = typeof WebAssembly === 'object' ? 'present' : 'missing';
// Which drawing road the web view gives the page: the GPU path, or Canvas 2D without WebGL2.
out.renderBackend = window.__cad_test_hooks?.renderBackend?.() ?? 'unknown';
// File roads: an upload, a save over it and the read back; a path nobody chose is refused; the
// DWG road through the converter the driver put on PATH.
try {
  const text = '  0\nSECTION\n  8\n图层一\r\n  0\nEOF\n';
  const upload = await shell.core.invoke('write_temp_bytes', { fileName: 'C:\\smoke\\up.dxf', base64: btoa('0\nEOF\n') });
  const first = await shell.core.invoke('read_dxf_file', { path: upload });
  const saved = await shell.core.invoke('write_dxf_file', { path: upload, content: text });
  const back = await shell.core.invoke('read_dxf_file', { path: upload });
  out.fileRoundTrip = upload.endsWith('/up.dxf') && first === '0\nEOF\n' && saved === null && back === text
    ? 'same' : JSON.stringify([upload, first, saved, back]);
} catch (e) { out.fileRoundTrip = 'rejected: ' + e; }
try { await shell.core.invoke('read_dxf_file', { path: '/etc/hostname' }); out.notChosen = 'resolved'; } catch (e) { out.notChosen = String(e); }
try {
  const c = await shell.core.invoke('check_dwg_converter', {});
  out.converter = `${c.available} ${c.tool} ${c.isOda} ${c.candidates.length}`;
  const dwg = await shell.core.invoke('write_temp_bytes', { fileName: 'plan.DWG', base64: btoa('AC1015') });
  out.dwg = JSON.stringify(await shell.core.invoke('convert_dwg_to_dxf', { path: dwg }));
} catch (e) { out.dwg = 'rejected: ' + e; }
// The page's own open road: an open result naming a file the host wrote is read by the page and
// loaded by the kernel into a tab of its own (or refused by a kernel without a DXF reader).
try {
  const hooks = window.__cad_test_hooks;
  const dxf = '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n10\n 21\n10\n  0\nENDSEC\n  0\nEOF\n';
  const tmp = await shell.core.invoke('write_temp_bytes', { fileName: 'road.dxf', base64: btoa(dxf) });
  await window.__vexlora_open_result(tmp, '/smoke/road.dxf', null);
  const said = document.querySelector('[data-testid=command-output]').textContent;
  const tabs = JSON.stringify(hooks.mdiState().titles);
  const loaded = hooks.kernelHas('load_dxf')
    ? tabs === '["Drawing1","road.dxf"]' && hooks.entityCount() === 1 : said.includes('DXF 加载失败');
  out.pageOpen = said.includes('正在加载 /smoke/road.dxf …') && loaded ? 'opened' : tabs + ' ' + said.slice(-200);
} catch (e) { out.pageOpen = 'rejected: ' + e; }
await shell.event.listen('menu-new-window', () => { window.__smokeMenuEvent = (window.__smokeMenuEvent || 0) + 1; });
try {
  const v = await shell.core.invoke('set_app_locale', { locale: 'en' });
  out.locale = v === null ? 'null' : JSON.stringify(v);
} catch (e) { out.locale = 'rejected: ' + e; }
return JSON.stringify(out);
)JS";
    return script;
}

// Returns nothing when the report matches, otherwise the reason for the first mismatch in table
// order. Keys missing from the table, such as renderBackend, are only visible in the logged
// report.
std::optional<std::string> judge_smoke_report(const std::string& report_json) {
    // Exceptions are off, so malformed text yields a discarded value that the object check
    // rejects.
    const auto report = nlohmann::json::parse(report_json, nullptr, false);
    if (!report.is_object()) return "the self-test answered no report";
    // The texts are compared exactly, so rewording a host error message means changing it here
    // too. The converter entry joins four values: available, tool name, isOda and the number of
    // candidates. The dwg answer went through JSON.stringify, so its quotes and its backslash-n
    // pairs are part of the expected text.
    const std::pair<const char*, const char*> expected[] = {
        {"shell", "present"},
        {"debugLog", "null"},
        {"unknown", "Command x not found"},
        {"badArgs",
         "invalid args `msg` for command `debug_log`: command debug_log missing required key msg"},
        {"acl", "Command plugin:dialog|confirm not allowed by ACL"},
        {"inlineScript", "blocked"},
        {"webAssembly", "present"},
        {"locale", "null"},
        {"malformed", "rejected"},
        {"fileRoundTrip", "same"},
        {"notChosen",
         "读取文件失败: 该路径不是用户在对话框中选择、拖入窗口或由本程序创建的文件，拒绝访问"},
        {"converter", "true dwg2dxf false 6"},
        {"dwg", "\"  0\\nSECTION\\n  0\\nENDSEC\\n  0\\nEOF\\n\""},
        {"pageOpen", "opened"},
    };
    for (const auto& [key, want] : expected) {
        // A missing key or a value that is not a string reads as empty; no expected text is empty,
        // so either one is reported as a mismatch.
        const std::string got =
            report.contains(key) && report[key].is_string() ? report[key].get<std::string>() : "";
        if (got != want)
            return std::string(key) + ": expected \"" + want + "\", got \"" + got + "\"";
    }
    return std::nullopt;
}

// Sets up the shared state and returns at once; the checks run later on the event loop. The watch
// keeps only a pointer to the app, which must outlive the run. The limit counts from this call, so
// time before the loop first runs poll is included.
void start_smoke_watch(platform::App& app, int timeout_seconds, bool keys) {
    auto watch = std::make_shared<Watch>();
    watch->app = &app;
    watch->keys = keys;
    watch->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    app.run_on_main([watch] { poll(watch); });
}

}  // namespace vexlora::host
