// TREXMLemptyVisitor.h - looks for anything in a subtree that the XML form would write.
//
// Used by TREXMLsource::isEmpty for one walk: a value that is not null, or a record whose type
// is not the one its place declares, makes the subtree non-empty and stops the walk there.
#pragma once

#include "TREinstanceVisitor.h"

class TREXMLemptyVisitor : public TREinstanceVisitor {
public:
    /// Empty until something is found.
    TREXMLemptyVisitor() = default;

    /// Found when the value is not null.
    bool onSimple(TREinstance& instance, TREinstanceIterationParameters& parameters) override;
    /// Found when the record has a parent and a type other than its place declares.
    bool onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) override;

    bool isEmpty() const { return Empty; }
    /// The instance where something was found; null while empty.
    const TREinstance* found() const { return pFound; }

private:
    /// Records the find and stops the walk; returns false.
    bool foundAt(TREinstance& instance, TREinstanceIterationParameters& parameters);

    bool Empty = true;
    const TREinstance* pFound = nullptr;
};
