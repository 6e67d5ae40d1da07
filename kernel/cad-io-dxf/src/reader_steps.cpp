// DxfReadInSteps: the reader's passes, in the order read_dxf_document runs them, cut into short
// steps: the split a number of pairs at a time, the entity section a piece of whole records at
// a time, every other pass whole.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/reference_extents.h"
#include "cad/dxf/reader.h"
#include "reader_entities.h"
#include "reader_sections.h"

namespace cad::dxf {

namespace {

// Share of the whole work each phase takes, measured on large drawings: splitting the text and
// reading the entity records are nearly all of it.
constexpr double kSplitShare = 0.35;
constexpr double kEntityShare = 0.55;
// Pairs the split reads between looks at the clock.
constexpr std::size_t kSplitPairs = std::size_t{1} << 15;
// A piece of the entity section this long holds a record too long to read in one step (pieces
// are cut at records some 64 kB apart): it is read a record at a time, and each record's pairs
// are gathered a number at a time first.
constexpr std::size_t kLongPiece = std::size_t{1} << 20;
// Bytes of a long piece looked at for line ends in one go.
constexpr std::size_t kCountBytes = std::size_t{1} << 22;
// VERTEX records of a POLYLINE read between looks at the clock.
constexpr std::size_t kVertexRecords = std::size_t{1} << 13;

}  // namespace

struct DxfReadInSteps::State {
    enum class Phase { Prepare, Split, Sections, Entities, Finish, Index, Done };

    explicit State(std::string_view t) : text(t) {}

    std::string_view text;
    std::string repaired;
    std::vector<DxfReadWarning> warnings;
    SectionEnding ending;
    EntityRecordCounts counts;
    std::optional<SectionSplitter> splitter;
    SectionMap sections;
    std::optional<DxfError> error;
    std::optional<DxfReadResult> result;
    std::optional<detail::ReadState> read;
    // After the document and the read state, which it refers to: it goes first.
    std::unique_ptr<detail::EntityPass> entities;
    std::string_view entity_body;
    std::size_t piece = 0;  // the next piece of the entity section
    // A long piece read a record at a time.
    struct LongPiece {
        explicit LongPiece(std::string_view t) : text(t), records(t) {}
        std::string_view text;
        std::size_t counted = 0, lines = 0;  // bytes looked at for line ends, lines found
        bool sized = false;
        RecordReader records;
        PairList gathered;  // the pairs of its next record gathered so far
        // A long polyline record read in parts, and how far into its body; or a POLYLINE whose
        // VERTEX records are read a number at a time.
        std::unique_ptr<Record> record;
        std::unique_ptr<detail::LwPolylineReader> polyline;
        std::unique_ptr<detail::PolylineReader> vertices;
        detail::PolylineReader::VertexLists lists;
        PairList scratch;
        std::size_t at = 0;
        bool looked = false;
    };
    std::unique_ptr<LongPiece> long_piece;
    Phase phase = Phase::Prepare;

    std::size_t pieces() const { return counts.marks.empty() ? 1 : counts.marks.size(); }
    std::string_view piece_text(std::size_t i) const {
        // The first piece takes whatever comes before the first mark as well.
        const std::size_t from = i == 0 ? 0 : counts.marks[i];
        const std::size_t to =
            i + 1 < counts.marks.size() ? counts.marks[i + 1] : entity_body.size();
        return entity_body.substr(from, to - from);
    }

    void fail(DxfError e) {
        error = std::move(e);
        entities.reset();
        read.reset();
        result.reset();
        phase = Phase::Done;
    }

