// DOMcharacters.cpp - the bytes of a node's name or value, held elsewhere or in a string of its own.
#include "DOMcharacters.h"

#include "COLerror.h"

#include <cstring>

void DOMcharacters::refer(const char* data, uint32_t length) {
    pData = data != nullptr ? data : "";
    Length = data != nullptr ? length : 0;
    Own.clear();
    IsOwn = false;
}

void DOMcharacters::assign(const COLstring& text) {
    Own = text;
    pData = Own.c_str();
    Length = Own.size();
    IsOwn = true;
}

void DOMcharacters::extend(uint32_t count) {
    COL_PRECONDITION(!IsOwn);
    Length += count;
}

COLstring DOMcharacters::toString() const {
    if (IsOwn) {
        return Own;
    }
    COLstring text;
    text.append(Length, pData);
    return text;
}

bool DOMcharacters::equals(const COLstring& text) const {
    return text.size() == Length && std::memcmp(text.c_str(), pData, Length) == 0;
}
