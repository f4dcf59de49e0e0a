// ACKfakeVtxControls.h - the controls of the tests' small HL7 engine library
// (ACKfakeVtxLibrary.cpp, loaded by its full path ACK_FAKE_VTX), and a function of the test's
// that runs at each of its loads.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

struct ACKfakeVtxControls {
    ACKfakeVtxControls() {
        void* library = ::dlopen(ACK_FAKE_VTX, RTLD_NOW);
        reset = reinterpret_cast<void (*)(int, bool)>(::dlsym(library, "FakeVtxReset"));
        outstanding = reinterpret_cast<int (*)()>(::dlsym(library, "FakeVtxOutstandingReferences"));
        onLoad = reinterpret_cast<void (*)(void (*)(const char*))>(::dlsym(library, "FakeVtxOnLoad"));
    }
    /// Forgets every handle and sets the call that fails (0: none) and whether texts are null.
    void (*reset)(int failingCall, bool nullText);
    /// References added and not yet released.
    int (*outstanding)();
    /// Sets the function each load calls with its file name.
    void (*onLoad)(void (*hook)(const char* fileName));
};

/// The controls, bound once; the library stays loaded for the whole test run.
inline ACKfakeVtxControls& ACKfakeVtx() {
    static ACKfakeVtxControls controls;
    return controls;
}

/// Runs the function at every load of the fake library, with the file name the library was
/// given, for as long as it lives; loads end before it does.
class ACKfakeVtxLoadHook {
public:
    explicit ACKfakeVtxLoadHook(std::function<void(const char*)> function) {
        current() = std::move(function);
        ACKfakeVtx().onLoad(&call);
    }
    ~ACKfakeVtxLoadHook() {
        ACKfakeVtx().onLoad(nullptr);
        current() = nullptr;
    }
    ACKfakeVtxLoadHook(const ACKfakeVtxLoadHook&) = delete;
    ACKfakeVtxLoadHook& operator=(const ACKfakeVtxLoadHook&) = delete;

private:
    static std::function<void(const char*)>& current() {
        static std::function<void(const char*)> function;
        return function;
    }
    static void call(const char* fileName) { current()(fileName); }
};

/// What a reader that opens the name now gets, without ever waiting: a FIFO without a writer
/// gives nothing, as does a name that opens nothing.
inline std::string ACKreadWithoutWaiting(const char* name) {
    const int descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return "";
    }
    std::string content;
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return content;
}
