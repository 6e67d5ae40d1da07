// The BLOCKS and ENTITIES passes: block definitions with their member entities and attribute
// definitions, and the entities of the drawing, each read through the table of readers.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/reference_extents.h"
#include "cad/core/xref.h"
#include "entity_filer.h"
#include "reader_sections.h"

namespace cad::dxf::detail {

namespace {

core::BlockAttributeDefinition read_block_attdef(const Record& r) {
    core::BlockAttributeDefinition a;
    a.tag = r.text_or(2, "TAG");
    a.prompt = r.text_or(3, "");
    a.default_value = r.text_or(1, "");
    a.flags = static_cast<std::uint32_t>(r.int_or(70, 0));
    a.position = point_at(r, 10);
    a.height = r.real_or(40, 2.5);
    return a;
}

// A record of a kind no reader takes is kept whole (see core::ForeignEntity) unless it is part
// of the section's structure or of another entity; none then. Its layer is made when the table
// lacks it. A record without a handle is given one when it is filed.
std::optional<core::ForeignEntity> foreign_record(const Record& r, const std::string& block,
                                                  const LayerNames& layers) {
    const std::string_view name = r.name();
    if (name == "SEQEND" || name == "VERTEX" || name == "ATTRIB" || name == "BLOCK" ||
        name == "ENDBLK" || name == "EOF" || name == "ENDSEC" || name.empty()) {
        return std::nullopt;
    }
    core::ForeignEntity f;
    f.kind = std::string(name);
    f.block = block;
    bool handle_seen = false, owner_seen = false;
    int in_group = 0;  // inside a 102 group that points at objects of the file
    for (const GroupPair& p : r.body()) {
        if (p.code == 102) {
            in_group = !p.value.empty() && p.value.front() == '{' ? 1 : 0;
            continue;
        }
        if (in_group) continue;
        if (p.code == 5 && !handle_seen) {
            handle_seen = true;
            f.handle = to_handle(p.value).value_or(0);
            continue;
        }
        if (p.code == 330 && !owner_seen) {
            owner_seen = true;
            continue;
        }
        if (p.code == 8) (void)layers.find(trim_white(decode_text(p.value)));
        f.pairs.emplace_back(static_cast<std::int16_t>(p.code), std::string(p.value));
    }
    return f;
}

// Files a record kept whole; one without a handle takes the drawing's next.
void file_foreign(core::Document& doc, core::ForeignEntity f) {
    if (f.handle == 0) f.handle = doc.next_handle;
    if (doc.next_handle <= f.handle) doc.next_handle = f.handle + 1;
    core::edit_member<&core::Document::foreign_entities>(doc).push_back(std::move(f));
}

bool keep_foreign(const Record& r, const std::string& block, core::Document& doc,
                  ReadState& state) {
    auto f = foreign_record(r, block, state.layers);
    if (f) file_foreign(doc, std::move(*f));
    return f.has_value();
}

bool passed_over_in_block(std::string_view name) {
    return name == "SEQEND" || name == "VERTEX" || name == "BLOCK" || name == "EOF" ||
           name == "ENDSEC";
}

// A text naming a style the drawing lacks gets a plain style of that name, so that the name
// keeps meaning something.
void ensure_text_style(core::Document& doc, const core::Entity& entity) {
    const auto* text = core::entity_if<core::TextEntity>(&entity);
    if (!text || text->style_name.empty() || text->style_name == "Standard" ||
        doc.text_styles.contains(text->style_name)) {
        return;
    }
    core::TextStyle s;
    s.name = text->style_name;
    s.font = "txt";
    s.height = 0.0;
    s.width_factor = 1.0;
    s.oblique_angle = 0.0;
    s.flag = 0;
    doc.text_styles.insert(std::move(s));
}

// The handle of the record's extension dictionary, from its {ACAD_XDICTIONARY group.
std::optional<std::uint64_t> record_extension_dictionary(const Record& r) {
    bool inside = false;
    for (const GroupPair& p : r.body()) {
        if (p.code == 102) {
            inside = p.value == "{ACAD_XDICTIONARY";
        } else if (inside && p.code == 360) {
            return to_handle(p.value);
        }
    }
    return std::nullopt;
}

// The tables of records kept as their file wrote them, taken once for a pass: the entity pass
// writes them while its filer changes the document's other members.
struct AsReadTables {
    core::AsReadTable<core::DimensionAsRead>& dimensions;
    core::AsReadTable<core::HatchAsRead>& hatches;

