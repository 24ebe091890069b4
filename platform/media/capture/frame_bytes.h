#pragma once
// Keeping a frame's bytes without a copy where the sender offers the vector that holds them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::capture {

// keep := the len bytes at data. When offered is the vector that holds them (data is its start),
// the two vectors are swapped instead of copied and true is returned: the sender then has keep's
// old vector. Otherwise the bytes are copied and false is returned.
inline bool keepFrameBytes(const uint8_t* data, size_t len, std::vector<uint8_t>* offered, std::vector<uint8_t>& keep)
{
    if (offered && offered != &keep && offered->data() == data && offered->size() >= len) {
        offered->swap(keep);
        keep.resize(len);
        return true;
    }
    keep.assign(data, data + len);
    return false;
}

} // namespace plat::capture
