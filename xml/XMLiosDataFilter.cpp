// XMLiosDataFilter.cpp - escapes element text, and any text that goes into HTML.
#include "XMLiosDataFilter.h"

XMLiosDataFilter::XMLiosDataFilter(COLsink* next) : XMLiosFilter(&table(), next) {}

XMLiosDataFilter::~XMLiosDataFilter() = default;

const XMLiosFilter::Table& XMLiosDataFilter::table() {
    static const Table Rules = [] {
        Table rules = escapingTable();
        rules['>'] = textRule("&gt;");
        return rules;
    }();
    return Rules;
}
