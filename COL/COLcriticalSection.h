// COLcriticalSection.h - the recursive lock of the whole system, with a record of who holds it.
//
// The thread that holds a section may lock it again; each lock needs one unlock. Beside the lock
// the section keeps a debug record: how often it is locked through lock()/unlock(), the thread
// that locked last and the file and line given to the outermost lock. A section built with a
// name is also entered in a process-wide table, from which outputLockReport() prints every named
// section and its state. The lock count and the record are changed only by the holding thread,
// so countOfLock() is exact for it.
//
// Destroying a section that is still locked is a fatal condition: the process prints the lock
// report and ends.
#pragma once

#include "COLstring.h"

#include <cstdint>
#include <memory>

class COLostream;

class COLcriticalSection {
public:
    /// An unlocked section. A non-empty name enters it in the lock table as name ":" id.
    explicit COLcriticalSection(const COLstring& name = COLstring(), uint32_t id = 0);
    /// Ends the process through COLexitCondition when the section is still locked.
    virtual ~COLcriticalSection();

    COLcriticalSection(const COLcriticalSection&) = delete;
    COLcriticalSection& operator=(const COLcriticalSection&) = delete;

    /// Enters the section (waiting for another holder) and updates the debug record; the
    /// outermost lock records the file and line ("Unknown" and 0 for an empty file). Failed
    /// precondition "pFileName != 0" for a null file.
    void lock(const char* file, uint32_t line);
    /// As lock(file, line) with the file "Unknown".
    void lock();
    /// Leaves the section once. Only the holding thread may call it.
    void unlock();

    /// Enters the section without touching the debug record.
    void lockNoDebug();
    /// Leaves a section entered with lockNoDebug().
    void unlockNoDebug();

    /// How many times the holding thread has entered the section (exact only for that thread).
    uint32_t countOfLock() const;

    /// lock() count times.
    void lockUpTo(uint32_t count);
    /// unlock() count times. Failed precondition "CountOfLock <= pMember->countOfLock()" when
    /// count exceeds the lock count.
    void unlockUpTo(uint32_t count);

    /// Writes the state of every named section: a newline, "***LOCK REPORT***:", a newline, then
    /// one line per section in the order they were built, its name padded with blanks to the
    /// longest name, followed by " Locked(<n> times) at <file>:<line> by ThreadId = <id>" or
    /// " Unlocked.", and a newline.
    static void outputLockReport(COLostream& stream);

private:
    struct Member;
    std::unique_ptr<Member> pMember;
};
