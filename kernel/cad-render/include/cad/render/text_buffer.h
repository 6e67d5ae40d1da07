// TextBuffer: the growable byte buffer every display-list writer appends to. Unlike std::string
// it grows without filling the new room first and its appends inline everywhere (the WebAssembly
// build's std::string keeps them out of line), which matters for lists of tens of megabytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace cad::render {

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::string_view text) { append(text); }
    TextBuffer(const TextBuffer& o) { append(o.view()); }
    TextBuffer& operator=(const TextBuffer& o) {
        if (this != &o) {
            size_ = 0;
            append(o.view());
        }
        return *this;
    }
    TextBuffer(TextBuffer&& o) noexcept : data_(std::move(o.data_)), size_(o.size_), cap_(o.cap_) {
        o.size_ = o.cap_ = 0;
    }
    TextBuffer& operator=(TextBuffer&& o) noexcept {
        data_ = std::move(o.data_);
        size_ = o.size_, cap_ = o.cap_;
        o.size_ = o.cap_ = 0;
        return *this;
    }

    void reserve(std::size_t n) {
        if (n > cap_) grow_to(n);
    }
    // Room for n more bytes at the end; write them, then commit how many were written.
    char* tail(std::size_t n) {
        // Some room to spare past a long append: a text of megabytes followed by a few short
        // ones is not copied again for them.
        if (size_ + n > cap_) grow_to(std::max(size_ + n + std::min(size_ + n, kSpare), cap_ * 2));
        return data_.get() + size_;
    }
    void commit(std::size_t n) { size_ += n; }
    void append(const char* s, std::size_t n) {
        if (n) std::memcpy(tail(n), s, n);
        size_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    template <std::size_t N>
    void lit(const char (&s)[N]) {
        std::memcpy(tail(N - 1), s, N - 1);
        size_ += N - 1;
    }
    // A JSON object key and its colon; the keys written are literals that never need escaping.
    void key(std::string_view k) {
        push_back('"');
        append(k);
        lit("\":");
    }
    void push_back(char c) {
        *tail(1) = c;
        ++size_;
    }
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }
    std::string str() const { return std::string(view()); }

private:
    static constexpr std::size_t kSpare = std::size_t{1} << 16;

    void grow_to(std::size_t n) {
        std::unique_ptr<char[]> bigger(new char[n]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        cap_ = n;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

}  // namespace cad::render
