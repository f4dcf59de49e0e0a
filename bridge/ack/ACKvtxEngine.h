// ACKvtxEngine.h - an engine of the HL7 engine library, loaded with one definition file.
//
// Holds one reference to the library's engine for its life. The acknowledgement text the library
// gives is copied at once: the library reuses its buffer on the next call.
#pragma once

#include "ACKvtxTable.h"
#include "COLstring.h"

class ACKvtxEngine {
public:
    /// Binds the seven engine functions, creates an engine and adds a reference to it.
    explicit ACKvtxEngine(const COLdll& library);
    /// Releases the engine.
    virtual ~ACKvtxEngine();

    ACKvtxEngine(const ACKvtxEngine&) = delete;
    ACKvtxEngine& operator=(const ACKvtxEngine&) = delete;

    /// Loads the definition file.
    virtual void load(const char* fileName);
    /// Parses the message by the definition into table; messageIndex receives the index of the
    /// definition's message that matched.
    virtual void parseMessage(const char* flatWire, ACKvtxTable& table, unsigned int& messageIndex);
    /// The acknowledgement of the message, as the definition builds it.
    COLstring generateAckFromMessage(const char* message);
    /// The index a parsed acknowledgement gets under the definition.
    unsigned int getAckMessageIndex();
    ACKvtxHandle EngineHandle() const { return Handle; }

private:
    ACKvtxCreateFunction pCreateFunction;
    ACKvtxHandleFunction pAddRefFunction;
    ACKvtxHandleFunction pReleaseFunction;
    ACKvtxLoadFunction pLoadFunction;
    ACKvtxParseMessageFunction pParseMessageFunction;
    ACKvtxCountFunction pGetAckMessageIndexFunction;
    ACKvtxGenerateAckFunction pGenerateAckFromMessageFunction;
    ACKvtxHandle Handle = 0;
};
