// Room in an open-addressing hash table without rebuilding it when it has enough already: a
// robin map's reserve rehashes every entry however large it is, so a reserve made per step of a
// whole-drawing edit would cost the drawing's size each time.
#pragma once

#include <cstddef>

namespace cad::core {

template <typename Table>
void make_hash_room(Table& table, std::size_t count) {
    if (static_cast<float>(count) >
        static_cast<float>(table.bucket_count()) * table.max_load_factor())
        table.reserve(count);
}

}  // namespace cad::core
