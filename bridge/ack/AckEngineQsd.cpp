// AckEngineQsd.cpp - the acknowledgement engine record that works through the HL7 engine library.
#include "AckEngineQsd.h"

#include "ACKvtxEngine.h"
#include "COLerror.h"
#include "FILutils.h"
#include "KOVAuserFile.h"

TRE_RECORD_DEFINE(AckEngineQsd, "AckEngineQsd", false, AckEngineQsd_FIELDS)

namespace {

// The library is never handed a null text.
const char* text(const COLstring& value) { return value.c_str() ? value.c_str() : ""; }

} // namespace

void AckEngineQsd::setGenerationQsdFileName(const COLstring& fileName) {
    pMember->GenerationQsdFileName = fileName;
}

void AckEngineQsd::setVerificationQsdFileName(const COLstring& fileName) {
    pMember->VerificationQsdFileName = fileName;
}

void AckEngineQsd::loadLibrary(const COLstring& fileName) {
    std::lock_guard<std::mutex> lock(engineLock());
    // Loaded once for the engine's life: loading again would leave its library engines'
    // functions pointing into a library that is gone.
    if (LibraryLoaded) {
        return;
    }
    pLibrary->loadLibrary(fileName);
    LibraryLoaded = true;
}

AckEngineQsd::QsdFile AckEngineQsd::findQsdFile(const COLstring& value, COLstring& path) {
    path = value;
    if (!FILfileExists(path)) {
        COLstring directory;
        FILgetExecutableFileDirectory(directory);
        path = directory + "/" + value;
        if (!FILfileExists(path)) {
            return QsdFile::Missing;
        }
    }
    // The library opens the file again by its name; this opening only checks what is there.
    const KOVAuserFile file(path, KOVAuserFile::NoLimit);
    return file.check() == KOVAuserFile::Check::Usable ? QsdFile::Usable : QsdFile::Refused;
}

void AckEngineQsd::loadEngine(std::unique_ptr<ACKvtxEngine>& engine, const COLstring& value,
                              const char* what) {
    if (engine) {
        return;
    }
    COLstring fileName;
    switch (findQsdFile(value, fileName)) {
    case QsdFile::Usable:
        break;
    case QsdFile::Missing:
        throw COLerror(COLstring("The ") + what + " Qsd file " + value + " does not exist.", 0x80000100);
    case QsdFile::Refused:
        throw COLerror(COLstring("The ") + what + " Qsd file " + value + " cannot be used.", 0x80000100);
    }
    // Kept only once loaded: a failure leaves no engine, and the next call tries again.
    auto created = std::make_unique<ACKvtxEngine>(*pLibrary);
    created->load(text(fileName));
    engine = std::move(created);
}

void AckEngineQsd::loadGenerationEngine() {
    loadEngine(pGenerationEngine, generationQsdFileName(), "generation");
}

const ACKvtxTableFunctions& AckEngineQsd::tableFunctions() {
    if (!pTableFunctions) {
        pTableFunctions = std::make_unique<ACKvtxTableFunctions>(*pLibrary);
    }
    return *pTableFunctions;
}

void AckEngineQsd::loadVerificationEngine() {
    loadEngine(pVerificationEngine, verificationQsdFileName(), "verification");
}

COLstring AckEngineQsd::generateAckUnlocked(const COLstring& message) {
    loadGenerationEngine();
    return pGenerationEngine->generateAckFromMessage(text(message));
}

COLstring AckEngineQsd::generateAck(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        return generateAckUnlocked(message);
    } catch (const COLerror&) {
        return sendAckOnGenerateAckError() ? ackMessage() : nackMessage();
    }
}

COLstring AckEngineQsd::generateNack(const COLstring& message) {
    std::lock_guard<std::mutex> lock(engineLock());
    try {
        std::string ack = text(generateAckUnlocked(message));
        if (ack.size() < 4) {
            return nackMessage();
        }
        const char separator = ack[3];
        std::string::size_type position = 0;
        for (int hit = 0; hit < 8; ++hit) {
            position = ack.find(separator, position + 1);
            if (position == std::string::npos) {
                return nackMessage();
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
        return nackMessage();
    }
}

unsigned int AckEngineQsd::verifyAck(const COLstring& reply, const COLstring& message) {
    const unsigned int mode = verificationMode();
    if (mode == 0) {
        return Accepted;
    }
    std::lock_guard<std::mutex> lock(engineLock());
    loadVerificationEngine();
    ACKvtxTable table(tableFunctions());
    unsigned int messageIndex = 0;
    pVerificationEngine->parseMessage(text(reply), table, messageIndex);
    if (messageIndex != pVerificationEngine->getAckMessageIndex()) {
        return NotAnAcknowledgement;
    }
    if (mode == 2) {
        return compareMessages(message, reply) ? Accepted : NotMatching;
    }
    return Accepted;
}

bool AckEngineQsd::compareMessages(const COLstring& message, const COLstring& reply) {
    ACKvtxTable messageTable(tableFunctions());
    ACKvtxTable replyTable(tableFunctions());
    unsigned int messageIndex = 0;
    pVerificationEngine->parseMessage(text(message), messageTable, messageIndex);
    pVerificationEngine->parseMessage(text(reply), replyTable, messageIndex);
    return compareTables(messageTable, replyTable);
}

bool AckEngineQsd::compareTables(ACKvtxTable& first, ACKvtxTable& second) {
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

bool AckEngineQsd::compareCells(ACKvtxTable& first, ACKvtxTable& second) {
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