    static AsReadTables of(core::Document& doc) {
        return {core::edit_member<&core::Document::dimensions_as_read>(doc),
                core::edit_member<&core::Document::hatches_as_read>(doc)};
    }
};

// What the resolving pass needs of a read entity that only its record tells.
struct RecordNotes {
    std::optional<core::DimensionAsRead> dimension;
    std::optional<core::HatchAsRead> hatch;
    std::optional<std::uint64_t> extension_dictionary;  // of a block reference
    std::optional<std::uint64_t> underlay_definition;
    std::optional<MLeaderBlockRefs> mleader;
    std::vector<std::uint64_t> hatch_sources;
    bool paper = false;  // marked as paper space (67 = 1)

    bool any() const {
        return dimension || hatch || extension_dictionary || underlay_definition || mleader ||
               !hatch_sources.empty() || paper;
    }
};

RecordNotes notes_of(const core::Entity& entity, EntityInput& in) {
    const Record& r = in.record;
    RecordNotes notes;
    notes.dimension = dimension_as_read(entity, r);
    notes.hatch = hatch_as_read(entity, in.hatch_as_read);
    if (core::entity_is<core::BlockEntity>(entity)) {
        notes.extension_dictionary = record_extension_dictionary(r);
    } else if (const auto* u = core::entity_if<core::UnderlayEntity>(&entity);
               u && u->path.empty()) {
        notes.underlay_definition = r.handle_value(340);
    } else if (const auto* m = core::entity_if<core::MLeaderEntity>(&entity);
               m && std::holds_alternative<core::MLeaderContentBlock>(m->content)) {
        notes.mleader = mleader_block_refs(r);
    } else if (const auto* h = core::entity_if<core::Hatch>(&entity); h && h->associative) {
        notes.hatch_sources = hatch_source_handles(r);
    }
    notes.paper = r.int_value(67) == 1;
    return notes;
}

// Notes what the resolving pass needs of a read entity; `in_block`: a member of a block
// definition, which is in no space of its own.
void note_for_resolving(AsReadTables kept, ReadState& state, const core::Entity& entity,
                        const core::EntityId& id, RecordNotes&& notes, bool in_block) {
    if (notes.dimension) kept.dimensions[id] = std::move(*notes.dimension);
    if (notes.hatch) kept.hatches[id] = std::move(*notes.hatch);
    if (core::entity_is<core::BlockEntity>(entity)) {
        state.inserts.push_back(id);
        if (notes.extension_dictionary)
            state.reference_dictionaries.emplace_back(id, *notes.extension_dictionary);
    }
    if (notes.underlay_definition) state.underlays.emplace_back(id, *notes.underlay_definition);
    if (notes.mleader) state.mleader_blocks.emplace_back(id, std::move(*notes.mleader));
    if (!notes.hatch_sources.empty())
        state.hatch_sources.emplace_back(id, std::move(notes.hatch_sources));
    if (notes.paper && !in_block) state.paper_entities.push_back(id);
}

}  // namespace

void read_blocks(std::string_view body, core::Document& doc, ReadState& state) {
    RecordReader records(body);
    PairList buffer, scratch;
    while (records.next(buffer)) {
        Record head(buffer);
        if (head.name() != "BLOCK") continue;
        // An empty name is no name: the records kept as read name their block, and an empty
        // one stands for model and paper space.
        std::string name = head.text_or(2, "");
        if (name.empty()) name = "*UNNAMED";
        const core::Point3D base = point_at(head, 10);
        const double raw_flags = head.real_or(70, 0.0);
        const auto flags = std::isfinite(raw_flags) && std::fabs(raw_flags) < 2147483648.0
                               ? static_cast<std::int64_t>(raw_flags)
                               : 0;
        const bool xref = (flags & 4) != 0;
        std::optional<std::string> path;
        if (auto p = head.first(1)) path = decode_text(*p);
        // Our writer's dimension pictures are drawn again from the dimensions themselves.
        if (auto own = OwnData::of(head); own && own->text() == "DIMENSION") {
            while (!records.at_end() && records.peek_name() != "ENDBLK") records.next(buffer);
            records.skip();
            continue;
        }

        std::vector<core::EntityId> members;
        std::vector<core::BlockAttributeDefinition> attdefs;
        while (!records.at_end() && records.peek_name() != "ENDBLK") {
            records.next(buffer);
            Record r(buffer);
            const EntityReaderRow* row = find_entity_reader(r.name());
            if (row && r.name() != "ATTDEF") {
                EntityInput in{r, records, scratch, &state.layers};
                if (auto entity = row->read(in)) {
                    apply_common_properties(*entity, r, state.layers);
                    const core::Entity& stored = *entity;
                    core::EntityId id = core::entity_id(stored);
                    note_for_resolving(AsReadTables::of(doc), state, stored, id,
                                       notes_of(stored, in), true);
                    core::add_entity_with_handle(doc, std::move(*entity),
                                                 r.handle_value(5).value_or(0));
                    members.push_back(id);
                }
            } else if (r.name() == "ATTDEF") {
                attdefs.push_back(read_block_attdef(r));
                if (auto h = r.handle_value(5)) state.attdef_tags[*h] = attdefs.back().tag;
            } else if (!keep_foreign(r, name, doc, state) && !passed_over_in_block(r.name())) {
                state.log.skipped_entity(r.name(), true);
            }
        }
        records.skip();  // the ENDBLK

        if (!attdefs.empty()) core::put_block_attribute_definitions(doc, name, std::move(attdefs));
        core::put_block_definition(doc, name, std::move(members), base);
        if (core::BlockDefinition* def = doc.block_definitions.get(name)) {
            def->is_xref = xref;
            def->xref_path = xref ? path : std::nullopt;
        }
        if (xref && path && !path->empty()) {
            // A refusal (the name is attached already) leaves the first reference.
            (void)core::attach_xref(core::edit_member<&core::Document::xrefs>(doc), name, *path,
                                    "");
        }
    }
}

namespace {

// What the entity pass does with the records of a piece of the section, in order: entities are
// handed to the filer, records kept whole are filed once every entity before them is.
class EntitySink {
public:
    EntitySink(core::Document& doc, ReadState& state, EntityFiler& filer)
        : doc_(doc), state_(state), filer_(filer), kept_(AsReadTables::of(doc)) {}

