// One running instance per user session: the first instance listens on a Unix socket in the
// user's private directory; a later launch hands its arguments and working directory over there
// and ends with exit code 0, and the first instance calls its second-launch callback.
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <filesystem>

#include "platform/gtk/gtk_internal.h"
#include "src/logging.h"
#include "src/private_dir.h"

namespace vexlora::host::platform::gtk {

namespace {

struct Listener {
    GtkHostApp* app = nullptr;
    std::function<void(App&)> callback;
};

struct Incoming {
    Listener* listener;
    GSocketConnection* connection;
    GDataInputStream* input;
};

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* in = static_cast<Incoming*>(data);
    gsize len = 0;
    gchar* line =
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &len, nullptr);
    // The arguments and working directory are read and dropped: a second launch only focuses.
    g_free(line);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(in->connection));
    g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(in->connection), nullptr, nullptr);
    if (in->listener->callback) in->listener->callback(*in->listener->app);
    g_object_unref(in->input);
    g_object_unref(in->connection);
    delete in;
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* in = new Incoming{static_cast<Listener*>(data),
                            G_SOCKET_CONNECTION(g_object_ref(connection)), nullptr};
    in->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
    g_data_input_stream_read_line_async(in->input, G_PRIORITY_DEFAULT, nullptr, on_line, in);
    return TRUE;
}

// Hands this launch to a running instance; true when one took it.
bool hand_over(const std::string& path) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(client);
    if (!connection) return false;
    gchar* cwd = g_get_current_dir();
    const std::string message =
        nlohmann::json{{"args", nlohmann::json::array()}, {"cwd", cwd}}.dump() + "\n";
    g_free(cwd);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    bool ok =
        g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, nullptr);
    char reply[8] = {};
    gsize got = 0;
    if (ok)
        ok = g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), reply,
                                     3, &got, nullptr, nullptr) &&
             got == 3;
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    return ok;
}

}  // namespace

bool start_single_instance(GtkHostApp& app, std::function<void(App&)> on_second_instance) {
    const auto dir = host_private_dir();
    if (!dir) {
        log_info("no private runtime directory: more than one instance may run");
        return true;
    }
    const std::string path = (*dir / (app.context().config.identifier + ".sock")).string();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (hand_over(path)) return false;
        unlink(path.c_str());  // a socket left by an instance that ended without removing it
        GSocketService* service = g_socket_service_new();
        GSocketAddress* address = g_unix_socket_address_new(path.c_str());
        GError* error = nullptr;
        const gboolean bound =
            g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                          G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
        g_object_unref(address);
        if (bound) {
            auto* listener = new Listener{&app, std::move(on_second_instance)};
            g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), listener);
            g_socket_service_start(service);
            return true;  // the service and listener live until the process ends
        }
        g_object_unref(service);
        if (error) g_error_free(error);
    }
    log_info("cannot listen for a second launch: more than one instance may run");
    return true;
}

}  // namespace vexlora::host::platform::gtk
