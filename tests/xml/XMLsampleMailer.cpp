// XMLsampleMailer.cpp - a small record class for the writer's tests.
#include "XMLsampleRecords.h"

TRE_RECORD_DEFINE(XMLsampleMailer, "Mailer", false, XMLsampleMailer_FIELDS)
