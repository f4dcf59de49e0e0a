// AckEngineQsd.h - the acknowledgement engine record that works through the HL7 engine library.
//
// Its two definition files name how the library builds the acknowledgement of a message
// (GenerationQsdFileName) and what a delivered message's acknowledgement looks like
// (VerificationQsdFileName); each is an absolute path, a path relative to the current
// directory, or a name in the executable's directory. The owning server or client loads the
// library (loadLibrary) when it starts; each definition is loaded into its own library engine on
// first use and stays loaded. Generation that fails for any reason answers with the fixed texts;
// a failure of verification reaches the caller as a COLerror.
//
// A definition file is opened once and checked on what was opened (findQsdFile); the library,
// which takes a file name, is handed a private copy of the bytes read from that opening, never
// the name again: whatever the name leads to by then, it loads what was checked.
//
// One lock of the engine covers the creation of its library engines and every generation and
// verification: the threads of one server share the engine, and the library reuses the buffer
// of the acknowledgement text on the next call. The lock, the library and its engines are shared
// with the engine's Detached copies, which the server and the client use once the configuration
// lock is released, so that a definition loaded at the first use holds up no other thread.
#pragma once

#include "AckEngine.h"

#include <cstdint>
#include <memory>

class ACKvtxEngine;

#define AckEngineQsd_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, GenerationQsdFileName, generationQsdFileName)                                           \
    FIELD(COLstring, VerificationQsdFileName, verificationQsdFileName)

class AckEngineQsd : public AckEngine {
    TRE_RECORD(AckEngineQsd, AckEngine, AckEngineQsd_FIELDS)

public:
    /// The largest definition file the engine loads, in bytes; a definition is a few lines.
    static constexpr uint64_t MaxQsdFileBytes = 1024 * 1024;

    class Detached;

    /// The generation definition file; empty by default.
    void setGenerationQsdFileName(const COLstring& fileName);
    /// The verification definition file; empty by default.
    void setVerificationQsdFileName(const COLstring& fileName);

    /// Loads the library (the server's and client's start pass "VTX_LIB3.dll") unless the engine
    /// holds one already. Throws the error "Unable to load library: <name>" of COLdll.
    void loadLibrary(const COLstring& fileName);

    /// The engine as it stands now, to be used without the configuration lock (see Detached).
    /// Reads the record: the caller holds the configuration lock when the record is in the tree.
    Detached detached();

    /// The library's acknowledgement of the message; on any error AckMessage when
    /// SendAckOnGenerateAckError is set, NackMessage otherwise.
    COLstring generateAck(const COLstring& message) override;
    /// The library's acknowledgement with "NACK" in MSH-9 and "AE" for an "AA" in MSA-1;
    /// NackMessage on any error or when the text has fewer than eight field separators.
    COLstring generateNack(const COLstring& message) override;
    /// VerificationMode 0: Accepted, nothing touched. 1 (and above 2): NotAnAcknowledgement unless
    /// the reply parses as the definition's acknowledgement. 2: also NotMatching unless the reply's
    /// tables equal the message's. Errors are thrown.
    unsigned int verifyAck(const COLstring& reply, const COLstring& message) override;

    /// What findQsdFile found.
    enum class QsdFile {
        Usable,   ///< a file the engine may load
        Missing,  ///< nothing there
        Refused,  ///< something the engine must not load: no regular file (a FIFO would block its
                  ///< reader), a file the kernel makes, one of the service's own files
        TooLarge, ///< a stored regular file of more than MaxQsdFileBytes
    };
    /// Where the engine loads the definition file named value from, and whether it may: value as
    /// given when something is there, else that name under the executable's directory (path is
    /// set to the place chosen). The forms check a posted name with this same call, so a name
    /// they take is one the engine loads.
    static QsdFile findQsdFile(const COLstring& value, COLstring& path);

private:
    /// detached() for the engine's own calls, which threads may make at once without the
    /// configuration lock: the first read of a field sets it up, so the fields are read under the
    /// engine's lock.
    Detached detachedForOwnCall();

    /// The lock, the library and the library engines, shared with the Detached copies.
    struct Shared;
    /// A new one, holding no library.
    static std::shared_ptr<Shared> newShared();
    /// A copy of the record starts with its own.
    std::shared_ptr<Shared> pShared = newShared();
};

/// An AckEngineQsd's settings as they were when it was taken (AckEngineQsd::detached), with the
/// engine's lock, library and library engines shared: what one loads, the engine and its other
/// copies have. The server's replies and the client's verdicts are made from a copy taken under
/// the configuration lock and used after releasing it, so that a definition file read at the
/// first use holds up only that server or client; a form that replaces the engine meanwhile
/// leaves the library and its engines to the last copy. Each call behaves as the engine's own.
class AckEngineQsd::Detached {
public:
    /// As AckEngineQsd::loadLibrary.
    void loadLibrary(const COLstring& fileName);
    /// As AckEngineQsd::generateAck.
    COLstring generateAck(const COLstring& message);
    /// As AckEngineQsd::generateNack.
    COLstring generateNack(const COLstring& message);
    /// As AckEngineQsd::verifyAck.
    unsigned int verifyAck(const COLstring& reply, const COLstring& message);

private:
    friend class AckEngineQsd;
    Detached() = default;

    COLstring generateAckLocked(const COLstring& message);
    bool compareMessages(const COLstring& message, const COLstring& reply);

    std::shared_ptr<Shared> pShared;
    bool SendAckOnGenerateAckError = false;
    unsigned int VerificationMode = 0;
    COLstring AckMessage;
    COLstring NackMessage;
    COLstring GenerationQsdFileName;
    COLstring VerificationQsdFileName;
};