    // Reads on in a long piece: counts its lines first (the most pairs a record of it can
    // hold, so that gathering never moves what it gathered), then gathers its next record's
    // pairs, reads a long polyline's vertices from them in parts, and reads the record.
    void read_long_piece() {
        LongPiece& p = *long_piece;
        if (!p.sized) {
            const std::size_t end = std::min(p.text.size(), p.counted + kCountBytes);
            p.lines += static_cast<std::size_t>(
                std::count(p.text.begin() + static_cast<std::ptrdiff_t>(p.counted),
                           p.text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            p.counted = end;
            if (end < p.text.size()) return;
            p.gathered.reserve(p.lines / 2 + 2);
            p.sized = true;
            return;
        }
        if (p.polyline) {
            read_polyline_part(p);
            return;
        }
        if (p.vertices) {
            read_vertex_part(p);
            return;
        }
        if (!p.records.next_in_parts(p.gathered, kSplitPairs)) return;
        if (!p.gathered.empty() && p.gathered.front().value == "LWPOLYLINE" &&
            p.gathered.size() > kSplitPairs) {
            p.record = std::make_unique<Record>(p.gathered);
            p.polyline = std::make_unique<detail::LwPolylineReader>(*p.record);
            p.at = 0;
            p.looked = false;
            return;
        }
        if (!p.gathered.empty() && p.gathered.front().value == "POLYLINE") {
            p.record = std::make_unique<Record>(p.gathered);
            p.vertices = std::make_unique<detail::PolylineReader>(*p.record, p.lists, false);
            return;
        }
        record_read(p, p.gathered.empty() || entities->read(p.gathered, p.records));
    }

    void read_vertex_part(LongPiece& p) {
        if (!p.vertices->take(p.records, p.scratch, kVertexRecords)) return;
        core::Entity made = p.vertices->finish();
        p.vertices.reset();
        p.record.reset();
        record_read(p, entities->read(p.gathered, p.records, std::move(made)));
    }

    void read_polyline_part(LongPiece& p) {
        const PairSpan body = p.record->body();
        const PairSpan part = body.subspan(p.at, std::min(kSplitPairs, body.size() - p.at));
        if (p.looked)
            p.polyline->take(part);
        else
            p.polyline->look(part);
        p.at += part.size();
        if (p.at < body.size()) return;
        if (!p.looked) {
            p.polyline->size_lists();
            p.looked = true;
            p.at = 0;
            return;
        }
        core::Entity made = p.polyline->finish();
        p.polyline.reset();
        p.record.reset();
        record_read(p, entities->read(p.gathered, p.records, std::move(made)));
    }

    // The long piece's record is read: on to the next, or the piece is done.
    void record_read(LongPiece& p, bool more) {
        if (!p.gathered.empty() && more) {
            p.gathered.clear();
            return;
        }
        long_piece.reset();
        piece_read(more);
    }

    void piece_read(bool more) {
        ++piece;
        if (more && piece < pieces()) return;
        entities->finish();
        entities.reset();
        phase = Phase::Finish;
    }

    double entity_fraction() const {
        if (entity_body.empty() || piece >= pieces()) return 1.0;
        const std::string_view text = piece_text(piece);
        const char* at = long_piece ? long_piece->records.position() : text.data();
        return static_cast<double>(at - entity_body.data()) /
               static_cast<double>(entity_body.size());
    }

    void run_one() {
        switch (phase) {
            case Phase::Prepare:
                if (auto refused = detail::prepare_text(text, repaired, warnings)) {
                    fail(*refused);
                    return;
                }
                splitter.emplace(text, &ending, &counts);
                phase = Phase::Split;
                return;
            case Phase::Split: {
                if (!splitter->advance(kSplitPairs)) return;
                auto split = splitter->take();
                splitter.reset();
                if (!split.ok()) {
                    fail(split.error());
                    return;
                }
                sections = std::move(split.value());
                detail::note_ending(sections, ending, warnings);
                result.emplace(
                    DxfReadResult{core::new_document(), {}, {}, std::move(warnings), {}});
                const core::Layer* zero = result->document.layers.get("0");
                read.emplace(zero ? zero->id : core::LayerId{});
                phase = Phase::Sections;
                return;
            }
            case Phase::Sections: {
                core::Document& doc = result->document;
                detail::read_header(find_section(sections, "HEADER"), doc);
                detail::read_tables(find_section(sections, "TABLES"), doc, *read);
                detail::read_blocks(find_section(sections, "BLOCKS"), doc, *read);
                entity_body = find_section(sections, "ENTITIES");
                entities = std::make_unique<detail::EntityPass>(doc, *read, counts);
                phase = Phase::Entities;
                return;
            }
            case Phase::Entities: {
                const std::string_view text = piece_text(piece);
                if (!long_piece && text.size() >= kLongPiece)
                    long_piece = std::make_unique<LongPiece>(text);
                if (long_piece)
                    read_long_piece();
                else
                    piece_read(entities->read(text));
                return;
            }
            case Phase::Finish:
                detail::finish_records(find_section(sections, "OBJECTS"), *result, *read);
                read.reset();
                phase = Phase::Index;
                return;
            case Phase::Index:
                core::pack_spatial_index(result->document);
                phase = Phase::Done;
                return;
            case Phase::Done:
                return;
        }
    }
};

DxfReadInSteps::DxfReadInSteps(std::string_view text) : state_(std::make_unique<State>(text)) {}

DxfReadInSteps::~DxfReadInSteps() = default;

bool DxfReadInSteps::step(std::chrono::nanoseconds budget) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + budget;
    do {
        state_->run_one();
    } while (state_->phase != State::Phase::Done && Clock::now() < deadline);
    return done();
}

bool DxfReadInSteps::done() const { return state_->phase == State::Phase::Done; }

double DxfReadInSteps::fraction() const {
    const State& s = *state_;
    switch (s.phase) {
        case State::Phase::Prepare:
            return 0.0;
        case State::Phase::Split:
            return kSplitShare * s.splitter->fraction();
        case State::Phase::Sections:
            return kSplitShare;
        case State::Phase::Entities:
            return kSplitShare + kEntityShare * s.entity_fraction();
        case State::Phase::Finish:
        case State::Phase::Index:
            return kSplitShare + kEntityShare;
        case State::Phase::Done:
            return 1.0;
    }
    return 1.0;
}

DxfResult<DxfReadResult> DxfReadInSteps::take() {
    State& s = *state_;
    if (s.error) return *s.error;
    if (s.phase != State::Phase::Done || !s.result)
        return DxfError::io("the reading is not done or was taken already");
    DxfReadResult out = std::move(*s.result);
    s.result.reset();
    return out;
}

}  // namespace cad::dxf
