// FILbinaryFile.h - the one file class: a byte sink, a byte source and a readable over a file.
//
// Every reader and writer of a file goes through this class, directly or through a stream
// attached to it. A stream writes into it (COLsink); it pushes its bytes into an attached sink,
// such as an XML reader, in chunks (COLsourceBinary); a caller pulls bytes out of it
// (COLreadable). The work is done by one of two private parts chosen at construction: a buffered
// one over the runtime's streams, the kind every caller of the system uses, and an unbuffered one
// over its descriptors. Positions and sizes are 64 bits; the 32-bit calls give the low half.
//
// Opening a file for writing makes its missing directories. Every failure is thrown as a
// COLerror whose text names the file and ends with ": " and the runtime's message; its code is the
// runtime's error number. A failure leaves the object usable. One thread uses an object at a time.
#pragma once

#include "COLreadable.h"
#include "COLsink.h"
#include "COLsourceBinary.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class FILbinaryFilePrivate;

class FILbinaryFile : public COLsink, public COLsourceBinary, public COLreadable {
public:
    /// How a file is opened. Any other value is refused by open.
    enum FILmode : int {
        /// An existing file, for reading.
        ReadOnly = 0,
        /// An existing file, for reading and writing; its contents are kept.
        ReadWrite = 1,
        /// The file is made when missing; every write goes to its end, wherever the position
        /// stands; reading is allowed.
        Append = 2,
        /// The file is made, or emptied when it exists; reading and writing.
        Create = 3,
    };

    /// The private part that does the work; any value other than Buffered means Unbuffered.
    enum FILtype : int {
        /// The runtime's streams, which gather small writes and reads.
        Buffered = 0,
        /// The runtime's descriptors: every call goes to the system.
        Unbuffered = 1,
    };

    /// The permission bits of a file that an open makes, before the process's umask.
    static constexpr unsigned DefaultPermissions = 0666;
    /// The permission bits for a file that holds secrets: only its owner may read or write it.
    static constexpr unsigned PrivatePermissions = 0600;

    /// Opens name in mode (see open) with a private part of the given type. next is the sink
    /// that the source side feeds; null when the file is not used as a source. Errors of open
    /// pass on, and nothing is left open.
    FILbinaryFile(const COLstring& name, FILmode mode, FILtype type, COLsink* next,
                  unsigned permissions = DefaultPermissions);
    /// A closed file with a private part of the given type.
    explicit FILbinaryFile(FILtype type = Buffered);
    /// Closes the file. A failure to close is not thrown from here: a caller who must know that
    /// the last bytes reached the file calls close() first.
    ~FILbinaryFile() override;
    FILbinaryFile(const FILbinaryFile&) = delete;
    FILbinaryFile& operator=(const FILbinaryFile&) = delete;

    /// Opens name in mode with the default permissions.
    void open(const COLstring& name, FILmode mode) { open(name, mode, DefaultPermissions); }
    /// Closes the file that is open (flushing it), stores name and opens it in mode. A file that
    /// this makes gets the permission bits (subject to the umask); an existing file keeps its
    /// own. When a writing open fails and the file's directory does not exist, the directory
    /// and every missing parent are made (FILmakeFullDir) and the open is tried once more; a
    /// read-only open makes nothing.
    /// Throws:
    /// - "Unknown File Parameter" (0x80000100) for a mode outside the enumeration, after closing
    ///   the old file and storing the new name;
    /// - "Could not create <name> because '<directory>' is not a directory." (0x80000100) when a
    ///   file stands where the file's directory should be;
    /// - the errors of FILmakeFullDir;
    /// - "Open file '<name>' failed: <message>" with the runtime's error number.
    /// After any of these the file is closed and the new name stored. A failure to flush the
    /// old file passes on first, leaving it open under its old name.
    virtual void open(const COLstring& name, FILmode mode, unsigned permissions);
    /// Closes the file when one is open, flushing it first; otherwise does nothing. The name
    /// stays. Throws "Closing file '<name>' failed: <message>", the file then being closed all
    /// the same; or the flush error, the file then staying open.
    virtual void close();
    /// Whether a file is open.
    bool isOpen() const;

    /// The current byte offset, low 32 bits.
    virtual uint32_t position() const;
    /// The current byte offset. Throws "ftell failed on '<name>'" (buffered) or "lseek failed
    /// on '<name>'" (unbuffered), each with ": <message>".
    virtual uint64_t position64() const;
    /// Moves to offset bytes from the start.
    virtual void setPosition(uint32_t offset);
    /// Moves to offset bytes from the start. Throws "fseek failed to move to <offset> on
    /// '<name>'" (buffered) or "lseek failed to move to ..." (unbuffered), with ": <message>".
    virtual void setPosition64(uint64_t offset);

    /// Reads up to count bytes at the current position; returns how many (fewer near the end of
    /// the file, 0 at the end). Throws "fread failed on '<name>'" or "read failed on '<name>'".
    uint32_t read(void* buffer, uint32_t count) override;
    /// Writes count bytes at the current position (at the end in Append mode) and returns
    /// count; a count of 0 does nothing at all. A write that the system takes only in part goes
    /// on with the rest from where it stopped. Throws "fwrite failed on '<name>'" or "write
    /// failed on '<name>'"; the bytes written before the failure stay in the file.
    uint32_t write(const void* buffer, uint32_t count) override;
    /// The file's size in bytes, including everything written; the position is unchanged.
    /// Throws "fseek during size() call failed on '<name>'" or "lseek during size() call ...".
    uint64_t size() const;
    /// Passes written bytes held back by the buffered part to the system; nothing for a file
    /// opened ReadOnly, a closed file or the unbuffered part. Throws "fflush failed on '<name>'".
    void flush() override;
    /// Whether the last read reached the end of the file (buffered; always true while closed),
    /// or whether the position stands at the end (unbuffered; throws "_eof failed: <message>").
    bool isEndOfReadable() const override;
    /// The name given to the last open, kept after close.
    const COLstring& name() const;

    // COLsourceBinary: the file from its current position.

    /// Reads up to count bytes and writes those read to the next sink; marks the source ended
    /// when fewer than count came. Failed precondition "pNext != 0" without a next sink.
    void writeChunk(uint32_t count) override;
    /// setPosition(0).
    void resetSourcePosition() override;
    /// setPosition(position).
    void setSourcePosition(uint32_t position) override;
    /// Does nothing: a file source always runs to the end of the file.
    void setSourceEndPosition(uint32_t position) override;

    // COLreadable: read as above, positioned like the file.

    uint32_t readPosition() const override;
    void setReadPosition(uint32_t position) override;

protected:
    /// Replaces the stored name without opening anything.
    void setName(const COLstring& name);

private:
    std::unique_ptr<FILbinaryFilePrivate> pMember;
};
