// acknowledgement.cpp - KOVA MS's acknowledgement file: the outcome of sending one message.
#include "acknowledgement.h"
#include "KOVArecordFile.h"

TRE_RECORD_DEFINE(acknowledgement, "acknowledgement", false, acknowledgement_FIELDS)

void acknowledgement::load(const COLstring& path) { KOVAloadRecordFile(*this, path); }
