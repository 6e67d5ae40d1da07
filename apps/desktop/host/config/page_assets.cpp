// Lookup of the embedded page files, their unpacking, content types and the per-page policy.
#include "config/page_assets.h"

#include <brotli/decode.h>
#include <sys/random.h>

#include <algorithm>
#include <array>

namespace vexlora::host {

namespace {

// Serves the page files stored in the program and prepares the security policy that goes with
// them. A request path is matched to a stored file by binary search with a few fallbacks, and the
// hit is unpacked anew for each lookup. For an HTML page, page_hashes and make_style_nonce supply
// what page_policy adds to the base policy, and apply_style_nonce writes the same nonce into the
// page text. The table is not changed after construction, and it refers to the stored bytes
// without owning them, so these must outlive it.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Three bytes become four characters of six bits each, and a shorter rest is padded with "=":
// "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace

PageAssetTable::PageAssetTable(
    std::vector<EmbeddedFile> files, std::vector<ScriptHash> global_hashes,
    std::map<std::string, std::vector<ScriptHash>, std::less<>> page_hashes)
    : files_(std::move(files)),
      global_hashes_(std::move(global_hashes)),
      page_hashes_(std::move(page_hashes)) {
    // find relies on this order, so the files may be passed in any order, and files() returns them
    // sorted.
    std::sort(files_.begin(), files_.end(),
              [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
}

const EmbeddedFile* PageAssetTable::find(std::string_view path) const {
    auto it =
        std::lower_bound(files_.begin(), files_.end(), path,
                         [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    // lower_bound yields the first path not less than the one sought, which may be a different
    // file or the end, hence both checks.
    return it != files_.end() && it->path == path ? &*it : nullptr;
}

std::optional<Asset> PageAssetTable::lookup_asset(std::string_view request_path) const {
    std::string_view p = request_path;
    // Drops at most one slash from each end, so "/" and "" both become "/index.html", and "/docs/"
    // is tried as "/docs", "/docs.html" and "/docs/index.html".
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    if (!p.empty() && p.front() == '/') p.remove_prefix(1);
    std::string base = "/";
    base += p.empty() ? std::string_view("index.html") : p;

    const EmbeddedFile* hit = find(base);
    std::string served = base;
    if (!hit) {
        served = base + ".html";
        hit = find(served);
    }
    if (!hit) {
        served = base + "/index.html";
        hit = find(served);
    }
    if (!hit) {
        // An unknown path gets the start page instead of an error, so a mistyped asset name also
        // comes back as HTML. The returned path names the file that matched, and the content type
        // should be taken from it, not from the request.
        served = "/index.html";
        hit = find(served);
    }
    if (!hit) return std::nullopt;
    auto bytes = brotli_decompress(hit->stored, hit->unpacked_size);
    if (!bytes) return std::nullopt;
    return Asset{served, std::move(*bytes)};
}

std::vector<ScriptHash> PageAssetTable::page_hashes(std::string_view page_path) const {
    // Works on a copy, so the table keeps its global list; a page without hashes of its own gets
    // just the global ones.
    std::vector<ScriptHash> out = global_hashes_;
    if (auto it = page_hashes_.find(page_path); it != page_hashes_.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

std::size_t PageAssetTable::stored_bytes() const {
    std::size_t n = 0;
    for (const auto& f : files_) n += f.stored.size();
    return n;
}

std::size_t PageAssetTable::unpacked_bytes() const {
    std::size_t n = 0;
    for (const auto& f : files_) n += f.unpacked_size;
    return n;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored,
                                             std::size_t expected_size) {
    std::string out(expected_size, '\0');
    // Goes in as the room available and comes back as the number of bytes written. Output that is
    // too long makes the decoder fail, and output that is too short is caught by the comparison
    // below.
    std::size_t size = expected_size;
    const auto result = BrotliDecoderDecompress(stored.size(), stored.data(), &size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != expected_size) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path) {
    // The 20 must equal the number of rows. With fewer rows the array is filled up with empty
    // pairs, and an empty extension matches every path, so the fallback type would not be reached.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
        {".gz", "application/gzip"},
        {".br", "application/x-brotli"},
        {".pgp", "text/plain; charset=utf-8"},
    }};
    // Makes the match independent of case: "LOGO.PNG" is sent as image/png.
    const std::string low = lower_ascii(path);
    for (const auto& [ext, type] : kTypes)
        if (ends_with(low, ext)) return type;
    return "application/octet-stream";
}

bool is_html_page(std::string_view path) { return ends_with(lower_ascii(path), ".html"); }

std::string page_policy(std::string_view base_policy, const std::vector<ScriptHash>& hashes,
                        std::string_view style_nonce) {
    std::string out;
    std::string_view rest = base_policy;
    // Takes the policy apart at each ";", trims the spaces, extends the two directives that carry
    // hashes and joins the rest unchanged. A directive absent from the base policy is not added,
    // so its hashes would be dropped.
    while (!rest.empty()) {
        const std::size_t sep = rest.find(';');
        std::string_view directive = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
        while (!directive.empty() && directive.back() == ' ') directive.remove_suffix(1);
        if (directive.empty()) continue;
        std::string d(directive);
        const std::string_view name = directive.substr(0, directive.find(' '));
        if (name == "script-src") {
            for (const auto& h : hashes)
                if (h.kind == HashKind::Script) d += " " + h.value;
        } else if (name == "style-src") {
            for (const auto& h : hashes)
                if (h.kind == HashKind::Style) d += " " + h.value;
            // A browser ignores 'unsafe-inline' in a directive that carries a nonce or hash, so
            // inline style elements then need this very nonce, which apply_style_nonce has to
            // receive as well.
            if (!style_nonce.empty()) d += " 'nonce-" + std::string(style_nonce) + "'";
        }
        if (!out.empty()) out += "; ";
        out += d;
    }
    return out;
}

std::string apply_style_nonce(std::string page, std::string_view style_nonce) {
    static constexpr std::string_view kPlaceholder = "__SHELL_STYLE_NONCE__";
    std::size_t pos = 0;
    while ((pos = page.find(kPlaceholder, pos)) != std::string::npos) {
        page.replace(pos, kPlaceholder.size(), style_nonce);
        // Continues behind the inserted text, so the nonce itself is not searched again. An empty
        // nonce just removes the placeholders.
        pos += style_nonce.size();
    }
    return page;
}

std::string make_style_nonce() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on behind what has arrived until all 16 are filled. They encode to 24
        // characters, the last two being "==".
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    return base64(bytes);
}

}  // namespace vexlora::host