    // `box`: the entity's index box when worked out already.
    void entity(core::Entity&& entity, core::EntityHandle handle, RecordNotes&& notes,
                const std::optional<core::Bounds>& box = std::nullopt) {
        const core::EntityId id = core::entity_id(entity);
        ensure_text_style(doc_, entity);
        note_for_resolving(kept_, state_, entity, id, std::move(notes), false);
        filer_.add(std::move(entity), handle, box);
    }

    // A record no reader takes: kept whole when it may be, else logged as passed over.
    void other(std::optional<core::ForeignEntity>&& foreign, std::string_view name) {
        if (!foreign) {
            state_.log.skipped_entity(name, false);
            return;
        }
        // A record kept as read takes the next handle: every entity before it is filed first.
        filer_.drain();
        file_foreign(doc_, std::move(*foreign));
    }

private:
    core::Document& doc_;
    ReadState& state_;
    EntityFiler& filer_;
    AsReadTables kept_;
};

// Reads the record in `buffer` (its head first) into the sink, `records` holding what follows
// it; false when it is an EOF or ENDSEC record that ends the section.
// `made`: the record's entity when read already (a record read in parts).
template <typename Sink>
bool read_entity_record(const PairList& buffer, RecordReader& records, PairList& scratch,
                        LayerNames& layers, Sink& sink,
                        std::optional<core::Entity>* made = nullptr) {
    Record r(buffer);
    if (r.name() == "EOF" || r.name() == "ENDSEC") return false;
    const EntityReaderRow* row = find_entity_reader(r.name());
    if (!row) {
        sink.other(foreign_record(r, "", layers), r.name());
        return true;
    }
    EntityInput in{r, records, scratch, &layers};
    std::optional<core::Entity> entity = made ? std::move(*made) : row->read(in);
    if (!entity) return true;
    apply_common_properties(*entity, r, layers);
    RecordNotes notes = notes_of(*entity, in);
    sink.entity(std::move(*entity), r.handle_value(5).value_or(0), std::move(notes));
    return true;
}

// Reads the records of `records` in order into the sink (an EntitySink, or a ReadPiece keeping
// them for one); false when an EOF or ENDSEC record ends the section inside it.
template <typename Sink>
bool read_entity_records(RecordReader& records, const ReleasableText& text, LayerNames& layers,
                         Sink& sink) {
    PairList buffer, scratch;
    // Each record is copied into its entity before the next is read: only the pending head is
    // looked at again.
    for (;;) {
        records.release_passed(text);
        if (!records.next(buffer)) return true;
        if (!read_entity_record(buffer, records, scratch, layers, sink)) return false;
    }
}

template <typename Sink>
bool read_entity_records(std::string_view body, const ReleasableText& text, LayerNames& layers,
                         Sink& sink) {
    RecordReader records(body);
    return read_entity_records(records, text, layers, sink);
}

// A piece of the entity section read on a worker thread: the entities and notes the reading in
// order would have handed on, kept until every piece before it is handed on.
struct ReadPiece {
    static constexpr std::uint32_t kNoNotes = ~std::uint32_t{0};
    struct Item {
        core::Entity entity;
        core::EntityHandle handle;
        std::uint32_t notes;  // into `notes`, or kNoNotes
        std::optional<core::Bounds> box;
    };
    // A record no reader takes, handed on before the item at `before`.
    struct Other {
        std::size_t before;
        std::optional<core::ForeignEntity> foreign;
        std::string name;
    };

