// The dictionary store: ids from 10000 upward, entries by key, the standard named dictionaries.
#include "cad/core/dictionary.h"

namespace cad::core {

// Keeps dictionaries of keyed values under numeric ids, and hands failed look-ups back as error
// values instead of throwing. Ids come from one rising counter, and both reading and writing an
// entry resolve the id through find first. A separate map ties the standard names to ids made by
// that same counter. The error carries a key only when the dictionary was there but the key was
// not.
std::string DictionaryError::message() const {
    if (kind == Kind::DictionaryNotFound) return "dictionary not found";
    return "key not found: " + key;
}

std::uint64_t DictionaryStore::create_dictionary() {
    std::uint64_t id = next_id++;
    dictionaries.insert_or_assign(id, Dictionary{});
    return id;
}

const Dictionary* DictionaryStore::find(std::uint64_t id) const {
    auto it = dictionaries.find(id);
    return it == dictionaries.end() ? nullptr : &it->second;
}

Dictionary* DictionaryStore::find(std::uint64_t id) {
    auto it = dictionaries.find(id);
    return it == dictionaries.end() ? nullptr : &it->second;
}

// Adds the entry or replaces the one under the same key. An unknown id is an error and creates no
// dictionary.
std::optional<DictionaryError> DictionaryStore::set_entry(std::uint64_t id, const std::string& key,
                                                          DictionaryValue value) {
    Dictionary* dict = find(id);
    if (dict == nullptr) return DictionaryError{DictionaryError::Kind::DictionaryNotFound, {}};
    dict->insert_or_assign(key, std::move(value));
    return std::nullopt;
}

// On success the pointer leads into the store, which still owns the value, so it must not outlive
// the entry.
std::variant<const DictionaryValue*, DictionaryError> DictionaryStore::get_entry(
    std::uint64_t id, const std::string& key) const {
    const Dictionary* dict = find(id);
    if (dict == nullptr) return DictionaryError{DictionaryError::Kind::DictionaryNotFound, {}};
    auto it = dict->find(key);
    if (it == dict->end()) return DictionaryError{DictionaryError::Kind::KeyNotFound, key};
    return &it->second;
}

// The views point at string literals, so they stay valid for the whole run. The order decides the
// ids given out: with next_id at 10000, ACAD_GROUP gets 10000 and ACAD_LAYOUT 10001.
const std::vector<std::string_view>& standard_dictionary_names() {
    static const std::vector<std::string_view> names = {
        "ACAD_GROUP",
        "ACAD_LAYOUT",
        "ACAD_MLINESTYLE",
        "ACAD_MATERIAL",
        "ACAD_VISUALSTYLE",
        "ACAD_PLOTSTYLE",
        "ACAD_COLOR",
        "ACAD_MULTILEADER_STYLE",
        "ACAD_TABLESTYLE",
        "ACAD_DIMSTYLE",
        "ACAD_SCALELIST",
        "ACAD_FIELD_LIST",
        "ACAD_PLOTSETTINGS",
        "ACAD_SORTENTSTABLE",
        "ACAD_XRECORD",
        "ACAD_BLOCK_RECORD",
        "ACAD_REGISTERED_APPS",
        "ACAD_LINEPTYPE",
        "ACAD_TEXTSTYLE",
        "ACAD_VIEW",
        "ACAD_UCS",
        "ACAD_VPORT",
        "ACAD_LAYER",
        "ACAD_SECTIONVIEWSTYLE",
        "ACAD_DETAILVIEWSTYLE",
    };
    return names;
}

void create_standard_dictionaries(DictionaryStore& store) {
    for (std::string_view name : standard_dictionary_names()) {
        std::string key(name);
        // A name already present keeps its id, so a second call changes nothing and uses up no
        // ids.
        if (store.named.count(key) != 0) continue;
        store.named.emplace(std::move(key), store.create_dictionary());
    }
}

}  // namespace cad::core
