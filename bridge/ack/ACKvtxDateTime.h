// ACKvtxDateTime.h - a date-time value of a table cell of the HL7 engine library.
//
// Holds one reference to the library's date-time for its life.
#pragma once

#include "ACKvtxLibrary.h"

class ACKvtxDateTime {
public:
    /// Binds the three date-time functions and adds a reference to the handle.
    ACKvtxDateTime(const COLdll& library, ACKvtxHandle handle);
    /// Releases the reference.
    ~ACKvtxDateTime();

    ACKvtxDateTime(const ACKvtxDateTime&) = delete;
    ACKvtxDateTime& operator=(const ACKvtxDateTime&) = delete;

    /// The value as an OLE automation date (days since 30 December 1899).
    double getDATE() const;

private:
    ACKvtxHandleFunction pAddRefFunction;
    ACKvtxHandleFunction pReleaseFunction;
    ACKvtxGetDATEFunction pGetDATEFunction;
    ACKvtxHandle Handle;
};