    std::string_view body;
    std::vector<Item> items;
    // A deque: the notes hold members whose moves may throw, which a growing vector would copy.
    std::deque<RecordNotes> notes;
    std::vector<Other> others;
    bool ends_section = false;
    // The piece names a layer the table lacks: it is read again in order, so that layers are
    // made once each, in the order the file first names them.
    bool made_layers = false;
    std::exception_ptr failure;
    bool done = false;

    // `layers`: the reading thread's copy of the table; a piece that makes layers leaves them
    // in it.
    void read(LayerNames& layers) {
        // Room for the most records the piece can hold but for the shortest, taken once: the
        // pages not written to are never touched, where growing the list would copy it.
        items.reserve(body.size() / 64 + 16);
        ends_section = !read_entity_records(body, {}, layers, *this);
        made_layers = !layers.take_created().empty();
    }

    // What the reading hands on, kept in order. The index box of a record that draws no block
    // is worked out here, off the filing thread.
    void entity(core::Entity&& entity, core::EntityHandle handle, RecordNotes&& n) {
        std::uint32_t at = kNoNotes;
        if (n.any()) {
            at = static_cast<std::uint32_t>(notes.size());
            notes.push_back(std::move(n));
        }
        std::optional<core::Bounds> box = core::entity_index_box_alone(entity);
        items.push_back({std::move(entity), handle, at, box});
    }
    void other(std::optional<core::ForeignEntity>&& foreign, std::string_view name) {
        others.push_back({items.size(), std::move(foreign), std::string(name)});
    }

    // Hands the piece on in order; the piece is empty afterwards.
    void hand_on(EntitySink& sink) {
        std::size_t o = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            for (; o < others.size() && others[o].before == k; ++o)
                sink.other(std::move(others[o].foreign), others[o].name);
            Item& item = items[k];
            sink.entity(std::move(item.entity), item.handle,
                        item.notes == kNoNotes ? RecordNotes{} : std::move(notes[item.notes]),
                        item.box);
        }
        for (; o < others.size(); ++o) sink.other(std::move(others[o].foreign), others[o].name);
        discard();
    }

