// Named-object dictionaries and the dictionaries and XRECORD data read from DXF objects: the
// application data a drawing carries without the kernel interpreting it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cad::core {

// (group code, value text) pairs of an XRECORD, in file order.
using XRecordData = std::vector<std::pair<std::int16_t, std::string>>;

// A dictionary entry that names another dictionary of the store.
struct NestedDictionary {
    std::uint64_t id = 0;
    bool operator==(const NestedDictionary&) const = default;
};

// An entry's value: nothing, a text (a reference as read), a nested dictionary, or XRECORD data.
using DictionaryValue = std::variant<std::monostate, std::string, NestedDictionary, XRecordData>;

// The key under which a dictionary keeps the data of the XRECORD it was read from.
inline constexpr std::string_view kXRecordDataKey = "__xrecord_data__";

using Dictionary = std::map<std::string, DictionaryValue>;

struct DictionaryError {
    enum class Kind { DictionaryNotFound, KeyNotFound };
    Kind kind;
    std::string key;

    // "dictionary not found", "key not found: {}".
    std::string message() const;
    bool operator==(const DictionaryError&) const = default;
};

struct DictionaryStore {
    std::map<std::uint64_t, Dictionary> dictionaries;
    std::map<std::string, std::uint64_t> named;  // the named-object dictionary
    std::uint64_t next_id = 10000;

    // A new empty dictionary under the next id.
    std::uint64_t create_dictionary();

    const Dictionary* find(std::uint64_t id) const;
    Dictionary* find(std::uint64_t id);

    // Sets one entry, dropping any earlier value under the key.
    std::optional<DictionaryError> set_entry(std::uint64_t id, const std::string& key,
                                             DictionaryValue value);
    std::variant<const DictionaryValue*, DictionaryError> get_entry(std::uint64_t id,
                                                                    const std::string& key) const;

    bool operator==(const DictionaryStore&) const = default;
};

// The 25 standard names of the named-object dictionary, in the order a new drawing makes them.
const std::vector<std::string_view>& standard_dictionary_names();

// Makes one empty dictionary for each standard name not yet in `named`.
void create_standard_dictionaries(DictionaryStore& store);

}  // namespace cad::core
