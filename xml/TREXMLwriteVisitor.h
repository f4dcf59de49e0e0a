// TREXMLwriteVisitor.h - writes the elements and attributes of one walk of an instance tree.
//
// Made by TREXMLsource for one write: onComplexBegin writes a record's start tag with its
// attributes (or its whole one-line element) and leaves out records with nothing to write,
// onSimple writes untyped values and the elements of simple vectors, onComplexEnd the end tag.
// It asks the source's isEmpty whether a subtree has anything to write, and remembers what each
// answer saw: a walk that found something at some depth has shown every subtree it passed on the
// way to be empty and every instance on its path to be non-empty, so no subtree is walked twice.
#pragma once

#include "COLstring.h"
#include "TREinstanceVisitor.h"
#include "XMLiosStream.h"

#include <unordered_map>

class TREXMLsource;
class TREinstanceSimple;

class TREXMLwriteVisitor : public TREinstanceVisitor {
public:
    /// Writes into the sink (not owned) for the source. Vector elements whose version lock
    /// equals flag are written even when empty.
    TREXMLwriteVisitor(TREXMLsource& source, COLsink& sink, bool flag);
    ~TREXMLwriteVisitor() override;

    bool onSimple(TREinstance& instance, TREinstanceIterationParameters& parameters) override;
    bool onComplexBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) override;
    bool onComplexEnd(TREinstance& instance, TREinstanceIterationParameters& parameters) override;
    /// Nothing written; they only keep track of what the emptiness answers saw.
    bool onVectorBegin(TREinstance& instance, TREinstanceIterationParameters& parameters) override;
    bool onVectorEnd(TREinstance& instance, TREinstanceIterationParameters& parameters) override;

private:
    /// What one emptiness answer saw below a non-empty instance: the child on the path to what
    /// it found. Children walked before it were empty; those after it were not looked at.
    struct Path {
        const TREinstance* pChild;
        bool Passed; ///< the writer has reached pChild
    };

    /// Whether the record has nothing to write, from what earlier answers saw or else asking
    /// the source.
    bool isEmpty(TREinstance& record, TREinstanceIterationParameters& parameters);
    /// Whether the value is null, asking the source.
    bool isEmptyValue(TREinstanceSimple& value, TREinstanceIterationParameters& parameters);
    /// Notes that the walk has reached the instance.
    void reach(const TREinstance& instance);
    /// Keeps the path from the record down to where its answer found something.
    void remember(const TREinstance& record, const TREinstance* pFound);
    /// Writes the attributes of the record's typed values; true when the record takes the
    /// two-line form: it has a record or vector member, an untyped value, or a null member.
    /// A vector's element written to keep its place (keepsPlace) whose values are all null
    /// takes the one-line form.
    bool writeAttributes(TREinstance& record, TREinstanceIterationParameters& parameters, bool keepsPlace);
    /// The value's text form. Failed with a COLerror naming the record's type and the member
    /// when it holds a control byte that XML cannot carry.
    static COLstring valueText(const TREinstanceSimple& value, const char* member);

    TREXMLsource& Source;
    bool Flag;
    COLstring Indent;
    XMLiosStream Stream;
    /// Per non-empty instance whose children the walk has yet to finish.
    std::unordered_map<const TREinstance*, Path> Paths;
};