    // Frees what the piece holds (assigning {} would keep the lists' memory).
    void discard() {
        std::vector<Item>().swap(items);
        std::deque<RecordNotes>().swap(notes);
        std::vector<Other>().swap(others);
    }
};

// Reads the pieces of a large entity section on worker threads, a few ahead of the one handed on
// here, and hands them on in order: parsing records into entities is most of a large drawing's
// load, and no record's entity depends on another's.
class PieceReaders {
public:
    // `layers`: the table as the pieces are to find it; the readers keep their own copy, as the
    // table may change meanwhile (a piece read again makes layers).
    PieceReaders(std::vector<ReadPiece>& pieces, const LayerNames& layers, std::size_t workers)
        : pieces_(pieces), layers_(layers), ahead_(workers + 1) {
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }

    ~PieceReaders() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        more_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Waits for piece i to be read; rethrows what reading it threw.
    ReadPiece& wait(std::size_t i) {
        std::unique_lock lock(mutex_);
        read_.wait(lock, [&] { return pieces_[i].done; });
        if (pieces_[i].failure) std::rethrow_exception(pieces_[i].failure);
        return pieces_[i];
    }

    // Piece i is handed on: later ones may be read.
    void handed_on(std::size_t i) {
        {
            const std::lock_guard lock(mutex_);
            handed_ = i + 1;
        }
        more_.notify_all();
    }

private:
    void work() {
        LayerNames layers = layers_;
        std::unique_lock lock(mutex_);
        for (;;) {
            more_.wait(lock, [&] {
                return stop_ || (next_ < pieces_.size() && next_ < handed_ + ahead_);
            });
            if (stop_) return;
            ReadPiece& piece = pieces_[next_++];
            lock.unlock();
            try {
                piece.read(layers);
                // What the piece made is no layer of the table: the piece is read again.
                if (piece.made_layers) layers = layers_;
            } catch (...) {
                piece.failure = std::current_exception();
                layers = layers_;
            }
            lock.lock();
            piece.done = true;
            read_.notify_all();
        }
    }

