// The embedded page table: lookup order, unpacking, hashes of scripts and the per-page policy.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/host_config.h"
#include "config/page_assets.h"

namespace vexlora::host {
// Checks the embedded page table against the fixture files on disk, which serve as the reference
// for served bytes, unpacked sizes and script hashes. The expected hashes are computed here with
// GLib and compared with the table's own lists; those lists then go into the policy tests, which
// compare whole header strings. The tests share no state, so they can run in any order.
PageAssetTable embedded_fixture_assets();

namespace {

// The path is appended directly to the page folder, so it must begin with a slash. A file that
// cannot be opened yields an empty string, which then shows up as a mismatch in the caller's
// comparison.
std::string fixture(const std::string& rel) {
    std::ifstream in(std::string(HOST_FIXTURE_DIR) + "/page" + rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string sha256_source(const std::string& text) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), text.size());
    guint8 digest[32];
    // The length works both ways: it goes in as the room in the buffer and comes back as the
    // number of bytes written, which the base64 step then uses.
    gsize len = sizeof digest;
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, len);
    std::string out = std::string("'sha256-") + b64 + "'";
    // The encoded text was already copied into the result, so GLib's buffer can be released here.
    g_free(b64);
    return out;
}

TEST(PageAssets, LookupTriesThePathThenHtmlThenIndexThenTheStartPage) {
    const PageAssetTable table = embedded_fixture_assets();
    // Each pair is a request and the file expected for it. "/docs" matches no file by itself or
    // with .html added, so its index page is served; "/documents/1" and even a missing script end
    // at the start page. A missing leading slash makes no difference.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/oauth-callback", "/oauth-callback.html"},
        {"/oauth-callback.html", "/oauth-callback.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/documents/1", "/index.html"},
        {"/assets/js/index.js", "/assets/js/index.js"},
        {"assets/js/index.js", "/assets/js/index.js"},
        {"/assets/js/missing.js", "/index.html"},
    };
    for (const auto& [request, served] : cases) {
        const auto asset = table.lookup_asset(request);
        // The lines below dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(asset) << request;
        EXPECT_EQ(asset->path, served) << request;
        EXPECT_EQ(asset->bytes, fixture(served)) << request;
    }
}

TEST(PageAssets, CompressedTwinIsServedAsStored) {
    const auto asset = embedded_fixture_assets().lookup_asset("/assets/js/index.js.gz");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->bytes, fixture("/assets/js/index.js.gz"));
    // 0x1f is the first byte of the gzip signature: the twin comes back still compressed.
    EXPECT_EQ(static_cast<unsigned char>(asset->bytes[0]), 0x1f);
}

TEST(PageAssets, EveryFileIsStoredCompressedAndUnpacksToItsSize) {
    const PageAssetTable table = embedded_fixture_assets();
    EXPECT_EQ(table.files().size(), 6u);
    for (const auto& f : table.files()) {
        const auto bytes = brotli_decompress(f.stored, f.unpacked_size);
        ASSERT_TRUE(bytes) << f.path;
        EXPECT_EQ(*bytes, fixture(std::string(f.path))) << f.path;
    }
    // With its first byte cut off and a wrong size given, the stream must be refused rather than
    // partly unpacked.
    EXPECT_FALSE(brotli_decompress(table.files().front().stored.subspan(1), 10));
}

TEST(PageAssets, HashesCoverEveryScriptFileThenThePagesInlineScripts) {
    const PageAssetTable table = embedded_fixture_assets();
    // The lists are compared as vectors, so the order counts as well as the contents: index.js
    // first, then sw.js.
    const std::vector<ScriptHash> global = {
        {HashKind::Script, sha256_source(fixture("/assets/js/index.js"))},
        {HashKind::Script, sha256_source(fixture("/sw.js"))},
    };
    EXPECT_EQ(table.global_hashes(), global);
    EXPECT_EQ(table.page_hashes("/index.html"), global);
    const std::string page = fixture("/oauth-callback.html");
    // The 8 is the length of "<script>". The hash has to cover exactly the text between the tags,
    // whitespace included, because a browser hashes that same text.
    const auto open = page.find("<script>") + 8;
    const std::string inline_text = page.substr(open, page.find("</script>") - open);
    auto expected = global;
    expected.push_back({HashKind::Script, sha256_source(inline_text)});
    EXPECT_EQ(table.page_hashes("/oauth-callback.html"), expected);
    // The size adds up as 8 characters for the opening quote and "sha256-", 44 for the base64 of
    // 32 bytes, and 1 for the closing quote.
    EXPECT_EQ(expected.back().value.size(), 53u);
}

TEST(PagePolicy, HashesJoinScriptSrcAndTheNonceJoinsStyleSrc) {
    const std::string base = base_content_security_policy("http://127.0.0.1:8787");
    EXPECT_EQ(base,
              "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' "
              "'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "font-src 'self' data:; connect-src 'self' http://127.0.0.1:8787");
    const PageAssetTable table = embedded_fixture_assets();
    const auto h = table.page_hashes("/oauth-callback.html");
    // The start page has no inline script, so its two hashes equal the first two of the callback
    // page, and h[0] and h[1] serve for both expectations.
    EXPECT_EQ(page_policy(base, table.page_hashes("/index.html"), "N1"),
              "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' "
              "'wasm-unsafe-eval' " +
                  h[0].value + " " + h[1].value +
                  "; style-src 'self' 'unsafe-inline' 'nonce-N1'; img-src 'self' data: blob:; "
                  "font-src 'self' data:; connect-src 'self' http://127.0.0.1:8787");
    EXPECT_EQ(page_policy(base, h, "N2"),
              "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' "
              "'wasm-unsafe-eval' " +
                  h[0].value + " " + h[1].value + " " + h[2].value +
                  "; style-src 'self' 'unsafe-inline' 'nonce-N2'; img-src 'self' data: blob:; "
                  "font-src 'self' data:; connect-src 'self' http://127.0.0.1:8787");
}

TEST(PagePolicy, NonceReplacesEveryPlaceholderAndIsFreshEachTime) {
    // One placeholder sits in an attribute and one in plain text, so replacing only the first
    // would fail.
    EXPECT_EQ(apply_style_nonce(
                  "<style nonce=\"__SHELL_STYLE_NONCE__\"></style>__SHELL_STYLE_NONCE__", "abc"),
              "<style nonce=\"abc\"></style>abc");
    const std::string a = make_style_nonce(), b = make_style_nonce();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 24u);
}

TEST(PageAssets, ContentTypes) {
    // The last extension decides, so index.js.gz is gzip and not JavaScript. Letter case is
    // ignored, and a name without an extension falls back to a plain byte stream.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/js/index-B_j78Z--.js", "text/javascript; charset=utf-8"},
        {"/assets/wasm/cad_wasm.wasm", "application/wasm"},
        {"/assets/css/index.css", "text/css; charset=utf-8"},
        {"/favicon.svg", "image/svg+xml"},
        {"/fonts/LiberationSans-Regular.ttf", "font/ttf"},
        {"/manifest.json", "application/json"},
        {"/assets/js/index.js.gz", "application/gzip"},
        {"/fonts/LiberationSans-LICENSE", "application/octet-stream"},
        {"/UPPER.HTML", "text/html; charset=utf-8"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace vexlora::host
