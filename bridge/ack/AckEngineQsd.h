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
// One lock of the engine covers the creation of its library engines and every generation and
// verification: the threads of one server share the engine, and the library reuses the buffer
// of the acknowledgement text on the next call.
#pragma once

#include "AckEngine.h"
#include "COLdll.h"

#include <memory>

class ACKvtxEngine;
class ACKvtxTable;
struct ACKvtxTableFunctions;

#define AckEngineQsd_FIELDS(FIELD)                                                                           \
    FIELD(COLstring, GenerationQsdFileName, generationQsdFileName)                                           \
    FIELD(COLstring, VerificationQsdFileName, verificationQsdFileName)

class AckEngineQsd : public AckEngine {
    TRE_RECORD(AckEngineQsd, AckEngine, AckEngineQsd_FIELDS)

public:
    /// The generation definition file; empty by default.
    void setGenerationQsdFileName(const COLstring& fileName);
    /// The verification definition file; empty by default.
    void setVerificationQsdFileName(const COLstring& fileName);

    /// Loads the library (the server's and client's start pass "VTX_LIB3.dll") unless the engine
    /// holds one already. Throws the error "Unable to load library: <name>" of COLdll.
    void loadLibrary(const COLstring& fileName);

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
        Usable,  ///< a file the engine may load
        Missing, ///< nothing there
        Refused, ///< something the engine must not load: no regular file (a FIFO would block its
                 ///< reader), a file the kernel makes, one of the service's own files
    };
    /// Where the engine loads the definition file named value from, and whether it may: value as
    /// given when something is there, else that name under the executable's directory (path is
    /// set to the place chosen). The forms check a posted name with this same call, so a name
    /// they take is one the engine loads.
    static QsdFile findQsdFile(const COLstring& value, COLstring& path);

private:
    void loadGenerationEngine();
    void loadVerificationEngine();
    /// The engine loaded with the file of value (findQsdFile), made when engine is empty.
    void loadEngine(std::unique_ptr<ACKvtxEngine>& engine, const COLstring& value, const char* what);
    COLstring generateAckUnlocked(const COLstring& message);
    bool compareMessages(const COLstring& message, const COLstring& reply);
    static bool compareTables(ACKvtxTable& first, ACKvtxTable& second);
    static bool compareCells(ACKvtxTable& first, ACKvtxTable& second);
    /// The loaded library's table functions, bound on first use.
    const ACKvtxTableFunctions& tableFunctions();

    // Declared in the reverse of their destruction: generation engine, verification engine, then
    // the library their functions point into. A copy of the record starts without any of them.
    std::unique_ptr<COLdll> pLibrary = std::make_unique<COLdll>();
    bool LibraryLoaded = false;
    std::unique_ptr<ACKvtxTableFunctions> pTableFunctions;
    std::unique_ptr<ACKvtxEngine> pVerificationEngine;
    std::unique_ptr<ACKvtxEngine> pGenerationEngine;
};
