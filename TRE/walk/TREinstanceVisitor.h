// TREinstanceVisitor.h - what a depth-first walk of an instance tree does at each instance.
//
// The walk (TREinstanceIteration) calls onSimple once per value, onComplexBegin and
// onComplexEnd around a record's members, onVectorBegin and onVectorEnd around a vector's
// elements. A false begin skips the children and the end of that instance; every callback
// returns true unless a visitor overrides it. onBegin and onEnd dispatch by class type, for
// users that visit single instances.
#pragma once

class TREinstance;
class TREinstanceIterationParameters;

class TREinstanceVisitor {
public:
    virtual ~TREinstanceVisitor();

    /// onSimple, onComplexBegin or onVectorBegin, by the instance's class type.
    virtual bool onBegin(TREinstance& instance, TREinstanceIterationParameters& parameters);
    /// onComplexEnd for a record, onVectorEnd for a vector; true for a value.
    virtual bool onEnd(TREinstance& instance, TREinstanceIterationParameters& parameters);

    virtual bool onSimple(TREinstance& instance, TREinstanceIterationParameters& parameters);
    virtual bool onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters);
    virtual bool onComplexEnd(TREinstance& instance, TREinstanceIterationParameters& parameters);
    virtual bool onVectorBegin(TREinstance& instance, TREinstanceIterationParameters& parameters);
    virtual bool onVectorEnd(TREinstance& instance, TREinstanceIterationParameters& parameters);
};
