// FILtextFile.h - a file read as characters and lines, and written as lines ended by CR LF.
//
// A FILbinaryFile with two buffers of 1,000 bytes, one reading ahead and one gathering written
// characters. readLine takes a line ended by LF or by CR LF and gives it without its end;
// writeLine ends each line with CR LF. The inherited byte operations (write, read, writeChunk)
// work on the file directly and do not pass through the buffers: do not mix them with the
// character operations without flush() or setPosition in between.
#pragma once

#include "FILbinaryFile.h"

#include <cstdint>
#include <memory>

class FILtextFile : public FILbinaryFile {
public:
    /// The size of each of the two buffers.
    static constexpr uint32_t BufferSize = 1000;

    /// A closed file of the given kind, with empty buffers.
    explicit FILtextFile(FILtype type = Buffered);
    /// Closes the file as close() does; a failure is not thrown from here.
    ~FILtextFile() override;

    using FILbinaryFile::open;
    /// Closes the file open before (its pending characters go into it), empties both buffers,
    /// then opens as FILbinaryFile::open does.
    void open(const COLstring& name, FILmode mode, unsigned permissions) override;
    /// When a file is open: writes the pending characters to it, then closes it. Nothing
    /// otherwise. A failed write leaves the file open with the characters still pending.
    void close() override;
    /// Writes the pending characters to the file, then flushes it. A failed write leaves them
    /// pending.
    void flush() override;

    /// The logical position: the file's position less the bytes read ahead and not yet
    /// returned. Characters pending in the write buffer do not count.
    uint64_t position64() const override;
    /// Flushes, empties the read buffer and moves the file to offset.
    void setPosition64(uint64_t offset) override;

    /// The next character of the file; false at the end, with c untouched.
    bool readCharacter(char& c);
    /// The next line, without its LF or CR LF. A CR alone does not end a line, and only one CR
    /// before the LF is removed. A last line without LF is given too, with any CR at its end.
    /// True when the line came from the file; false at the end, with line empty.
    bool readLine(COLstring& line);
    /// Adds one character to the write buffer, first passing the buffer to the file when it
    /// already holds 1,000.
    void writeCharacter(char c);
    /// Writes the text's characters, then CR and LF.
    void writeLine(const COLstring& text);

private:
    /// Reads the next bufferful ahead; false when the file has no more.
    bool refill();

    struct Member;
    std::unique_ptr<Member> pMember;
};
