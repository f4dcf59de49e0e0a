// MTthread.cpp - a system thread known by its handle; the calling thread's id, name and sleep.
#include "MTthread.h"

#include "COLcriticalSection.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLlookupList.h"

#include "PLTthread.h"

#include <cstdio>

namespace {

// The names recorded for thread ids, shared by every thread.
struct NameTable {
    // Guards Names; name() and setName() hold it from the lookup to the end of the insertion or
    // change.
    COLcriticalSection Lock;
    COLlookupList<uint32_t, COLstring> Names;
};

// Never destroyed: threads still running at exit may ask for their names.
NameTable& names() {
    static NameTable* Table = new NameTable;
    return *Table;
}

} // namespace

MTthread::MTthread() : Handle(0) {}

// An atomic cannot be copied, so the value is loaded and stored as a snapshot: a handle cleared
// later in one object stays set in the other.
MTthread::MTthread(const MTthread& other) : Handle(other.getHandle()) {}

MTthread& MTthread::operator=(const MTthread& other) {
    setHandle(other.getHandle());
    return *this;
}

MTthread::~MTthread() = default;

MTthread MTthread::currentThread() {
    MTthread thread;
    thread.setHandle(PLTcurrentThread());
    return thread;
}

uint32_t MTthread::threadId() const { return PLTgetCurrentThreadId(); }

void MTthread::sleep(uint32_t milliseconds) { PLTsleep(milliseconds); }

COLstring MTthread::name() const {
    const uint32_t id = threadId();
    NameTable& table = names();
    COLlocker lock(table.Lock);
    if (auto* entry = table.Names.findItem(id)) {
        return entry->Value;
    }
    // The largest 32-bit id, 4294967295, has ten digits, so with the terminator 11 of the 16 bytes
    // are used.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", id);
    COLstring name(digits);
    table.Names.addItem(id, name);
    return name;
}

void MTthread::setName(const COLstring& name) {
    const uint32_t id = threadId();
    NameTable& table = names();
    COLlocker lock(table.Lock);
    if (auto* entry = table.Names.findItem(id)) {
        // An existing entry is overwritten, including the decimal name that an earlier name() call
        // recorded, so an id keeps one entry.
        entry->Value = name;
    } else {
        table.Names.addItem(id, name);
    }
}

uint32_t MTthread::getHandle() const { return Handle.load(std::memory_order_acquire); }

// Pairs with the acquire load in getHandle(): a thread that reads this value also sees what was
// written before the store.
void MTthread::setHandle(uint32_t handle) { Handle.store(handle, std::memory_order_release); }

uint32_t MTcreateThread(MTthreadFunction function, void* argument) {
    // Not created suspended, so the function may already be running, or have ended, before the
    // caller receives the handle.
    const uint32_t handle = PLTcreateThread(function, argument, 0, false);
    if (!handle) {
        throw COLerror("Couldn't create thread", __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return handle;
}
