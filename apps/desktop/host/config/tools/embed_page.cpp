// Build-time tool: packs the built page folder into a brotli blob and a C++ table of its files
// with the SHA-256 hashes of every script file and of every inline script of the HTML pages.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatVersion = "vexlora-embed-3";

struct SourceFile {
    std::string path;  // "/index.html"
    std::string bytes;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "vexlora_embed_page: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes only when the content differs, so that unchanged outputs keep their time stamps.
void write_if_changed(const fs::path& p, const std::string& content) {
    std::error_code ec;
    if (fs::exists(p, ec)) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str() == content) return;
    }
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) fail("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
}

std::string sha256_hex(const std::string& data) {
    gchar* hex = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

std::string sha256_source(const std::string& data) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()), data.size());
    guint8 digest[32];
    gsize len = sizeof digest;
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, len);
    std::string out = std::string("'sha256-") + b64 + "'";
    g_free(b64);
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The texts of the inline script elements of a page, exactly as they stand between the tags.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> out;
    const std::string low = lower(html);
    std::size_t pos = 0;
    while ((pos = low.find("<script", pos)) != std::string::npos) {
        const std::size_t tag_end = low.find('>', pos);
        if (tag_end == std::string::npos) break;
        const std::string tag = low.substr(pos, tag_end - pos);
        const std::size_t close = low.find("</script", tag_end);
        if (close == std::string::npos) break;
        const bool has_src = tag.find(" src=") != std::string::npos ||
                             tag.find("\tsrc=") != std::string::npos ||
                             tag.find("\nsrc=") != std::string::npos;
        if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        pos = close + 8;
    }
    return out;
}

std::string compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    // Quality 9 keeps a rebuild of the page quick; 11 saves a few percent for many seconds.
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        fail("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string cpp_literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string asm_path(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += "\\\\\\";
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dist, out_dir, name;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--dist")
            dist = argv[i + 1];
        else if (key == "--out")
            out_dir = argv[i + 1];
        else if (key == "--name")
            name = argv[i + 1];
    }
    if (dist.empty() || out_dir.empty() || name.empty())
        fail("usage: vexlora_embed_page --dist DIR --out DIR --name NAME");
    const fs::path root(dist);
    if (!fs::is_regular_file(root / "index.html"))
        fail("the built page is missing (" + (root / "index.html").string() +
             " not found): run `make web` first");

    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string rel = "/" + fs::relative(entry.path(), root).generic_string();
        files.push_back({rel, read_file(entry.path())});
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });

    std::string fingerprint = kFormatVersion;
    for (const auto& f : files) fingerprint += "\n" + f.path + "\n" + sha256_hex(f.bytes);
    const fs::path out(out_dir);
    const fs::path stamp = out / (name + "_assets.stamp");
    const fs::path blob_path = out / (name + "_assets.bin");
    const fs::path cpp_path = out / (name + "_assets_data.cpp");
    const std::string fingerprint_hash = sha256_hex(fingerprint);
    if (fs::exists(stamp) && fs::exists(blob_path) && fs::exists(cpp_path) &&
        read_file(stamp) == fingerprint_hash) {
        return 0;
    }

    std::string blob;
    std::ostringstream table;
    std::vector<std::string> global_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
    for (const auto& f : files) {
        const std::string packed = compress(f.bytes);
        table << "    {" << cpp_literal(f.path) << ", " << blob.size() << "u, " << packed.size()
              << "u, " << f.bytes.size() << "u},\n";
        blob += packed;
        const std::string low = lower(f.path);
        if (ends_with(low, ".js") || ends_with(low, ".mjs"))
            global_hashes.push_back(sha256_source(f.bytes));
        if (ends_with(low, ".html")) {
            std::vector<std::string> hashes;
            for (const auto& script : inline_scripts(f.bytes))
                hashes.push_back(sha256_source(script));
            if (!hashes.empty()) page_hashes.emplace_back(f.path, hashes);
        }
    }

    const std::string symbol = "vexlora_" + name + "_asset_blob";
    std::ostringstream cpp;
    cpp << "// Generated by vexlora_embed_page from the built page; do not edit.\n"
        << "// content " << fingerprint_hash << "\n"
        << "#include \"config/page_assets.h\"\n\n"
        << "__asm__(\".section .rodata\\n.balign 16\\n.globl " << symbol << "\\n"
        << symbol << ":\\n.incbin \\\"" << asm_path(fs::absolute(blob_path).string())
        << "\\\"\\n.byte 0\\n.previous\\n\");\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace vexlora::host {\nnamespace {\n"
        << "struct Row { const char* path; unsigned offset; unsigned stored; unsigned unpacked; "
           "};\n"
        << "const Row kRows[] = {\n"
        << table.str() << "};\n}  // namespace\n\n"
        << "PageAssetTable embedded_" << name << "_assets() {\n"
        << "    std::vector<EmbeddedFile> files;\n"
        << "    for (const Row& r : kRows)\n"
        << "        files.push_back({r.path, {" << symbol
        << " + r.offset, r.stored}, r.unpacked});\n"
        << "    std::vector<ScriptHash> global = {\n";
    for (const auto& h : global_hashes)
        cpp << "        {HashKind::Script, " << cpp_literal(h) << "},\n";
    cpp << "    };\n    std::map<std::string, std::vector<ScriptHash>, std::less<>> pages;\n";
    for (const auto& [page, hashes] : page_hashes) {
        cpp << "    pages[" << cpp_literal(page) << "] = {";
        for (const auto& h : hashes) cpp << "{HashKind::Script, " << cpp_literal(h) << "}, ";
        cpp << "};\n";
    }
    cpp << "    return PageAssetTable(std::move(files), std::move(global), "
           "std::move(pages));\n}\n\n"
        << "}  // namespace vexlora::host\n";

    write_if_changed(blob_path, blob);
    write_if_changed(cpp_path, cpp.str());
    write_if_changed(stamp, fingerprint_hash);
    std::cout << "vexlora_embed_page: " << files.size() << " files, " << blob.size()
              << " bytes stored\n";
    return 0;
}
