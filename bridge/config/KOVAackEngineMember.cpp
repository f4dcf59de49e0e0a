// KOVAackEngineMember.cpp - changes the engine type of a record's acknowledgement engine member.
#include "KOVAackEngineMember.h"

#include <memory>

void KOVAsetAckEngineType(TREcppMember<AckEngine>& engine, TREtypeComplex& type) {
    // Made first, so that a type that makes no engine changes nothing.
    std::unique_ptr<TREcppClass> made(type.createCppClass());
    AckEngine* pEngine = dynamic_cast<AckEngine*>(made.get());
    COL_PRECONDITION(pEngine != 0);
    // Refreshed, so the member's record is the one bound now.
    engine.value();
    TREinstanceComplex& record = *static_cast<TREinstanceComplex*>(engine.instance());
    record.setType(type);
    record.initializeChildren(static_cast<uint16_t>(type.countOfMember()));
    made.release();
    engine.setObject(pEngine);
}
