// KOVAuserFile.cpp - a file that a user names in a form, opened once and checked on what was opened.
#include "KOVAuserFile.h"

#include "COLerror.h"
#include "FILutils.h"
#include "KOVAinstallationSettings.h"
#include "KOVApasswordProtection.h"
#include "KOVArecordIdBlock.h"
#include "KOVAsharedConstants.h"
#include "PLTerror.h"
#include "PLTfile.h"
#include "PLTfileSystem.h"

#include <cerrno>

namespace {

// Opens a file named by a user, classifies it once in the constructor and later hands out its
// bytes from the same descriptor. The classification is stored in Member, and read depends on it
// being Usable. This helper compares the opened file's identity with those of the service's own
// files, so another path or a link to one of them still matches; an own file whose identity cannot
// be obtained is skipped. The descriptor stays open from the constructor to the destructor,
// whatever the checks found.
bool isServiceFile(const PLTfileIdentity& identity) {
    COLstring directory;
    FILgetExecutableFileDirectory(directory);
    FILaddPathSeparator(directory);
    const COLstring names[] = {KOVAconfigurationFileName, KOVApasswordProtection::KeyFileName,
                               KOVArecordIdBlock::FileName, KOVAinstallationSettings::FileName};
    for (const COLstring& name : names) {
        PLTfileIdentity own;
        if (PLTgetFileIdentity((directory + name).c_str(), own) && own == identity) {
            return true;
        }
    }
    return false;
}

} // namespace

struct KOVAuserFile::Member {
    COLstring Path;
    uint64_t MaxSize = 0;
    PLTregularFile File;
    Check Result = Check::NotAFile;
};

KOVAuserFile::KOVAuserFile(const COLstring& path, uint64_t maxSize) : pMember(new Member) {
    pMember->Path = path;
    pMember->MaxSize = maxSize;
    PLTregularFile& file = pMember->File;
    // A null text pointer is replaced by "", so the open call receives a valid C string.
    switch (PLTopenRegularFile(path.c_str() ? path.c_str() : "", file)) {
    case PLTregularFileCheck::Opened:
        // Identity is tested before size, so one of the service's own files is Refused even when
        // it is also over the limit. A file exactly maxSize bytes long is still Usable.
        pMember->Result = isServiceFile(file.Identity) ? Check::Refused
                          : file.Size > maxSize        ? Check::TooLarge
                                                       : Check::Usable;
        break;
    case PLTregularFileCheck::KernelFiles:
        pMember->Result = Check::Refused;
        break;
    case PLTregularFileCheck::NotOpened:
    case PLTregularFileCheck::NotRegular:
        pMember->Result = Check::NotAFile;
        break;
    }
}

KOVAuserFile::~KOVAuserFile() {
    // A negative descriptor means that nothing was opened, so there is nothing to close.
    if (pMember->File.Descriptor >= 0) {
        PLTcloseFile(pMember->File.Descriptor);
    }
}

KOVAuserFile::Check KOVAuserFile::check() const { return pMember->Result; }

std::string KOVAuserFile::read() {
    COL_PRECONDITION(pMember->Result == Check::Usable);
    const auto failed = [this](const COLstring& reason) {
        return COLerror("The file " + pMember->Path + " cannot be read: " + reason, 0x80000100);
    };
    // The content never grows beyond MaxSize, which keeps the subtraction in the loop from
    // wrapping below zero.
    std::string content;
    char buffer[65536];
    for (;;) {
        const int64_t count = PLTreadFile(pMember->File.Descriptor, buffer, sizeof buffer);
        if (count < 0) {
            throw failed(COLstrerror(errno));
        }
        if (count == 0) {
            return content;
        }
        // Tested before appending, against the room left: with a limit of 100 and 60 bytes already
        // read, a block of 40 is accepted and one of 41 throws. The cast is sound because negative
        // counts have already been thrown.
        if (static_cast<uint64_t>(count) > pMember->MaxSize - content.size()) {
            throw failed("it has grown past its limit");
        }
        content.append(buffer, static_cast<size_t>(count));
    }
}
