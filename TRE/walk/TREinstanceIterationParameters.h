// TREinstanceIterationParameters.h - where a visited instance hangs in the tree being walked.
//
// The walk (TREinstanceIteration) makes one per visited instance and hands it to every
// callback of the visitor for that instance; the end callback gets the same object as the
// begin callback, so a visitor may leave a name there for its end callback.
#pragma once

#include <cstdint>

class TREinstanceIteration;

class TREinstanceIterationParameters {
public:
    /// The instance at which a walk starts: index -1, no name, no walk yet.
    TREinstanceIterationParameters() = default;
    TREinstanceIterationParameters(int32_t index, const char* name, TREinstanceIteration* iteration)
        : index(index), name(name), iteration(iteration) {}

    /// The member index within the parent record, or the element index within the parent vector;
    /// -1 for the instance at which the walk started.
    int32_t index = -1;
    /// The member name under which the instance hangs (for a vector's element, the vector's);
    /// null for the instance at which the walk started. Not owned.
    const char* name = nullptr;
    /// The running walk, set when it enters the instance, so a callback can stop it.
    TREinstanceIteration* iteration = nullptr;
};
