// COLdll.cpp - a shared library loaded at run time, whose functions are bound by name.
#include "COLdll.h"

#include "COLerror.h"
#include "PLTlibrary.h"

#include <exception>

struct COLdll::Member {
    uint32_t DllHandle = 0;
};

COLdll::COLdll() : pMember(new Member) {}

COLdll::~COLdll() noexcept(false) {
    if (std::uncaught_exceptions() == 0) {
        freeLibrary();
    } else if (pMember->DllHandle != 0) {
        // Throwing now would end the process; the release is best effort.
        PLTfreeLibrary(pMember->DllHandle);
    }
}

void COLdll::loadLibrary(const COLstring& fileName) {
    freeLibrary();
    pMember->DllHandle = PLTloadLibrary(fileName.c_str());
    if (pMember->DllHandle == 0) {
        COLstring text("Unable to load library: ");
        text += fileName;
        COLthrowSystemError(text.c_str(), __LINE__, __FILE__);
    }
}

void COLdll::freeLibrary() {
    if (pMember->DllHandle == 0) {
        return;
    }
    const uint32_t handle = pMember->DllHandle;
    // Nothing is held afterwards, whatever the system answers.
    pMember->DllHandle = 0;
    if (!PLTfreeLibrary(handle)) {
        COLthrowSystemError("::FreeLibrary(pMember->DllHandle)  Failed", __LINE__, __FILE__);
    }
}

void* COLdll::getProcAddress(const char* functionName) const {
    if (pMember->DllHandle == 0) {
        return nullptr;
    }
    return PLTgetProcAddress(pMember->DllHandle, functionName);
}