    std::vector<ReadPiece>& pieces_;
    const LayerNames layers_;
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable more_, read_;
    std::size_t next_ = 0, handed_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {

// Sizing the store once spares it growing its maps step by step, each step rehashing every
// record filed so far.
void reserve_for_entities(core::Document& doc, ReadState& state, const EntityRecordCounts& counts) {
    core::reserve_entities(doc, counts.entities);
    {
        const AsReadTables kept = AsReadTables::of(doc);
        kept.hatches.reserve(kept.hatches.size() + counts.hatches);
        kept.dimensions.reserve(kept.dimensions.size() + counts.dimensions);
    }
    state.inserts.reserve(state.inserts.size() + counts.references);
    // Every entity of the section gets a new id of its own, so they are filed under their ids
    // together once all are in (after the filer is done), in the order of the index's buckets.
    doc.entities.defer_ids(counts.entities);
}

void file_deferred_entity_ids(core::EntityTable& table) {
    // Out of memory here leaves the records found by the slower search instead.
    try {
        table.file_deferred_ids();
    } catch (...) {
    }
}

}  // namespace

namespace {

struct EntityPassParts {
    EntityPassParts(core::Document& doc, ReadState& state)
        : filer(doc, false), sink(doc, state, filer) {}
    EntityFiler filer;
    EntitySink sink;
};

EntityPassParts& pass_parts(const std::shared_ptr<void>& parts) {
    return *static_cast<EntityPassParts*>(parts.get());
}

}  // namespace

EntityPass::EntityPass(core::Document& doc, ReadState& state, const EntityRecordCounts& counts)
    : doc_(doc), state_(state) {
    reserve_for_entities(doc, state, counts);
    parts_ = std::make_shared<EntityPassParts>(doc, state);
}

EntityPass::~EntityPass() {
    if (!parts_) return;
    parts_.reset();
    file_deferred_entity_ids(doc_.entities);
}

bool EntityPass::read(std::string_view piece) {
    return read_entity_records(piece, {}, state_.layers, pass_parts(parts_).sink);
}

bool EntityPass::read(const PairList& record, RecordReader& following,
                      std::optional<core::Entity> made) {
    PairList scratch;
    return read_entity_record(record, following, scratch, state_.layers, pass_parts(parts_).sink,
                              made ? &made : nullptr);
}

void EntityPass::finish() {
    pass_parts(parts_).filer.drain();
    parts_.reset();
    file_deferred_entity_ids(doc_.entities);
}

void read_entities(std::string_view body, core::Document& doc, ReadState& state,
                   const ReleasableText& text, const EntityRecordCounts& counts) {
    reserve_for_entities(doc, state, counts);
    struct FileIdsAtEnd {
        core::EntityTable& table;
        ~FileIdsAtEnd() { file_deferred_entity_ids(table); }
    } file_ids_at_end{doc.entities};
    const bool large = counts.entities >= EntityFiler::kThreadedFrom;
    const unsigned cores = EntityFiler::cores();
    // Filing on a thread of its own pays where a core is left for it beside the readers.
    // From here until the filer is drained only the filer changes the entity store, the drawing
    // order and the handle seed; the reading keeps to its own state, the text styles and the
    // as-read tables.
    EntityFiler filer(doc, large && cores >= 4);
    EntitySink sink(doc, state, filer);
    if (!large || cores < 2 || counts.marks.size() < 2) {
        read_entity_records(body, text, state.layers, sink);
        filer.drain();
        return;
    }

    std::vector<ReadPiece> pieces(counts.marks.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The first piece takes whatever comes before the first mark as well.
        const std::size_t from = i == 0 ? 0 : counts.marks[i];
        const std::size_t to = i + 1 < pieces.size() ? counts.marks[i + 1] : body.size();
        pieces[i].body = body.substr(from, to - from);
    }
    const std::size_t workers = std::clamp<std::size_t>(cores - (cores >= 4 ? 2 : 1), 1,
                                                        std::min<std::size_t>(4, pieces.size()));
    PieceReaders readers(pieces, state.layers, workers);
    // Nothing of a piece handed on is looked at again. Its text goes back in steps of a
    // megabyte: giving pages back stops every thread of the process a moment.
    constexpr std::size_t kReleaseStep = std::size_t{1} << 20;
    const char* released = body.data();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ReadPiece& piece = readers.wait(i);
        bool more = !piece.ends_section;
        if (piece.made_layers) {
            piece.discard();
            more = read_entity_records(piece.body, {}, state.layers, sink);
        } else {
            piece.hand_on(sink);
        }
        readers.handed_on(i);
        const char* passed = piece.body.data() + piece.body.size();
        if (!more || i + 1 == pieces.size() ||
            static_cast<std::size_t>(passed - released) >= kReleaseStep) {
            text.release(released, passed);
            released = passed;
        }
        if (!more) break;
    }
    filer.drain();
}

namespace {

// "*Paper_Space" in any case, or followed by digits when `numbered`.
bool is_paper_space_block(std::string_view block, bool numbered) {
    constexpr std::string_view head = "*paper_space";
    if (block.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(block[i])) != head[i]) return false;
    }
    const std::string_view rest = block.substr(head.size());
    return numbered ? !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos
                    : rest.empty();
}

void put_in_layout(core::Document& doc, const core::EntityId& id, core::LayoutId layout) {
    core::Entity* e = core::get_entity(doc, id);
    if (!e) return;
    core::entity_props(*e).space = core::Space::paper(layout);
    if (core::entity_is<core::ViewportEntity>(*e)) {
        core::find_layout(core::edit_member<&core::Document::layouts>(doc), layout)
            ->viewport_ids.push_back(id);
    }
}

