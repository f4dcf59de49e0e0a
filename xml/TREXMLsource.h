// TREXMLsource.h - writes an instance tree in its XML form: the byte source of a record file.
//
//   FILatomicFile file(path);
//   TREXMLsource source(root.instance(), &file);
//   source.writeAll(COLsource::COL_SOURCE_DEFAULT_CHUNK_SIZE);
//   file.commit();
//
// The XML form: the root element is named by the record's type; a record's typed simple members
// that hold a value are its attributes, in member order, after "TRE:PolymorphicType" (a record
// whose type is not its member's declared type) and "TRE:ObjectId" (when not 0); nested
// records, untyped values ("TRE:VariantType" names their base type) and every element of a
// vector member are child elements named by the member, three blanks deeper per level; each
// line ends in CR LF. A record element is one line (start and end tag) unless it has a record,
// vector or untyped member, or a null member beside a value: then its end tag has a line of
// its own. A nested record with nothing to write (its subtree holds no value and no
// record of another type than declared) is left out; a record element of a vector is written
// even then, so the vector keeps its length; a root with nothing to write gives
// "<Type></Type>", which reads back as the same empty tree. Element names go through the tag
// filter of XMLiosStream; attribute values and element text are escaped.
//
// A value holding a byte from 0x00 to 0x1F other than TAB, LF and CR fails the write with a
// COLerror (code 0x80000100) that names the record's type and the member: XML cannot carry such
// bytes. The text before it is in the sink; callers save whole files atomically, so a failed
// save leaves the old file. Failures of the sink pass to the caller unchanged.
//
// Writing takes one pass over the tree: the emptiness of a subtree is decided once.
#pragma once

#include "COLsource.h"

class TREinstance;
class TREinstanceIteration;
class TREinstanceIterationParameters;
class TREtype;

class TREXMLsource : public COLsource {
public:
    /// Writes the instance (not owned) into the sink (not owned).
    TREXMLsource(TREinstance& instance, COLsink* sink);
    ~TREXMLsource() override;

    TREXMLsource(const TREXMLsource&) = delete;
    TREXMLsource& operator=(const TREXMLsource&) = delete;

    /// Writes the whole tree into the sink, whatever the size, and ends the source. The sink
    /// is not flushed here: writeAll flushes it once at the end.
    void writeChunk(uint32_t size) override;
    /// Nothing: each writeAll writes the whole tree again.
    void resetSourcePosition() override;

    /// Whether nothing in the instance's subtree needs writing: every value in it is null and
    /// every record in it (the instance included, unless it is where a walk started) has its
    /// declared type. Object ids do not count. Walks with the given walk and parameters, stops
    /// at the first thing found and clears the walk's stop flag. The flag is not used here.
    virtual bool isEmpty(bool flag, TREinstanceIteration& walk, TREinstance& instance,
                         TREinstanceIterationParameters& parameters);

    /// The type that the instance's place declares: a vector's element type, or the type of
    /// the parent record's member at the parameters' index. Null without a parent.
    static const TREtype* declaredType(TREinstance& instance,
                                       const TREinstanceIterationParameters& parameters);

protected:
    /// Writes the instance through the walk with a writer whose flag is the given one (a
    /// vector's element whose version lock equals the flag is written even when empty),
    /// without ending the source.
    void iterate(TREinstanceIteration& walk, bool flag);

private:
    friend class TREXMLwriteVisitor;

    TREinstance& Instance;
    /// Where the last isEmpty found something to write; null when it found nothing.
    const TREinstance* pFound = nullptr;
};
