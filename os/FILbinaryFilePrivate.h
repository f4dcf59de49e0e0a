// FILbinaryFilePrivate.h - the private parts of FILbinaryFile: the shared open and the two kinds.
#pragma once

#include "COLstring.h"
#include "FILbinaryFile.h"

#include <cstdint>
#include <cstdio>

/// What both kinds share: the name, the open with its making of missing directories, and the
/// error texts. Every operation throws as FILbinaryFile.h says.
class FILbinaryFilePrivate {
public:
    /// All bits set: the size is not known and must be measured.
    static constexpr uint64_t UnknownSize = ~uint64_t{0};

    virtual ~FILbinaryFilePrivate() = default;

    /// Closes what is open, stores the name, forgets the cached state and opens the file, making
    /// its directory when a writing open fails for want of it.
    void open(const COLstring& name, FILbinaryFile::FILmode mode, unsigned permissions);

    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual uint64_t position() const = 0;
    virtual void setPosition(uint64_t offset) = 0;
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual uint64_t size() const = 0;
    virtual void flush() = 0;
    virtual bool isEndOfFile() const = 0;

    const COLstring& name() const { return Name; }
    void setName(const COLstring& name) { Name = name; }

protected:
    /// Forgets what belonged to the file opened before (cached size, last operation).
    virtual void forget() = 0;
    /// One attempt to open the stored name; false with errno set when it fails.
    virtual bool tryOpen(FILbinaryFile::FILmode mode, unsigned permissions) = 0;

    /// before, the name, then after: the usual way these texts name the file.
    COLstring quoted(const char* before, const char* after = "'") const;
    /// Throws text, ": " and the runtime's message for errnoValue (EIO when it is 0, since a
    /// failure must not read as success), with that number as code and the raising line.
    [[noreturn]] static void fail(COLstring text, int errnoValue, uint32_t line, const char* file);

private:
    /// After a failed writing open: makes the missing directory and answers true when the open
    /// is worth trying again; otherwise puts errno back and answers false.
    bool makeMissingDirectory();

    COLstring Name;
};

/// The runtime's streams.
class FILbinaryFilePrivateBuffered : public FILbinaryFilePrivate {
public:
    ~FILbinaryFilePrivateBuffered() override;

    void close() override;
    bool isOpen() const override { return Stream != nullptr; }
    uint64_t position() const override;
    void setPosition(uint64_t offset) override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    uint64_t size() const override;
    void flush() override;
    bool isEndOfFile() const override;

protected:
    void forget() override;
    bool tryOpen(FILbinaryFile::FILmode mode, unsigned permissions) override;

private:
    /// setPosition, which size() also uses to move back.
    void seekTo(uint64_t offset) const;

    /// The runtime wants a flush between a write and a read that follows it, and the other way
    /// round.
    enum Operation { None = 0, Reading = 1, Writing = 2 };

    FILE* Stream = nullptr;
    /// The stream mode of the last open; "rb" makes flush do nothing.
    COLstring ModeText;
    mutable uint64_t CachedSize = UnknownSize;
    Operation LastOperation = None;
};

/// The runtime's descriptors.
class FILbinaryFilePrivateUnbuffered : public FILbinaryFilePrivate {
public:
    ~FILbinaryFilePrivateUnbuffered() override;

    void close() override;
    bool isOpen() const override { return Descriptor != -1; }
    uint64_t position() const override;
    void setPosition(uint64_t offset) override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    uint64_t size() const override;
    /// Nothing: descriptors hold nothing back.
    void flush() override {}
    bool isEndOfFile() const override;

protected:
    void forget() override;
    bool tryOpen(FILbinaryFile::FILmode mode, unsigned permissions) override;

private:
    /// setPosition, which size() also uses to move back.
    void seekTo(uint64_t offset) const;

    int Descriptor = -1;
    mutable uint64_t CachedSize = UnknownSize;
};
