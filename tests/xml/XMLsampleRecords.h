// XMLsampleRecords.h - small record classes whose XML form the writer's tests check.
#pragma once

#include "TREcppRecord.h"

class XMLsampleItem;
class XMLsampleMailer;

/// A configuration with a number, a text, a nested record and a list of records.
#define XMLsampleConfig_FIELDS(FIELD)                                                                        \
    FIELD(unsigned int, Level, level)                                                                        \
    FIELD(COLstring, Name, name)                                                                             \
    FIELD(XMLsampleMailer, Mailer, mailer)                                                                   \
    FIELD(TREcppMemberVector<XMLsampleItem>, Item, item)

class XMLsampleConfig : public TREcppClass {
    TRE_RECORD(XMLsampleConfig, TREcppClass, XMLsampleConfig_FIELDS)
};

#define XMLsampleMailer_FIELDS(FIELD) FIELD(COLstring, Server, server)

class XMLsampleMailer : public TREcppClass {
    TRE_RECORD(XMLsampleMailer, TREcppClass, XMLsampleMailer_FIELDS)
};

#define XMLsampleItem_FIELDS(FIELD) FIELD(COLstring, Name, name)

class XMLsampleItem : public TREcppClass {
    TRE_RECORD(XMLsampleItem, TREcppClass, XMLsampleItem_FIELDS)
};