// The entity section's paper-space entities belong to the layout whose block record is
// "*Paper_Space"; every other paper layout keeps its entities in the block its LAYOUT object
// names ("*Paper_Space0", …), which stops being a block and becomes that layout's content.
void place_paper_space_entities(core::Document& doc, ReadState& state) {
    const core::Layout* first = nullptr;
    for (const core::Layout& l : doc.layouts->layouts) {
        if (l.is_model || l.id == 0) continue;
        if (!first || l.tab_order < first->tab_order) first = &l;
    }
    std::optional<core::LayoutId> active;
    for (const auto& [layout, record] : state.layout_records) {
        auto name = state.block_record_names.find(record);
        if (name == state.block_record_names.end()) continue;
        if (is_paper_space_block(name->second, false)) {
            if (!active) active = layout;
            continue;
        }
        if (!is_paper_space_block(name->second, true)) continue;
        auto entry = doc.block_definitions.entries.find(name->second);
        if (entry == doc.block_definitions.entries.end()) continue;
        for (const core::EntityId& id : entry->second.record.entity_ids)
            put_in_layout(doc, id, layout);
        for (core::ForeignEntity& f : core::edit_member<&core::Document::foreign_entities>(doc)) {
            if (f.block != name->second) continue;
            f.block.clear();
            f.layout = layout;
            // Written back in the entity section when its layout comes first: it must say
            // paper space there, before its layer as the entity head orders them.
            const std::pair<std::int16_t, std::string> paper{67, "1"};
            if (std::find(f.pairs.begin(), f.pairs.end(), paper) == f.pairs.end()) {
                auto layer = std::find_if(f.pairs.begin(), f.pairs.end(),
                                          [](const auto& p) { return p.first == 8; });
                f.pairs.insert(layer, paper);
            }
        }
        core::edit_member<&core::Document::block_attribute_definitions>(doc).erase(name->second);
        doc.block_definitions.entries.erase(entry);
    }
    if (!active && first) active = first->id;
    if (!active) return;
    for (const core::EntityId& id : state.paper_entities) put_in_layout(doc, id, *active);
    for (core::ForeignEntity& f : core::edit_member<&core::Document::foreign_entities>(doc)) {
        if (!f.block.empty() || f.layout != 0) continue;
        if (std::find(f.pairs.begin(), f.pairs.end(),
                      std::pair<std::int16_t, std::string>{67, "1"}) != f.pairs.end())
            f.layout = *active;
    }
}

}  // namespace

void resolve_references(core::Document& doc, ReadState& state) {
    for (const auto& refs : state.dim_style_refs) {
        core::DimStyle* style = doc.dim_styles.get(refs.style);
        if (!style) continue;
        auto block_name = [&](const std::optional<std::uint64_t>& h) -> std::optional<std::string> {
            if (!h) return std::nullopt;
            auto it = state.block_record_names.find(*h);
            if (it == state.block_record_names.end()) return std::nullopt;
            return it->second;
        };
        if (refs.text_style) {
            auto it = state.style_names.find(*refs.text_style);
            if (it != state.style_names.end()) style->text_style = it->second;
        }
        style->dimldrblk = block_name(refs.leader_arrow);
        style->dimblk = block_name(refs.arrow);
        style->dimblk1 = block_name(refs.first_arrow);
    }
    for (const auto& [id, definition] : state.underlays) {
        auto path = state.underlay_paths.find(definition);
        if (path == state.underlay_paths.end()) continue;
        if (auto* u = core::entity_if<core::UnderlayEntity>(core::get_entity(doc, id)))
            u->path = path->second;
    }
    for (const auto& [id, refs] : state.mleader_blocks) {
        auto* m = core::entity_if<core::MLeaderEntity>(core::get_entity(doc, id));
        auto* block = m ? std::get_if<core::MLeaderContentBlock>(&m->content) : nullptr;
        if (!block || !block->block_name.empty() || !refs.block_record) continue;
        auto name = state.block_record_names.find(*refs.block_record);
        if (name == state.block_record_names.end()) continue;
        block->block_name = name->second;
        for (const auto& [attdef, value] : refs.attributes) {
            auto tag = state.attdef_tags.find(attdef);
            if (tag != state.attdef_tags.end()) block->attributes.emplace_back(tag->second, value);
        }
    }
    place_paper_space_entities(doc, state);
    for (const auto& [id, handles] : state.hatch_sources) {
        auto* h = core::entity_if<core::Hatch>(core::get_entity(doc, id));
        if (!h) continue;
        for (std::uint64_t handle : handles) {
            auto it = doc.entities.find_handle(handle);
            if (it == doc.entities.end()) continue;
            if (std::find(h->boundary_refs.begin(), h->boundary_refs.end(), it->first) ==
                h->boundary_refs.end())
                h->boundary_refs.push_back(it->first);
        }
    }
    // A block reference names its definition; the definition's entry in the block table is the
    // reference kept on the entity.
    core::link_block_references(doc, state.inserts);
}

}  // namespace cad::dxf::detail
