// The layers' retained vertex buffers: each batch keeps its vertices on the GPU, so that showing
// the kept geometry at a new view uploads nothing.
#include "cad/gl/gl_device.h"

#include <algorithm>

namespace cad::gl {

namespace {

/** Touched ranges kept apart at most; more are joined into one. */
constexpr std::size_t kMaxDirtyRanges = 16;

}  // namespace

void GpuCopy::touch(std::size_t begin, std::size_t end) {
    changed = true;
    if (begin >= end) return;
    if (!dirty.empty() && begin <= dirty.back().second && end >= dirty.back().first) {
        dirty.back() = {std::min(begin, dirty.back().first), std::max(end, dirty.back().second)};
        return;
    }
    dirty.emplace_back(begin, end);
    if (dirty.size() <= kMaxDirtyRanges) return;
    std::size_t lo = dirty.front().first, hi = dirty.front().second;
    for (const auto& [b, e] : dirty) lo = std::min(lo, b), hi = std::max(hi, e);
    dirty.assign(1, {lo, hi});
}

void RetainedBuffers::prepare(GpuCopy& copy, DrawCall& call, bool room) {
    if (copy.buffer == 0) {
        if (!spares_.empty()) {
            copy.buffer = spares_.back();
            spares_.pop_back();
        } else if (device_) {
            copy.buffer = device_->make_buffer(program_);
        }
        copy.uploaded_data = nullptr;
        copy.uploaded_floats = 0;
        copy.capacity = 0;
        copy.changed = false;
        copy.dirty.clear();
    }
    call.buffer = copy.buffer;
    if (copy.buffer != 0 && copy.changed && copy.uploaded_floats > 0 &&
        copy.uploaded_floats <= call.floats && call.floats <= copy.capacity) {
        // Changed in place: the buffer holds the rest already.
        if (call.floats > copy.uploaded_floats) copy.touch(copy.uploaded_floats, call.floats);
        call.ranges = std::move(copy.dirty);
        call.upload = !call.ranges.empty();
    } else {
        // Without a buffer of its own the batch streams into the program's buffer at every draw.
        call.upload = copy.buffer == 0 || copy.changed || copy.uploaded_data != call.data ||
                      copy.uploaded_floats != call.floats;
        if (call.upload && copy.buffer != 0) {
            call.capacity = room ? call.floats + call.floats / 16 + 1024 : call.floats;
            copy.capacity = call.capacity;
        }
    }
    copy.dirty.clear();
    copy.changed = false;
    copy.uploaded_data = call.data;
    copy.uploaded_floats = call.floats;
}

void RetainedBuffers::unprepare(GpuCopy& copy, const GpuCopy& before) {
    const int buffer = copy.buffer;
    copy = before;
    if (before.buffer != buffer) {
        // A buffer taken for the batch by the call holds nothing yet.
        copy = GpuCopy{};
        copy.buffer = buffer;
    }
}

void RetainedBuffers::recycle(GpuCopy& copy) {
    if (copy.buffer != 0) spares_.push_back(copy.buffer);
    copy = GpuCopy{};
}

void RetainedBuffers::release(GpuCopy& copy) {
    if (copy.buffer != 0 && device_) device_->delete_buffer(copy.buffer);
    copy = GpuCopy{};
}

void RetainedBuffers::delete_spares() {
    for (int buffer : spares_)
        if (device_) device_->delete_buffer(buffer);
    spares_.clear();
}

}  // namespace cad::gl
