// COLbuffer.cpp - a reference-counted block of text.
#include "COLbuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

COLbuffer::COLbuffer(const char* text) : pText(strdup(text)) {
    if (!pText) {
        throw std::bad_alloc();
    }
}

COLbuffer::COLbuffer(uint32_t size) : pText(static_cast<char*>(std::malloc(size ? size : 1))) {
    if (!pText) {
        throw std::bad_alloc();
    }
}

COLbuffer::~COLbuffer() { std::free(pText); }

void COLbuffer::Release() {
    if (CountOfReference.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}
