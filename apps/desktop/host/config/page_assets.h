// The page files carried inside the executable, looked up by request path, and the script
// hashes and nonce that the content-security policy of a served page needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexlora::host {

// One stored file: brotli bytes inside the program and the size they unpack to.
struct EmbeddedFile {
    std::string_view path;  // "/assets/js/index.js": leading "/", "/" separators
    std::span<const std::uint8_t> stored;
    std::size_t unpacked_size = 0;
};

enum class HashKind { Script, Style };

// "'sha256-<base64 of the digest>'", as it joins a policy directive.
struct ScriptHash {
    HashKind kind = HashKind::Script;
    std::string value;
    bool operator==(const ScriptHash&) const = default;
};

// A file as served: the path that matched and its unpacked bytes.
struct Asset {
    std::string path;
    std::string bytes;
};

class PageAssetTable {
public:
    PageAssetTable() = default;
    PageAssetTable(std::vector<EmbeddedFile> files, std::vector<ScriptHash> global_hashes,
                   std::map<std::string, std::vector<ScriptHash>, std::less<>> page_hashes);

    // The file that serves a request path: the path itself, then with ".html", then with
    // "/index.html", else "/index.html". Empty when even "/index.html" is absent.
    std::optional<Asset> lookup_asset(std::string_view request_path) const;

    // The global hashes first, then the page's own.
    std::vector<ScriptHash> page_hashes(std::string_view page_path) const;

    const std::vector<EmbeddedFile>& files() const { return files_; }
    const std::vector<ScriptHash>& global_hashes() const { return global_hashes_; }
    std::size_t stored_bytes() const;
    std::size_t unpacked_bytes() const;

private:
    const EmbeddedFile* find(std::string_view path) const;

    std::vector<EmbeddedFile> files_;  // sorted by path for binary search
    std::vector<ScriptHash> global_hashes_;
    std::map<std::string, std::vector<ScriptHash>, std::less<>> page_hashes_;
};

// Unpacks brotli bytes; empty on corrupt input (a defect of the build).
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored,
                                             std::size_t expected_size);

// Content type sent with a file, from its extension.
std::string_view content_type_for(std::string_view path);

bool is_html_page(std::string_view path);

// The base policy extended for one page: every hash joins script-src, the nonce style-src.
std::string page_policy(std::string_view base_policy, const std::vector<ScriptHash>& hashes,
                        std::string_view style_nonce);

// Replaces every "__SHELL_STYLE_NONCE__" placeholder of a page with the nonce.
std::string apply_style_nonce(std::string page, std::string_view style_nonce);

// A fresh random nonce (base64 of 16 random bytes).
std::string make_style_nonce();

}  // namespace vexlora::host
