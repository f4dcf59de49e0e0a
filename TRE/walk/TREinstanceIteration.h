// TREinstanceIteration.h - walks an instance tree depth first, in member and element order.
//
//   class Counter : public TREinstanceVisitor {
//   public:
//       bool onSimple(TREinstance&, TREinstanceIterationParameters&) override { ++Values; return true; }
//       int Values = 0;
//   };
//   Counter counter;
//   TREinstanceIteration().start(root.instance(), counter);
//
// For each instance the visitor's begin callback runs, then each child's whole subtree, then
// the end callback; a value gets onSimple only. A false begin skips the instance's children and
// its end; a false from a child changes nothing for its siblings. A callback ends the whole walk
// by setting the stop flag (parameters.iteration->stop()): no further instance is entered, while
// the end callbacks of the instances already begun still run as the walk returns. The flag stays
// set until cleared. Errors of the callbacks and the instances pass through unchanged.
//
// An engine owns nothing and is used by one thread at a time.
#pragma once

#include <cstdint>

class TREinstance;
class TREinstanceComplex;
class TREinstanceIterationParameters;
class TREinstanceVector;
class TREinstanceVisitor;

class TREinstanceIteration {
public:
    TREinstanceIteration() = default;
    virtual ~TREinstanceIteration();

    /// Walks the instance and its subtree; the parameters say where the instance hangs and get
    /// this engine as their iteration. Returns false at once while the stop flag is set; else
    /// onSimple's result for a value, and for a record or vector its begin's result and, when
    /// that was true, its end's.
    virtual bool iterate(TREinstance& instance, TREinstanceVisitor& visitor,
                         TREinstanceIterationParameters& parameters);
    /// iterate with fresh parameters: index -1, no name.
    bool start(TREinstance& instance, TREinstanceVisitor& visitor);

    /// Sets the stop flag.
    void stop() { Stopped = true; }
    /// Sets or clears the stop flag.
    void setStop(bool stopped) { Stopped = stopped; }
    bool isStopped() const { return Stopped; }

private:
    /// The record's members, each walked with its index and name, while ok and not stopped.
    void iterateMembers(TREinstanceComplex& record, TREinstanceVisitor& visitor);
    /// The vector's stored elements, each walked with its index and the vector's name.
    void iterateElements(TREinstanceVector& vector, TREinstanceVisitor& visitor, const char* name);

    bool Stopped = false;
};
