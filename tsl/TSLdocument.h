// TSLdocument.h - the base of every element of a TSL template.
//
// Every element is a record whose type derives from the abstract type "TSLdocument": its
// attributes are simple members, its children sit in a "Children" list (TSLchildList) or in
// members named after them. The element object renders its record for a data instance into an
// output stream. An element also knows the document root of the file it was read from, once
// the file's root template has handed it down (setDocumentRoot).
#pragma once

#include "TREcppRecord.h"

#include <cstdint>

class COLostream;
class TREinstance;
class TSLdocumentRoot;
struct TSLrenderContext;

/// Reading and rendering errors: an element or attribute the reader cannot place, or a template
/// name or match not found.
constexpr uint32_t TSL_ERROR_PLACEMENT = 0x80000500;
/// A reading error of a template without a file name.
constexpr uint32_t TSL_ERROR_READ = 0x54534C46;
/// A reading error of a template file, or a rendering error handed to an error handler: the
/// error names the template's file and line.
constexpr uint32_t TSL_ERROR_IN_FILE = 0x54534C47;
/// A rendering error of an element.
constexpr uint32_t TSL_ERROR_RENDER = 0x0054534B;

#define TSLdocument_FIELDS(FIELD)

class TSLdocument : public TREcppClass {
    TRE_RECORD(TSLdocument, TREcppClass, TSLdocument_FIELDS)
public:
    /// Writes the element's text for data to out. The abstract type itself makes no objects;
    /// here it fails as an element the reader would have refused.
    virtual void render(TREinstance& data, COLostream& out, TSLrenderContext& context);
    /// Stores the file's document root (not owned). Elements with children override it to hand
    /// the root on to every element below them. The template cache calls it once the file is
    /// read, and the document does not change after: an element may keep its attributes as they
    /// are then instead of reading them at every rendering.
    virtual void setDocumentRoot(TSLdocumentRoot* pRoot);
    /// The stored document root; null until setDocumentRoot.
    TSLdocumentRoot* documentRoot() const { return pDocumentRoot; }

private:
    TSLdocumentRoot* pDocumentRoot = nullptr;
};
