// AckEngineQsd.h - the acknowledgement engine record that works through the HL7 engine library.
//
// Its two definition files name how the library builds the acknowledgement of a message
// (GenerationQsdFileName) and what a delivered message's acknowledgement looks like
// (VerificationQsdFileName); each is an absolute path, a path relative to the current
// directory, or a name in the executable's directory. Until the library is bound the engine
// answers as its base does: the fixed texts, and every reply accepted.
#pragma once

#include "AckEngine.h"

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
};
