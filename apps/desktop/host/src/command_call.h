// One page call of a host command as the window layer delivers it, and its one-shot answer.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace vexlora::host {

namespace platform {
class App;
}

// A raw byte body, which the page sends when its argument is a byte array.
struct RawBytes {
    std::string bytes;
};

using CallBody = std::variant<nlohmann::json, RawBytes>;

// The answer channel of one call. Thread-safe; the first answer wins, later ones are dropped.
// A call dropped without an answer (a defect in a body) is rejected on destruction.
class Responder {
public:
    // ok: `payload` is the value as JSON text; not ok: `payload` is the error text.
    using Deliver = std::function<void(bool ok, std::string payload)>;

    explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
    ~Responder() { reject("the command ended without an answer"); }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void resolve_json(std::string json_text) { answer(true, std::move(json_text)); }
    void resolve(const nlohmann::json& value) { answer(true, value.dump()); }
    void reject(std::string error_text) { answer(false, std::move(error_text)); }
    bool answered() const { return answered_.load(); }

private:
    void answer(bool ok, std::string payload) {
        if (answered_.exchange(true)) return;
        if (deliver_) deliver_(ok, std::move(payload));
    }

    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

struct CommandCall {
    std::string name;
    CallBody body = nlohmann::json::object();
    std::string webview_label;     // the calling web view, which bears its window's label
    platform::App* app = nullptr;  // the application that owns the calling web view
    std::shared_ptr<Responder> responder;
};

}  // namespace vexlora::host
