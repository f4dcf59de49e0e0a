// PIPenvironment.cpp - the environment table of a child process and the block built from it.
#include "PIPenvironment.h"

#include "COLerror.h"
#include "COLsimpleBuffer.h"
#include "COLsortedList.h"

#include <cstring>

// Keeps each variable as ready-made "name=value" text in a name-sorted list and flattens the list
// into one contiguous buffer on demand. Changes to the list only mark the buffer stale through a
// shared flag; the next block() or blockSize() rebuilds it, so several changes in a row cost one
// rebuild.
struct PIPenvironment::Member {
    // Name -> "name=value".
    COLsortedList<COLstring, COLstring> Variables;
    COLsimpleBuffer Block;
    // Starts true so that a table nobody has filled still gets its two closing NULs built on first
    // use.
    bool Changed = true;
};

PIPenvironment::PIPenvironment() : pMember(new Member) {}

PIPenvironment::~PIPenvironment() = default;

void PIPenvironment::set(const COLstring& Name, const COLstring& Value) {
    COL_PRECONDITION(Name.size() > 0);
    COL_PRECONDITION(Name.find("=", 0) == 0xFFFFFFFF);
    COLstring entry(Name);
    entry += "=";
    entry += Value;
    if (auto* node = pMember->Variables.find(Name)) {
        node->Value = entry;
    } else {
        pMember->Variables.add(Name, entry);
    }
    pMember->Changed = true;
}

bool PIPenvironment::remove(const COLstring& Name) {
    // Removing an unknown name leaves the flag alone, so a block already handed out stays current.
    if (!pMember->Variables.remove(Name)) {
        return false;
    }
    pMember->Changed = true;
    return true;
}

uint32_t PIPenvironment::size() const { return pMember->Variables.size(); }

const char* PIPenvironment::block() {
    if (pMember->Changed) {
        uint32_t total = 0;
        for (auto* node = pMember->Variables.first(); node; node = pMember->Variables.next(node)) {
            total += node->Value.size() + 1;
        }
        // Must match the bytes written below exactly: "A=1" and "BC=2" give 4 + 5 = 9, plus 2 is
        // 11.
        pMember->Block.resize(total + 2);
        unsigned char* out = pMember->Block.data();
        for (auto* node = pMember->Variables.first(); node; node = pMember->Variables.next(node)) {
            std::memcpy(out, node->Value.c_str(), node->Value.size());
            out += node->Value.size();
            *out++ = '\0';
        }
        *out++ = '\0';
        *out = '\0';
        // Cleared last, so an exception during the rebuild leaves the block marked stale.
        pMember->Changed = false;
    }
    return reinterpret_cast<const char*>(pMember->Block.data());
}

uint32_t PIPenvironment::blockSize() {
    // Called for its rebuild: without it the size could be that of an outdated block.
    block();
    return pMember->Block.size();
}
