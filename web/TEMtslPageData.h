// TEMtslPageData.h - what a TSL template sees of the request, the session and the page.
//
// The TSL renderer fills a fresh one for every render and publishes it as the path global
// "PageData", so a template reads, for example:
//
//   <tsl:value-of select="PageData#/PageValues[Name='ErrorMessage']/Value"/>
//
// GetValues, PostValues and SessionValues each hold a name at most once; PageValues merges the
// three by name, the first source added keeping its value (the renderer adds the query before
// the POST values before the session's). It is a copy: nothing a template does reaches the
// request, the session or the page through it. GetValues and PostValues come from the page
// handler's tables, so each holds at most HTPrequest::MaxValuesPerTable pairs.
#pragma once

#include "TEMtslStringPair.h"
#include "TEMtslStringTreePair.h"
#include "TREcppRecord.h"

#define TEMtslPageData_FIELDS(FIELD)                                                                         \
    FIELD(COLstring, AbsolutePath, absolutePath)                                                             \
    FIELD(COLstring, RelativePath, relativePath)                                                             \
    FIELD(COLstring, PageName, pageName)                                                                     \
    FIELD(TREcppMemberVector<TEMtslStringPair>, PostValues, postValues)                                      \
    FIELD(TREcppMemberVector<TEMtslStringPair>, GetValues, getValues)                                        \
    FIELD(TREcppMemberVector<TEMtslStringPair>, SessionValues, sessionValues)                                \
    FIELD(TREcppMemberVector<TEMtslStringPair>, PageValues, pageValues)                                      \
    FIELD(TREcppMemberVector<TEMtslStringTreePair>, SessionTreeValues, sessionTreeValues)

class TEMtslPageData : public TREcppClass {
    TRE_RECORD(TEMtslPageData, TREcppClass, TEMtslPageData_FIELDS)
public:
    /// The page file's full directory.
    void setAbsolutePath(const COLstring& path);
    /// The same text as AbsolutePath: the page file's full directory.
    void setRelativePath(const COLstring& path);
    /// The page file's name and extension.
    void setPageName(const COLstring& name);

    /// Append the pair to GetValues, PostValues or SessionValues, then addPageValue.
    void addGetValue(const COLstring& name, const COLstring& value);
    void addPostValue(const COLstring& name, const COLstring& value);
    void addSessionValue(const COLstring& name, const COLstring& value);
    /// Appends the pair to PageValues unless a pair of that name (exact comparison) is there;
    /// the value already there stays.
    void addPageValue(const COLstring& name, const COLstring& value);
    /// Appends a pair to SessionTreeValues holding a copy of the tree; the tree is only read.
    void addSessionTreeValue(const COLstring& name, const TREinstanceComplex& tree);
};
