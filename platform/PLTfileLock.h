// PLTfileLock.h - an exclusive lock on a file, held for the object's life: it serialises the
// processes (and threads) that read a file of shared state and then write it.
//
//   PLTfileLock lock(directory + "/.store.lock");
//   if (!lock.held()) { return false; }  // the last error says why
//   ... read, decide, write ...
//
// The lock is flock(2), waited for, on a file made when missing (mode 0644, empty) and never
// removed by this class: a lock file replaced under a holder would let a second writer in. The
// system drops the lock when the descriptor closes or the process ends; the descriptor is
// close-on-exec, so no child holds it on.
#pragma once

#include <string>

class PLTfileLock {
public:
    /// Opens (making when missing) the file at path and waits for its exclusive lock.
    explicit PLTfileLock(const std::string& path);
    /// Releases the lock.
    ~PLTfileLock();
    PLTfileLock(const PLTfileLock&) = delete;
    PLTfileLock& operator=(const PLTfileLock&) = delete;

    /// False, with the last error set, when the file could not be opened or locked.
    bool held() const { return Descriptor >= 0; }

private:
    int Descriptor = -1;
};
