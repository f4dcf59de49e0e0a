// COLbuffer.h - a reference-counted block of text.
//
// A COLstring can wrap text that lies inside a COLbuffer without copying it; the string holds a
// reference on the buffer for as long as it uses that text.
#pragma once

#include <atomic>
#include <cstdint>

class COLbuffer {
public:
    /// A copy of the zero-terminated text.
    explicit COLbuffer(const char* text);
    /// An uninitialised block of size bytes.
    explicit COLbuffer(uint32_t size);
    ~COLbuffer();
    COLbuffer(const COLbuffer&) = delete;
    COLbuffer& operator=(const COLbuffer&) = delete;

    char* buffer() const { return pText; }
    uint32_t countOfReference() const { return CountOfReference.load(std::memory_order_acquire); }
    void AddRef() { CountOfReference.fetch_add(1, std::memory_order_relaxed); }
    /// Lowers the count; at 0 the buffer deletes itself, so it must have been made with new.
    void Release();

private:
    char* pText;
    std::atomic<uint32_t> CountOfReference{0};
};
