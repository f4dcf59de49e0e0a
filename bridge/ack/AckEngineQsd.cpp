// AckEngineQsd.cpp - the acknowledgement engine record that works through the HL7 engine library.
#include "AckEngineQsd.h"

#include "ACKvtxEngine.h"
#include "COLerror.h"
#include "FILutils.h"
#include "KOVAuserFile.h"
#include "PLTfile.h"

#include <cerrno>
#include <mutex>
#include <string>

struct AckEngineQsd::Shared {
    /// The engine's one lock (see the header).
    std::mutex Lock;
    // Declared in the reverse of their destruction: generation engine, verification engine, the
    // table functions, then the library their functions point into.
    COLdll Library;
    bool LibraryLoaded = false;
    std::unique_ptr<ACKvtxTableFunctions> pTableFunctions;
    std::unique_ptr<ACKvtxEngine> pVerificationEngine;
    std::unique_ptr<ACKvtxEngine> pGenerationEngine;

    /// Loads the library unless it is loaded; takes the lock.
    void loadLibrary(const COLstring& fileName);
    /// The engine loaded with the file of value (findQsdFile), made when engine is empty. Lock
    /// held.
    void loadEngine(std::unique_ptr<ACKvtxEngine>& engine, const COLstring& value, const char* what);
    /// The loaded library's table functions, bound on first use. Lock held.
    const ACKvtxTableFunctions& tableFunctions();
};

TRE_RECORD_DEFINE(AckEngineQsd, "AckEngineQsd", false, AckEngineQsd_FIELDS)

