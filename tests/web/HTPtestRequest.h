// HTPtestRequest.h - reading an HTPrequest back for tests and the fuzz target.
#pragma once

#include "HTPrequest.h"
#include "HTPuploadedFile.h"

#include <map>
#include <string>
#include <vector>

/// The bytes of a COLstring, zero bytes included.
inline std::string HTPbytes(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// One single-valued table of the request as a sorted map.
inline std::map<std::string, std::string> HTPtable(HTPrequest::ValueIterator& values) {
    std::map<std::string, std::string> table;
    while (values.moveNext()) {
        table[HTPbytes(values.key())] = HTPbytes(values.value());
    }
    return table;
}

/// One list table of the request as a sorted map.
inline std::map<std::string, std::vector<std::string>> HTPlists(HTPrequest::ListIterator& lists) {
    std::map<std::string, std::vector<std::string>> table;
    while (lists.moveNext()) {
        std::vector<std::string>& list = table[HTPbytes(lists.key())];
        for (uint32_t i = 0; i < lists.value().size(); ++i) {
            list.push_back(HTPbytes(lists.value()[i]));
        }
    }
    return table;
}

/// Everything the request holds, in the tables' own order, as one text: two requests that
/// describe alike hold the same.
inline std::string HTPdescribe(const HTPrequest& request) {
    std::string text = "method=" + HTPbytes(request.method()) + "\nuri=" + HTPbytes(request.uri()) +
                       "\npath=" + HTPbytes(request.path()) + "\nversion=" + HTPbytes(request.version()) +
                       "\n";
    const auto add = [&text](const char* table, HTPrequest::ValueIterator& values) {
        while (values.moveNext()) {
            text += std::string(table) + " " + HTPbytes(values.key()) + "=" + HTPbytes(values.value()) + "\n";
        }
    };
    add("header", request.headers());
    add("query", request.queryValues());
    add("post", request.postValues());
    add("cookie", request.cookies());
    for (auto* lists : {&request.queryValueLists(), &request.postValueLists()}) {
        while (lists->moveNext()) {
            text += "list " + HTPbytes(lists->key()) + ":";
            for (uint32_t i = 0; i < lists->value().size(); ++i) {
                text += " " + HTPbytes(lists->value()[i]);
            }
            text += "\n";
        }
    }
    HTPrequest::FileIterator& files = request.uploadedFiles();
    while (files.moveNext()) {
        const HTPuploadedFile& file = *files.value();
        const COLbinaryBuffer& bytes = file.bytes();
        text += "file " + HTPbytes(files.key()) + " " + HTPbytes(file.fileName()) + " " +
                HTPbytes(file.contentType()) + " " +
                std::string(reinterpret_cast<const char*>(bytes.start()), bytes.size()) + "\n";
    }
    if (request.body()) {
        text += "body " + std::string(request.body(), request.bodyLength()) + "\n";
    }
    return text;
}
