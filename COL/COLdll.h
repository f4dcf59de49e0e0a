// COLdll.h - a shared library loaded at run time, whose functions are bound by name.
//
//   COLdll library;
//   library.loadLibrary("VTX_LIB3.dll");
//   auto create = reinterpret_cast<CreateFunction>(library.getProcAddress("createEngine"));
//   if (create) ...
//
// A name without a directory is looked for beside the executable first, then along the system's
// search path, never in the current directory. The library stays loaded until freeLibrary, the
// next loadLibrary or the object's end.
#pragma once

#include "COLreference.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLdll : public COLreference {
public:
    /// Nothing loaded.
    COLdll();
    /// Frees the library (see freeLibrary).
    ~COLdll() noexcept(false) override;

    COLdll(const COLdll&) = delete;
    COLdll& operator=(const COLdll&) = delete;

    /// Loads the library, first freeing one this object already holds. Throws the system error
    /// "Unable to load library: <name>" (code 2 when it cannot be found) on failure.
    void loadLibrary(const COLstring& fileName);
    /// Releases the library when one is loaded. Throws the system error
    /// "::FreeLibrary(pMember->DllHandle)  Failed" when the system refuses.
    void freeLibrary();
    /// The address of the library's export of that name, or null when it has no such export or
    /// nothing is loaded. Not an error: callers check the result.
    void* getProcAddress(const char* functionName) const;

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
