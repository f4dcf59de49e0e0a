// ACKfakeVtxLibrary.cpp - a small HL7 engine library for the tests: it counts the references it
// hands out, fails the call of a chosen number, or gives a null text, on request, and calls a
// function of the test's at each load with the file name it was given.
//
// A reply whose text starts with "ACK" parses as message 0, the acknowledgement; anything else
// as message 1. Every parsed table holds one row with one sub-table, which holds one row of a
// text, an integer, a double and a date-time cell. Built once more without the generation
// function (ACK_FAKE_VTX_WITHOUT_GENERATE), as a library that lacks an export.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex Lock;
int FailingCall = 0; // 1 .. 22 in the order of the library's function table; 0 for none
bool NullText = false;
std::map<uint32_t, int> References;
std::map<uint32_t, bool> IsTable; // made by VTXtableCreate, so it holds a sub-table
uint32_t NextHandle = 1;

uint32_t fail(int call) { return call == FailingCall ? 14 : 0; }

uint32_t create(int call, uint32_t* handle, bool table = false) {
    std::lock_guard<std::mutex> guard(Lock);
    if (fail(call) || handle == nullptr) {
        return 14;
    }
    *handle = NextHandle++;
    References[*handle] = 0;
    IsTable[*handle] = table;
    return 0;
}

uint32_t addRef(int call, uint32_t handle) {
    std::lock_guard<std::mutex> guard(Lock);
    if (fail(call) || References.count(handle) == 0) {
        return 14;
    }
    ++References[handle];
    return 0;
}

uint32_t release(int call, uint32_t handle) {
    std::lock_guard<std::mutex> guard(Lock);
    if (fail(call) || References.count(handle) == 0 || References[handle] == 0) {
        return 14;
    }
    --References[handle];
    return 0;
}

// A handle made on demand (sub-table, date-time): held by the library until released to 0.
uint32_t child(int call, uint32_t* handle) { return create(call, handle); }

uint32_t value(int call) {
    std::lock_guard<std::mutex> guard(Lock);
    return fail(call);
}

const char* text(const char* value) { return NullText ? nullptr : value; }

// Called without the lock: it may call the library itself.
std::atomic<void (*)(const char*)> LoadHook{nullptr};

} // namespace

/// Forgets every handle and sets what fails from now on.
FAKE_EXPORT void FakeVtxReset(int failingCall, bool nullText) {
    std::lock_guard<std::mutex> guard(Lock);
    FailingCall = failingCall;
    NullText = nullText;
    References.clear();
    IsTable.clear();
}

/// Sets the function that each load calls first with its file name (null: none).
FAKE_EXPORT void FakeVtxOnLoad(void (*hook)(const char* fileName)) { LoadHook = hook; }

/// References added and not yet released, over every handle.
FAKE_EXPORT int FakeVtxOutstandingReferences() {
    std::lock_guard<std::mutex> guard(Lock);
    int count = 0;
    for (const auto& entry : References) {
        count += entry.second;
    }
    return count;
}

FAKE_EXPORT uint32_t VTXengineCreate(uint32_t* engine) { return create(1, engine); }
FAKE_EXPORT uint32_t VTXengineAddRef(uint32_t engine) { return addRef(2, engine); }
FAKE_EXPORT uint32_t VTXengineRelease(uint32_t engine) { return release(3, engine); }
FAKE_EXPORT uint32_t VTXengineLoad(uint32_t, const char* fileName) {
    if (void (*hook)(const char*) = LoadHook.load()) {
        hook(fileName);
    }
    return value(4);
}
FAKE_EXPORT uint32_t VTXengineParseMessageA(uint32_t, const char* message, uint32_t* index, uint32_t) {
    if (value(5)) {
        return 14;
    }
    *index = std::strncmp(message, "ACK", 3) == 0 ? 0 : 1;
    return 0;
}
FAKE_EXPORT uint32_t VTXengineGetAckMessageIndex(uint32_t, uint32_t* index) {
    *index = 0;
    return value(6);
}
#ifndef ACK_FAKE_VTX_WITHOUT_GENERATE
FAKE_EXPORT uint32_t VTXengineGenerateAckFromMessage(uint32_t, const char*, const char** ack) {
    *ack = text("MSH|^~\\&|RA|RF|SA|SF|TS||ACK|1|P|2.4\rMSA|AA|1\r");
    return value(7);
}
#endif
FAKE_EXPORT uint32_t VTXtableCreate(uint32_t* table) { return create(8, table, true); }
FAKE_EXPORT uint32_t VTXtableAddRef(uint32_t table) { return addRef(9, table); }
FAKE_EXPORT uint32_t VTXtableRelease(uint32_t table) { return release(10, table); }
FAKE_EXPORT uint32_t VTXtableSubTable(uint32_t, uint32_t, uint32_t, uint32_t* subTable) {
    return child(11, subTable);
}
FAKE_EXPORT uint32_t VTXtableCountOfColumn(uint32_t, uint32_t* count) {
    *count = 4;
    return value(12);
}
FAKE_EXPORT uint32_t VTXtableCountOfRow(uint32_t, uint32_t* count) {
    *count = 1;
    return value(13);
}
FAKE_EXPORT uint32_t VTXtableCountOfSubTable(uint32_t table, uint32_t* count) {
    std::lock_guard<std::mutex> guard(Lock);
    *count = IsTable[table] ? 1 : 0;
    return fail(14);
}
FAKE_EXPORT uint32_t VTXtableColumnType(uint32_t, uint32_t column, uint32_t* type) {
    static const uint32_t Types[] = {0, 1, 2, 4};
    *type = Types[column % 4];
    return value(15);
}
FAKE_EXPORT uint32_t VTXtableGetStringA(uint32_t, uint32_t, uint32_t, const char** cell) {
    *cell = text("text");
    return value(16);
}
FAKE_EXPORT uint32_t VTXtableGetDouble(uint32_t, uint32_t, uint32_t, double* cell) {
    *cell = 1.5;
    return value(17);
}
FAKE_EXPORT uint32_t VTXtableGetInteger(uint32_t, uint32_t, uint32_t, int32_t* cell) {
    *cell = 7;
    return value(18);
}
FAKE_EXPORT uint32_t VTXtableGetDateTime(uint32_t, uint32_t, uint32_t, uint32_t* dateTime) {
    return child(19, dateTime);
}
FAKE_EXPORT uint32_t VTXdateTimeAddRef(uint32_t dateTime) { return addRef(20, dateTime); }
FAKE_EXPORT uint32_t VTXdateTimeRelease(uint32_t dateTime) { return release(21, dateTime); }
FAKE_EXPORT uint32_t VTXdateTimeGetDATE(uint32_t, double* cell) {
    *cell = 39469.5;
    return value(22);
}
