// ACKvtxEngine.cpp - an engine of the HL7 engine library, loaded with one definition file.
#include "ACKvtxEngine.h"

// Wraps the library's C calls on one engine handle as methods that return values or throw. The
// functions are bound in the initialiser list, so a missing export throws before any engine is
// created. The handle then goes into each later call, and every result but the release's passes
// through ACKvtxCheck. The function pointers lead into the loaded library, so it must stay loaded
// until the engine is destroyed.
ACKvtxEngine::ACKvtxEngine(const COLdll& library)
    : pCreateFunction(ACKvtxBind<ACKvtxCreateFunction>(library, "_VTXengineCreate@4")),
      pAddRefFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXengineAddRef@4")),
      pReleaseFunction(ACKvtxBind<ACKvtxHandleFunction>(library, "_VTXengineRelease@4")),
      pLoadFunction(ACKvtxBind<ACKvtxLoadFunction>(library, "_VTXengineLoad@8")),
      pParseMessageFunction(ACKvtxBind<ACKvtxParseMessageFunction>(library, "_VTXengineParseMessageA@16")),
      pGetAckMessageIndexFunction(ACKvtxBind<ACKvtxCountFunction>(library, "_VTXengineGetAckMessageIndex@8")),
      pGenerateAckFromMessageFunction(
          ACKvtxBind<ACKvtxGenerateAckFunction>(library, "_VTXengineGenerateAckFromMessage@12")) {
    ACKvtxCheck((*pCreateFunction)(&Handle), "(*pCreateFunction)(&Handle)");
    ACKvtxCheck((*pAddRefFunction)(Handle), "(*pAddRefFunction)(Handle)");
}

// A destructor must not throw: a failed release is dropped, the handle is the library's to free.
ACKvtxEngine::~ACKvtxEngine() { (*pReleaseFunction)(Handle); }

void ACKvtxEngine::load(const char* fileName) {
    ACKvtxCheck((*pLoadFunction)(Handle, fileName), "(*pMember->pLoadFunction)(pMember->Handle, pFileName)");
}

// Parse into a newly made table: one whose sub-tables are already cached would keep showing the
// old ones.
void ACKvtxEngine::parseMessage(const char* flatWire, ACKvtxTable& table, unsigned int& messageIndex) {
    uint32_t index = 0;
    ACKvtxCheck(
        (*pParseMessageFunction)(Handle, flatWire, &index, table.TableHandle()),
        "(*pMember->pParseMessageFunction)(EngineHandle(), pFlatWire, &MessageIndex, Table.TableHandle())");
    // Reached only on success, so after a throw the caller's messageIndex is unchanged.
    messageIndex = index;
}

COLstring ACKvtxEngine::generateAckFromMessage(const char* message) {
    static const char* const Call =
        "(*pMember->pGenerateAckFromMessageFunction)(EngineHandle(), pMessage, &pOutAck)";
    const char* ack = nullptr;
    ACKvtxCheck((*pGenerateAckFromMessageFunction)(Handle, message, &ack), Call);
    // A success result may still come with a null text, which must not reach the COLstring.
    ACKvtxCheckText(ack, Call);
    return COLstring(ack);
}

unsigned int ACKvtxEngine::getAckMessageIndex() {
    uint32_t index = 0;
    ACKvtxCheck((*pGetAckMessageIndexFunction)(Handle, &index),
                "(*pMember->pGetAckMessageIndexFunction)(EngineHandle(), &MessageIndex)");
    return index;
}
