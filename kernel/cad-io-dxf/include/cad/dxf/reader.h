// Reading a whole DXF text into a new document: the only entry of the DXF reader.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/dxf/dxf_error.h"

namespace cad::dxf {

// Diagnostic lines of the reader belong to this log target.
inline constexpr std::string_view kReaderLogTarget = "cad_io_dxf::reader";

// What a damaged file lost, for the user; the engine words it in the interface language.
struct DxfReadWarning {
    enum class Kind {
        InvalidBytes,  // bytes that are no UTF-8 and name no code page, replaced by U+FFFD
        NoSections,    // no section at all: the drawing is empty
        SectionCut,    // `section` breaks off at the end of the file
        NoEof,         // the EOF marker after the last section is missing
        NonFinite,     // `count` reals spelled NaN or an infinity, or past the largest real,
                       // read as absent (their defaults)
    };
    Kind kind = Kind::NoEof;
    std::string section;
    std::size_t count = 0;

    bool operator==(const DxfReadWarning&) const = default;
};

struct DxfReadResult {
    core::Document document;
    // Names of the entity records that were not read, in file order.
    std::vector<std::string> skipped;
    // Debug lines such as "skipped unknown entity: IMAGE".
    std::vector<std::string> log;
    // What a damaged file lost: a cut-off section, a missing EOF, invalid bytes.
    std::vector<DxfReadWarning> warnings;
    // Every block reference the file placed, in its blocks and its entity section, so that a
    // look at the references alone need not walk the whole drawing.
    std::vector<core::EntityId> references;
};

// A new document with the file's header variables, tables, blocks, entities and objects. The
// sections are read in the order HEADER, TABLES, BLOCKS, ENTITIES, OBJECTS whatever their order
// in the file. Fails only with Parse "File too short" or Parse "Invalid group code: '...'";
// every other irregularity falls back to defaults.
DxfResult<DxfReadResult> read_dxf_document(std::string_view text);
// The same, taking the text over: its pages are given back to the system as the entity section
// is read, and the rest of it as soon as the records are read, before the spatial index is
// built, so that a large file's text, document and index never take memory together.
DxfResult<DxfReadResult> read_dxf_document_owned(std::string text);
// The same over text the caller holds in memory of its own (a file's bytes placed straight into
// a buffer) and gives up: its pages are given back as the owned text's are, which loses the
// bytes of the entity section; `release_text` is called as soon as the records are read, where
// the owned text is released, and the caller frees the text there.
DxfResult<DxfReadResult> read_dxf_document(std::string_view text,
                                           const std::function<void()>& release_text);

// read_dxf_document in steps of a given length, for a caller whose thread must do other work
// meanwhile (a page that keeps drawing while a large file opens). Every step reads on where the
// last stopped; the records of one entity, however many vertices it has, are gathered across
// steps. The answer is the one read_dxf_document gives for the same text. The text must outlive
// the reading; dropping the reading before it is done drops all it read.
class DxfReadInSteps {
public:
    explicit DxfReadInSteps(std::string_view text);
    ~DxfReadInSteps();
    DxfReadInSteps(const DxfReadInSteps&) = delete;
    DxfReadInSteps& operator=(const DxfReadInSteps&) = delete;

    // Reads on for about `budget` (at least one small unit of work); true once the reading is
    // over and take() answers it.
    bool step(std::chrono::nanoseconds budget);
    // How much of the work is done, from 0 to 1.
    double fraction() const;
    bool done() const;
    // The answer, once step answered true; once only.
    DxfResult<DxfReadResult> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The UTF-8 text of a file whose bytes are not UTF-8: files before R2007 hold their texts in the
// code page their $DWGCODEPAGE names. None when the file names no code page it can be decoded
// from, or decoding leaves it unreadable. Every road that hands a file's text on as UTF-8 (the
// reader itself, the desktop host) decodes by this one rule.
std::optional<std::string> decode_legacy_dxf_text(std::string_view bytes);

}  // namespace cad::dxf
