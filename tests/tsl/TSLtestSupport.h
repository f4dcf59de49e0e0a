// TSLtestSupport.h - reading templates from text and rendering them, for the TSL tests.
#pragma once

#include "COLerror.h"
#include "COLostream.h"
#include "TRErootInstance.h"
#include "TSLdocumentRoot.h"
#include "TSLdocumentTemplate.h"
#include "TSLsink.h"
#include "TSLtestFail.h"
#include "TSLtestReload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

/// Registers the test elements beside the real ones.
inline void registerTestElements() {
    TSLsink::registerElementTypes();
    TSLtestFail::sInitializeType();
    TSLtestReload::sInitializeType();
}

/// Reads the text in pieces of that size (0: whole) and hands the root to the tree, as the
/// template cache does. Errors pass on.
inline std::shared_ptr<TSLdocumentRoot> readTemplate(const std::string& text, const char* fileName = "",
                                                     size_t piece = 0) {
    registerTestElements();
    auto root = std::make_shared<TSLdocumentRoot>();
    root->setLocation("", fileName);
    {
        TSLsink reader(*root, fileName);
        const size_t step = piece == 0 ? std::max<size_t>(text.size(), 1) : piece;
        for (size_t at = 0; at < text.size(); at += step) {
            reader.write(text.data() + at, static_cast<uint32_t>(std::min(step, text.size() - at)));
        }
        reader.flush();
    }
    root->rootTemplate().setDocumentRoot(root.get());
    return root;
}

/// What applying the root to data writes.
inline std::string renderTemplate(TSLdocumentRoot& root, TREinstance& data,
                                  const TSLerrorHandler& handler = nullptr) {
    COLstring out;
    COLostream stream(out);
    root.apply(data, stream, handler);
    return std::string(out.c_str(), out.size());
}

/// What applying the root to an empty record writes.
inline std::string renderTemplate(TSLdocumentRoot& root, const TSLerrorHandler& handler = nullptr) {
    TRErootInstance data;
    return renderTemplate(root, data.instance(), handler);
}

/// Gives the file that last write time; 0 on success, as utimensat answers.
inline int setWriteTime(const std::string& path, time_t seconds, long nanoseconds = 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0);
}

/// The error that reading the text throws; fails the test when there is none.
inline COLerror readError(const std::string& text, const char* fileName = "", size_t piece = 0) {
    try {
        readTemplate(text, fileName, piece);
    } catch (const COLerror& error) {
        return error;
    }
    ADD_FAILURE() << "read without error: " << text;
    return COLerror("", 0);
}
