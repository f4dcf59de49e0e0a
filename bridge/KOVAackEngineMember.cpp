// KOVAackEngineMember.cpp - changes the engine type of a record's acknowledgement engine member.
#include "KOVAackEngineMember.h"

void KOVAsetAckEngineType(TREcppMember<AckEngine>& engine, TREtypeComplex& type) {
    // Refreshed first, so the member's record is the one bound now.
    engine.value();
    TREinstanceComplex& record = *static_cast<TREinstanceComplex*>(engine.instance());
    record.setType(type);
    record.initializeChildren(static_cast<uint16_t>(type.countOfMember()));
    TREcppClass* pMade = type.createCppClass();
    AckEngine* pEngine = dynamic_cast<AckEngine*>(pMade);
    if (!pEngine) {
        delete pMade;
    }
    COL_PRECONDITION(pEngine != 0);
    engine.setObject(pEngine);
}
