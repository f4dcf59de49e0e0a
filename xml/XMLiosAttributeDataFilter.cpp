// XMLiosAttributeDataFilter.cpp - escapes the value of an attribute in double quotes.
#include "XMLiosAttributeDataFilter.h"

XMLiosAttributeDataFilter::XMLiosAttributeDataFilter(COLsink* next) : XMLiosFilter(&table(), next) {}

XMLiosAttributeDataFilter::~XMLiosAttributeDataFilter() = default;

const XMLiosFilter::Table& XMLiosAttributeDataFilter::table() {
    static const Table Rules = [] {
        Table rules = escapingTable();
        rules[' '] = {EAction::Blank, nullptr, 0};
        return rules;
    }();
    return Rules;
}
