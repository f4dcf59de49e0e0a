// XMLtestRecorder.h - a parser that writes down every event it gets, for the xml tests.
#pragma once

#include "XMLexpatParser.h"

#include <functional>
#include <string>
#include <vector>

/// Records each event as a line: "[name a=1 b=2]" for a start tag, "[/name]" for an end tag,
/// "{text}" for a run of text (adjacent pieces joined, so the record does not depend on how
/// expat cut it), "(!text)" for a comment, "<![" and "]]>" for a CDATA section and "!DOCTYPE name".
class XMLtestRecorder : public XMLexpatParser {
public:
    XMLtestRecorder() { createParser(); }

    /// Feeds the whole text in pieces of the given sizes (the rest as one last piece), the last
    /// one final.
    void parseInPieces(const std::string& text, const std::vector<size_t>& cuts) {
        size_t start = 0;
        for (size_t cut : cuts) {
            parse(text.data() + start, static_cast<uint32_t>(cut - start), false);
            start = cut;
        }
        parse(text.data() + start, static_cast<uint32_t>(text.size() - start), true);
    }

    std::vector<std::string> Events;
    /// Called at each start tag after it is recorded; a test makes it throw.
    std::function<void(const char*)> OnStart;
    /// Line and column of each start tag.
    std::vector<std::pair<uint32_t, uint32_t>> StartPositions;

protected:
    void onStartElement(const char* name, const char** attributes) override {
        std::string line = std::string("[") + name;
        for (const char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            line += std::string(" ") + attribute[0] + "=" + attribute[1];
        }
        Events.push_back(line + "]");
        StartPositions.emplace_back(currentLine(), currentColumn());
        if (OnStart) {
            OnStart(name);
        }
    }
    void onEndElement(const char* name) override { Events.push_back(std::string("[/") + name + "]"); }
    void onCharacterData(const char* text, uint32_t length) override {
        if (Events.empty() || Events.back().front() != '{') {
            Events.push_back("{}");
        }
        Events.back().insert(Events.back().size() - 1, text, length);
    }
    void onComment(const char* text) override { Events.push_back(std::string("(!") + text + ")"); }
    void onStartCdataSection() override { Events.push_back("<!["); }
    void onEndCdataSection() override { Events.push_back("]]>"); }
    void onStartDoctypeDeclaration(const char* name) override {
        Events.push_back(std::string("!DOCTYPE ") + name);
    }
};
