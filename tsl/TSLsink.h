// TSLsink.h - reads the bytes of a TSL template into a document root's element tree.
//
//   TSLsink reader(root, "page.tsl");
//   FILbinaryFile file("page.tsl", FILbinaryFile::ReadOnly, FILbinaryFile::Buffered, &reader);
//   file.writeAll(1024);   // the pieces, then flush
//
// A start tag becomes, in this order: the member of the enclosing element that bears its name
// ("sort", "case", "default"); a registered TSL element, placed in the enclosing element's
// first member that can hold it ("Children"); or literal text. Literal text and markup collect
// in "text" elements: a literal start tag is written again with its attributes in double
// quotes (entities resolved, nothing escaped again), its end tag as "</name>". Whitespace is
// dropped between TSL elements and from the line breaks and indentation that open a text, up to
// its first piece (a line, or a line feed) with other characters; from there on all text is
// kept, and inside literal elements and "text" elements everything is. The root element
// "template" stands for the root template (its attributes are not read); any other root element
// is literal. Comments and processing instructions are skipped; the line of every TSL element
// is recorded in the document root.
//
// Errors are COLerrors thrown from the write or flush that fed the text; the document root is
// then half built and is to be discarded:
// - "<name> is not a TSL type" (TSL_ERROR_PLACEMENT): a tag naming a member that cannot hold an
//   element, or the abstract "TSLdocument";
// - "<attribute> is not an attribute of <element>" (TSL_ERROR_PLACEMENT): an attribute naming a
//   member that is not simple; an attribute naming no member is ignored;
// - "<element> cannot have a child element": text or literal markup inside an element without
//   "Children", and malformed XML (expat's message): with a file name the description is the
//   message alone, with the file and line, code TSL_ERROR_IN_FILE; without one it reads
//   "xml error on line L column C. " and the message, code TSL_ERROR_READ.
//
// The element types are registered in the type registry, under its lock, by the first sink.
#pragma once

#include "COLsink.h"
#include "COLstring.h"

#include <cstdint>
#include <memory>

class TSLdocumentRoot;
class TSLsinkPrivate;

class TSLsink : public COLsink {
public:
    /// Reads into the root's root template (the root is not owned). fileName, when not empty,
    /// names the template in errors.
    TSLsink(TSLdocumentRoot& root, const COLstring& fileName);
    ~TSLsink() override;

    TSLsink(const TSLsink&) = delete;
    TSLsink& operator=(const TSLsink&) = delete;

    /// Parses the bytes as a piece of the template; returns count.
    uint32_t write(const void* data, uint32_t count) override;
    /// Ends the template; one cut short fails here.
    void flush() override;

    /// Registers the element types, once for the registry: "for-each", "if", "switch" (with
    /// "case" and "default"), "value-of", "text", "variable", "nel", "endl", "timer", "sort",
    /// "apply-templates", then the functions "false" and "true". Every sink does it on
    /// construction.
    static void registerElementTypes();

private:
    std::unique_ptr<TSLsinkPrivate> pMember;
};