namespace {

// The library is never handed a null text.
const char* text(const COLstring& value) { return value.c_str() ? value.c_str() : ""; }

bool compareTables(ACKvtxTable& first, ACKvtxTable& second);
bool compareCells(ACKvtxTable& first, ACKvtxTable& second);

// The definition file of value, opened and checked: value as given when something is there,
// else that name under the executable's directory (path is set to the place chosen). Null when
// nothing is at either place.
std::unique_ptr<KOVAuserFile> openQsdFile(const COLstring& value, COLstring& path) {
    path = value;
    if (!FILfileExists(path)) {
        COLstring directory;
        FILgetExecutableFileDirectory(directory);
        path = directory + "/" + value;
        if (!FILfileExists(path)) {
            return nullptr;
        }
    }
    return std::make_unique<KOVAuserFile>(path, AckEngineQsd::MaxQsdFileBytes);
}

// The bytes as a file in memory, for the library, which reads a definition by its name; freed
// when this goes.
class PrivateCopy {
public:
    explicit PrivateCopy(const std::string& content)
        : Descriptor(PLTmakeMemoryFile(content.data(), content.size(), Name)) {}
    ~PrivateCopy() {
        if (Descriptor >= 0) {
            PLTcloseFile(Descriptor);
        }
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    bool made() const { return Descriptor >= 0; }
    const char* name() const { return Name.c_str(); }

private:
    std::string Name;
    int Descriptor;
};

} // namespace

void AckEngineQsd::Shared::loadLibrary(const COLstring& fileName) {
    std::lock_guard<std::mutex> lock(Lock);
    // Loaded once for the engine's life: loading again would leave its library engines'
    // functions pointing into a library that is gone.
    if (LibraryLoaded) {
        return;
    }
    Library.loadLibrary(fileName);
    LibraryLoaded = true;
}

void AckEngineQsd::Shared::loadEngine(std::unique_ptr<ACKvtxEngine>& engine, const COLstring& value,
                                      const char* what) {
    if (engine) {
        return;
    }
    const COLstring named = COLstring("The ") + what + " Qsd file " + value;
    COLstring path;
    const std::unique_ptr<KOVAuserFile> file = openQsdFile(value, path);
    if (!file) {
        throw COLerror(named + " does not exist.", 0x80000100);
    }
    if (file->check() != KOVAuserFile::Check::Usable) {
        throw COLerror(named + " cannot be used: it must be a stored regular file of at most " +
                           std::to_string(MaxQsdFileBytes).c_str() + " bytes, none of the service's own.",
                       0x80000100);
    }
    // The name may lead elsewhere by now (a FIFO would block the library for good): the library
    // is given the bytes that were checked.
    const PrivateCopy copy(file->read());
    if (!copy.made()) {
        const int error = errno;
        throw COLerror(named + " cannot be copied for the library: " + COLstrerror(error), 0x80000100);
    }
    // Kept only once loaded: a failure leaves no engine, and the next call tries again.
    auto created = std::make_unique<ACKvtxEngine>(Library);
    created->load(copy.name());
    engine = std::move(created);
}

const ACKvtxTableFunctions& AckEngineQsd::Shared::tableFunctions() {
    if (!pTableFunctions) {
        pTableFunctions = std::make_unique<ACKvtxTableFunctions>(Library);
    }
    return *pTableFunctions;
}

std::shared_ptr<AckEngineQsd::Shared> AckEngineQsd::newShared() { return std::make_shared<Shared>(); }

void AckEngineQsd::setGenerationQsdFileName(const COLstring& fileName) {
    pMember->GenerationQsdFileName = fileName;
}

void AckEngineQsd::setVerificationQsdFileName(const COLstring& fileName) {
    pMember->VerificationQsdFileName = fileName;
}

void AckEngineQsd::loadLibrary(const COLstring& fileName) { pShared->loadLibrary(fileName); }

AckEngineQsd::Detached AckEngineQsd::detached() {
    Detached copy;
    copy.pShared = pShared;
    copy.SendAckOnGenerateAckError = sendAckOnGenerateAckError();
    copy.VerificationMode = verificationMode();
    copy.AckMessage = ackMessage();
    copy.NackMessage = nackMessage();
    copy.GenerationQsdFileName = generationQsdFileName();
    copy.VerificationQsdFileName = verificationQsdFileName();
    return copy;
}

AckEngineQsd::QsdFile AckEngineQsd::findQsdFile(const COLstring& value, COLstring& path) {
    const std::unique_ptr<KOVAuserFile> file = openQsdFile(value, path);
    if (!file) {
        return QsdFile::Missing;
    }
    switch (file->check()) {
    case KOVAuserFile::Check::Usable:
        return QsdFile::Usable;
    case KOVAuserFile::Check::TooLarge:
        return QsdFile::TooLarge;
    case KOVAuserFile::Check::NotAFile:
    case KOVAuserFile::Check::Refused:
        break;
    }
    return QsdFile::Refused;
}

AckEngineQsd::Detached AckEngineQsd::detachedForOwnCall() {
    std::lock_guard<std::mutex> lock(pShared->Lock);
    return detached();
}

COLstring AckEngineQsd::generateAck(const COLstring& message) {
    return detachedForOwnCall().generateAck(message);
}

COLstring AckEngineQsd::generateNack(const COLstring& message) {
    return detachedForOwnCall().generateNack(message);
}

unsigned int AckEngineQsd::verifyAck(const COLstring& reply, const COLstring& message) {
    return detachedForOwnCall().verifyAck(reply, message);
}

void AckEngineQsd::Detached::loadLibrary(const COLstring& fileName) { pShared->loadLibrary(fileName); }

COLstring AckEngineQsd::Detached::generateAckLocked(const COLstring& message) {
    pShared->loadEngine(pShared->pGenerationEngine, GenerationQsdFileName, "generation");
    return pShared->pGenerationEngine->generateAckFromMessage(text(message));
}

COLstring AckEngineQsd::Detached::generateAck(const COLstring& message) {
    std::lock_guard<std::mutex> lock(pShared->Lock);
    try {
        return generateAckLocked(message);
    } catch (const COLerror&) {
        return SendAckOnGenerateAckError ? AckMessage : NackMessage;
    }
}

COLstring AckEngineQsd::Detached::generateNack(const COLstring& message) {
    std::lock_guard<std::mutex> lock(pShared->Lock);
    try {
        std::string ack = text(generateAckLocked(message));
        if (ack.size() < 4) {
            return NackMessage;
        }
        const char separator = ack[3];
        std::string::size_type position = 0;
        for (int hit = 0; hit < 8; ++hit) {
            position = ack.find(separator, position + 1);
            if (position == std::string::npos) {
                return NackMessage;
            }
        }
        ack.insert(position + 1, 1, 'N');
        // A NACK that says "accepted" would report a failure as success.
        const std::string::size_type msa = ack.find("\rMSA");
        if (msa != std::string::npos && ack.compare(msa + 4, 3, std::string(1, separator) + "AA") == 0) {
            const std::string::size_type code = msa + 5;
            if (code + 2 == ack.size() || ack[code + 2] == separator || ack[code + 2] == '\r' ||
                ack[code + 2] == '\n') {
                ack[code + 1] = 'E';
            }
        }
        return COLstring(ack.c_str());
    } catch (const COLerror&) {
        return NackMessage;
    }
}

unsigned int AckEngineQsd::Detached::verifyAck(const COLstring& reply, const COLstring& message) {
    if (VerificationMode == 0) {
        return Accepted;
    }
    std::lock_guard<std::mutex> lock(pShared->Lock);
    pShared->loadEngine(pShared->pVerificationEngine, VerificationQsdFileName, "verification");
    ACKvtxEngine& engine = *pShared->pVerificationEngine;
    ACKvtxTable table(pShared->tableFunctions());
    unsigned int messageIndex = 0;
    engine.parseMessage(text(reply), table, messageIndex);
    if (messageIndex != engine.getAckMessageIndex()) {
        return NotAnAcknowledgement;
    }
    if (VerificationMode == 2) {
        return compareMessages(message, reply) ? Accepted : NotMatching;
    }
    return Accepted;
}

bool AckEngineQsd::Detached::compareMessages(const COLstring& message, const COLstring& reply) {
    ACKvtxEngine& engine = *pShared->pVerificationEngine;
    ACKvtxTable messageTable(pShared->tableFunctions());
    ACKvtxTable replyTable(pShared->tableFunctions());
    unsigned int messageIndex = 0;
    engine.parseMessage(text(message), messageTable, messageIndex);
    engine.parseMessage(text(reply), replyTable, messageIndex);
    return compareTables(messageTable, replyTable);
}

namespace {

bool compareTables(ACKvtxTable& first, ACKvtxTable& second) {
    const unsigned int countOfSubTable = first.countOfSubTable();
    if (countOfSubTable != second.countOfSubTable()) {
        return false;
    }
    const unsigned int countOfRow = first.countOfRow();
    if (countOfRow != second.countOfRow()) {
        return false;
    }
    if (countOfSubTable == 0) {
        return first.countOfColumn() == second.countOfColumn() && compareCells(first, second);
    }
    for (unsigned int row = 0; row < countOfRow; ++row) {
        for (unsigned int index = 0; index < countOfSubTable; ++index) {
            if (!compareTables(first.subTable(row, index), second.subTable(row, index))) {
                return false;
            }
        }
    }
    return true;
}

bool compareCells(ACKvtxTable& first, ACKvtxTable& second) {
    const unsigned int countOfRow = first.countOfRow();
    const unsigned int countOfColumn = first.countOfColumn();
    for (unsigned int row = 0; row < countOfRow; ++row) {
        for (unsigned int column = 0; column < countOfColumn; ++column) {
            bool equal = true;
            switch (first.columnType(column)) {
            case 0:
                equal = first.getString(row, column).compare(second.getString(row, column)) == 0;
                break;
            case 1:
                equal = first.getInteger(row, column) == second.getInteger(row, column);
                break;
            case 2:
                equal = first.getDouble(row, column) == second.getDouble(row, column);
                break;
            case 4:
                equal =
                    first.getDateTime(row, column)->getDATE() == second.getDateTime(row, column)->getDATE();
                break;
            default:
                break;
            }
            if (!equal) {
                return false;
            }
        }
    }
    return true;
}

} // namespace
