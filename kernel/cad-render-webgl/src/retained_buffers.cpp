// The layers' retained vertex buffers: each batch keeps its vertices on the GPU, so that showing
// the kept geometry at a new view uploads nothing.
#include "cad/gl/gl_device.h"

namespace cad::gl {

void RetainedBuffers::prepare(GpuCopy& copy, DrawCall& call) {
    if (copy.buffer == 0) {
        if (!spares_.empty()) {
            copy.buffer = spares_.back();
            spares_.pop_back();
        } else if (device_) {
            copy.buffer = device_->make_buffer(program_);
        }
        copy.uploaded_data = nullptr;
        copy.uploaded_floats = 0;
    }
    call.buffer = copy.buffer;
    // Without a buffer of its own the batch streams into the program's buffer at every draw.
    call.upload =
        copy.buffer == 0 || copy.uploaded_data != call.data || copy.uploaded_floats != call.floats;
    copy.uploaded_data = call.data;
    copy.uploaded_floats = call.floats;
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
