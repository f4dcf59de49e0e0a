// PIPpipe.h - one anonymous pipe that carries a child process's standard input, output or error.
//
// The child gets one end when it is created; this process keeps the other. A pipe object is
// used in one direction only: the first write through it closes this process's copy of the read
// end, and the first read closes its copy of the write end, so the pipe reports its end as soon
// as the child's copy is gone. Every failure is thrown as the system error of the call that
// failed, with this file's name.
#pragma once

#include "COLsink.h"

#include <cstdint>
#include <memory>

class PIPpipe : public COLsink {
public:
    /// A new pipe with both ends open. Throws "Cannot create pipe" and the system's text.
    PIPpipe();
    /// Closes whichever ends are still open.
    ~PIPpipe() override;

    PIPpipe(const PIPpipe&) = delete;
    PIPpipe& operator=(const PIPpipe&) = delete;

    /// The handle of the read end; 0 once it is closed.
    uint32_t readHandle() const;
    /// The handle of the write end; 0 once it is closed.
    uint32_t writeHandle() const;

    /// Replaces the read end's handle by a duplicate and closes the old one. Every end stays
    /// close-on-exec whatever is asked: a child receives exactly the ends it is given as its
    /// standard handles, so the flag only keeps the callers' shape. Throws "DuplicateHandle
    /// failed", or "Cannot Close Read Handle", with the system's text.
    void setReadInheritable(bool inheritable);
    /// The same for the write end ("Cannot Close Write Handle" when the old one cannot be closed).
    void setWriteInheritable(bool inheritable);

    /// Writes all count bytes into the pipe, first closing this process's read end when it is
    /// still open; returns count. Throws "Cannot Close Read Handle" or "Write to Pipe Error" with
    /// the system's text (the latter once every read end is gone).
    uint32_t write(const void* data, uint32_t count) override;
    /// Nothing is held back; a failure is ignored.
    void flush() override;

    /// Reads up to size bytes, waiting until some come, first closing this process's write end
    /// when it is still open. Returns how many were read; 0 at the end of the pipe (the system's
    /// "broken pipe" 109 or "pipe being closed" 232). Throws "Cannot Close Write Handle" or
    /// "Could not read from Pipe" with the system's text.
    uint32_t read(void* buffer, uint32_t size);

    /// Closes the write end when it is open. Throws "Cannot Close Write Handle".
    void closeWrite();

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
