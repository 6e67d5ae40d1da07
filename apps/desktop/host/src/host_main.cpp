// Start-up: log subscriber, panic hook, the services, setup and command handler, the context
// built on a thread with an 8 MiB stack, then the application and its event loop.
#include "src/host_main.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/host_config.h"
#include "platform/gtk/gtk_app.h"
#include "src/dispatcher.h"
#include "src/logging.h"
#include "src/panic_log.h"
#include "src/private_dir.h"
#include "src/setup.h"
#include "src/smoke.h"

namespace vexlora::host {

namespace {

struct ContextJob {
    PageAssetTable (*assets)() = nullptr;
    std::optional<HostContext> context;
    bool panicked = false;
};

void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context = create_app_context(job->assets());
    } catch (...) {
        report_escaped_exception(std::current_exception());
        job->panicked = true;
    }
    return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
HostContext build_context_on_big_stack(PageAssetTable (*assets)()) {
    ContextJob job;
    job.assets = assets;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, build_context, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (job.panicked || !job.context) {
        std::fputs("vexlora: the generated application context panicked during creation\n", stderr);
        std::exit(101);
    }
    return std::move(*job.context);
}

}  // namespace

int host_main(PageAssetTable (*assets)()) {
    try {
        if (!install_log_subscriber(color_wanted(std::getenv("NO_COLOR"))))
            panic("Unable to install global subscriber");
        const auto dir = host_private_dir();
        install_panic_hook(dir ? std::optional(*dir / kPanicLogName) : std::nullopt);
        log_info("Vexlora Desktop starting...");

        static HostCommands commands;
        register_host_commands(commands);

        platform::gtk::AppBuilder builder;
        builder.service("dialog")
            .service("fs")
            .service("shell")
            .service("clipboard")
            .service("single-instance");
        const char* smoke = std::getenv("VEXLORA_SMOKE");
        const bool smoke_mode = smoke && smoke[0] && smoke[0] != '0';
        builder.on_second_instance([smoke_mode](platform::App& app) {
            if (smoke_mode) log_info("host smoke: a second launch was handed over");
            focus_main_on_second_instance(app);
        });
        builder.setup(setup_app);
        builder.command_handler(
            [](CommandCall call) { return dispatch_command(commands, std::move(call)); });
        if (smoke_mode) {
            const bool keys = std::string_view(smoke) == "keys";
            builder.on_started([keys](platform::App& app) { start_smoke_watch(app, 60, keys); });
        }

        HostContext context = build_context_on_big_stack(assets);
        // The page offers its automation hooks only when the host says so: for its own smoke
        // check and for outside drivers started with VEXLORA_AUTOMATION.
        const char* automation = std::getenv("VEXLORA_AUTOMATION");
        if (smoke_mode || (automation && automation[0] && automation[0] != '0'))
            context.page_scripts.push_back(automation_page_script());
        return builder.run(std::move(context));
    } catch (const PanicUnwind&) {
        return 101;
    }
}

}  // namespace vexlora::host
