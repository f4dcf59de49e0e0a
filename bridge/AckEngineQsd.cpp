// AckEngineQsd.cpp - the acknowledgement engine record that works through the HL7 engine library.
#include "AckEngineQsd.h"

TRE_RECORD_DEFINE(AckEngineQsd, "AckEngineQsd", false, AckEngineQsd_FIELDS)

void AckEngineQsd::setGenerationQsdFileName(const COLstring& fileName) {
    pMember->GenerationQsdFileName = fileName;
}

void AckEngineQsd::setVerificationQsdFileName(const COLstring& fileName) {
    pMember->VerificationQsdFileName = fileName;
}
