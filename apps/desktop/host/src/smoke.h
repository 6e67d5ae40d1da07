// The smoke mode of the host (VEXLORA_SMOKE=1): waits for the page to report that its kernel
// booted, checks the page-to-host channel and the policy from inside the page, then quits.
#pragma once

#include <optional>
#include <string>

#include "platform/app.h"

namespace vexlora::host {

// The checks' verdict from the self-test's JSON reply: empty when every check passed, else why.
std::optional<std::string> judge_smoke_report(const std::string& report_json);

// The self-test run inside the page, as the body of an async function.
const std::string& smoke_self_test_script();

// Polls the main page and ends the app: exit 0 on success, 1 on a failed check or a kernel
// error, 2 after `timeout_seconds` without an answer. With `keys` the host stays after the
// self-test until a menu accelerator reaches the page and the driver quits it through the menu.
void start_smoke_watch(platform::App& app, int timeout_seconds, bool keys);

}  // namespace vexlora::host
