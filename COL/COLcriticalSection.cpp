// COLcriticalSection.cpp - the recursive lock of the whole system, with a record of who holds it.
#include "COLcriticalSection.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "PLTcurrentThread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Who holds a section and where it was taken. The counters are atomic because the lock report
// reads the records of other threads' sections; the file name of a named section is written and
// read only under the lock table's section.
struct COLcriticalSectionDebugPrivate {
    std::atomic<uint32_t> CountOfLock{0};
    COLstring Name;
    std::atomic<uint32_t> ThreadId{0};
    COLstring FileName;
    std::atomic<uint32_t> Line{0};
};

// The named sections, in the order they were built. Never destroyed: named sections may still
// be destroyed by other objects' destructors at exit.
struct LockTable {
    COLcriticalSection Section;
    std::vector<std::pair<COLstring, COLcriticalSectionDebugPrivate*>> Entries;
};

LockTable& lockTable() {
    static LockTable* const Table = new LockTable;
    return *Table;
}

COLstring decimal(uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", value);
    return COLstring(digits);
}

} // namespace

struct COLcriticalSection::Member {
    std::recursive_mutex Section;
    std::atomic<uint32_t> CountOfLock{0};
    COLcriticalSectionDebugPrivate Debug;
    bool IsNamed = false;

    // Keeps the place of the outermost lock; copies the file name only when it changes, so the
    // usual lock from the same place allocates nothing.
    void recordPlace(const char* file, uint32_t line) {
        const char* text = *file ? file : "Unknown";
        Debug.Line.store(*file ? line : 0, std::memory_order_relaxed);
        if (std::strcmp(Debug.FileName.c_str(), text) == 0) {
            return;
        }
        if (IsNamed) {
            COLlocker locker(lockTable().Section);
            Debug.FileName = text;
        } else {
            Debug.FileName = text;
        }
    }
};

COLcriticalSection::COLcriticalSection(const COLstring& name, uint32_t id) : pMember(new Member) {
    pMember->Debug.Name = name;
    if (name.size() != 0) {
        pMember->IsNamed = true;
        pMember->Debug.Name += ":";
        pMember->Debug.Name += decimal(id);
        LockTable& table = lockTable();
        COLlocker locker(table.Section);
        table.Entries.emplace_back(pMember->Debug.Name, &pMember->Debug);
    }
}

COLcriticalSection::~COLcriticalSection() {
    if (pMember->Debug.CountOfLock.load(std::memory_order_relaxed) != 0) {
        COLstring text("Tried to destroy locked lock ");
        text += pMember->Debug.Name;
        text += "\n";
        COLostream report(text);
        outputLockReport(report);
        COLexitCondition("CountOfLock == 0", __FILE__, __LINE__, text.c_str());
    }
    if (pMember->IsNamed) {
        LockTable& table = lockTable();
        COLlocker locker(table.Section);
        for (auto entry = table.Entries.begin(); entry != table.Entries.end(); ++entry) {
            if (entry->second == &pMember->Debug) {
                table.Entries.erase(entry);
                break;
            }
        }
    }
}

void COLcriticalSection::lock(const char* file, uint32_t line) {
    COL_PRECONDITION_TEXT(file != nullptr, "pFileName != 0");
    lockNoDebug();
    pMember->Debug.ThreadId.store(PLTgetCurrentThreadId(), std::memory_order_relaxed);
    if (pMember->Debug.CountOfLock.fetch_add(1, std::memory_order_relaxed) == 0) {
        pMember->recordPlace(file, line);
    }
}

void COLcriticalSection::lock() {
    lock("", 0);
}

void COLcriticalSection::unlock() {
    pMember->Debug.CountOfLock.fetch_sub(1, std::memory_order_relaxed);
    unlockNoDebug();
}

void COLcriticalSection::lockNoDebug() {
    pMember->Section.lock();
    pMember->CountOfLock.fetch_add(1, std::memory_order_relaxed);
}

void COLcriticalSection::unlockNoDebug() {
    pMember->CountOfLock.fetch_sub(1, std::memory_order_relaxed);
    pMember->Section.unlock();
}

uint32_t COLcriticalSection::countOfLock() const {
    return pMember->CountOfLock.load(std::memory_order_relaxed);
}

void COLcriticalSection::lockUpTo(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        lock();
    }
}

void COLcriticalSection::unlockUpTo(uint32_t count) {
    COL_PRECONDITION_TEXT(count <= countOfLock(), "CountOfLock <= pMember->countOfLock()");
    for (uint32_t i = 0; i < count; ++i) {
        unlock();
    }
}

void COLcriticalSection::outputLockReport(COLostream& stream) {
    LockTable& table = lockTable();
    COLlocker locker(table.Section);
    stream << newline << "***LOCK REPORT***:" << newline;
    uint32_t Width = 0;
    for (const auto& entry : table.Entries) {
        if (entry.first.size() > Width) {
            Width = entry.first.size();
        }
    }
    for (const auto& entry : table.Entries) {
        const COLstring& String = entry.first;
        COL_PRECONDITION(String.size() <= Width);
        stream << String << COLstring(Width - String.size(), ' ');
        const COLcriticalSectionDebugPrivate& debug = *entry.second;
        const uint32_t countOfLock = debug.CountOfLock.load(std::memory_order_relaxed);
        if (countOfLock != 0) {
            stream << " Locked(" << countOfLock << " times) at " << debug.FileName << ":"
                   << debug.Line.load(std::memory_order_relaxed)
                   << " by ThreadId = " << debug.ThreadId.load(std::memory_order_relaxed) << newline;
        } else {
            stream << " Unlocked." << newline;
        }
    }
}
