// KOVAmsFilesTestSupport.h - what the tests of the files written for KOVA MS share: a default
// configuration in an executable's directory of its own, the golden files, and the values an
// expat parser reads back from a written file.
#pragma once

#include "COLerror.h"
#include "COLostream.h"
#include "KOVAlog.h"
#include "KOVAmsConfiguration.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"
#include "TestExecutableDirectory.h"

#include <csignal>
#include <expat.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

inline std::string str(const COLstring& text) { return std::string(text.c_str(), text.size()); }

/// The text values and attribute values of a document, as a parser gives them back: the text of
/// each element under its name ("PartyId" for "tp:PartyId"), each attribute under
/// "element@attribute"; in document order.
struct KOVAparsedXml {
    bool WellFormed = false;
    std::string Error;
    std::map<std::string, std::vector<std::string>> Values;

    explicit KOVAparsedXml(const std::string& xml) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &KOVAparsedXml::start, &KOVAparsedXml::end);
        XML_SetCharacterDataHandler(parser, &KOVAparsedXml::characters);
        WellFormed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
        if (!WellFormed) {
            Error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " on line " +
                    std::to_string(XML_GetCurrentLineNumber(parser));
        }
        XML_ParserFree(parser);
    }
    /// The first value under the key; "<none>" when there is none.
    std::string first(const std::string& key) const {
        auto found = Values.find(key);
        return found == Values.end() || found->second.empty() ? "<none>" : found->second.front();
    }

private:
    static std::string local(const XML_Char* name) {
        const std::string text(name);
        const size_t colon = text.find(':');
        return colon == std::string::npos ? text : text.substr(colon + 1);
    }
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<KOVAparsedXml*>(data);
        const std::string element = local(name);
        for (int index = 0; attributes[index] != nullptr; index += 2) {
            self->Values[element + "@" + local(attributes[index])].push_back(attributes[index + 1]);
        }
        self->Open.push_back(element);
        self->Text.clear();
    }
    static void XMLCALL end(void* data, const XML_Char*) {
        auto* self = static_cast<KOVAparsedXml*>(data);
        self->Values[self->Open.back()].push_back(self->Text);
        self->Open.pop_back();
        self->Text.clear();
    }
    static void XMLCALL characters(void* data, const XML_Char* text, int length) {
        static_cast<KOVAparsedXml*>(data)->Text.append(text, static_cast<size_t>(length));
    }

    std::vector<std::string> Open;
    std::string Text;
};

/// Runs fn while no file may grow beyond limit bytes, a limit that binds root too (file
/// permissions do not); true when fn threw a COLerror.
template <class Function>
bool failsWithFileSizeLimit(Function fn, rlim_t limit) {
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        fn();
    } catch (const COLerror&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return failed;
}

/// A fresh configuration with its defaults, in an executable's directory of its own.
class KOVAmsFilesTest : public testing::Test {
protected:
    KOVAmsFilesTest() {
        TREnamespace::shutdown();
        Directory.write("Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                             "DefaultServiceKey=k7w4q9\n"
                                             "DefaultServiceSeed=740385617294058316927340\n");
        Configuration.initialize(Root.instance());
        Configuration.setDefaults();
    }
    ~KOVAmsFilesTest() override {
        KOVAlog::instance().detach();
        TREnamespace::shutdown();
    }

    /// The golden file, its "@DIR@" turned into the executable's directory with its "/".
    std::string golden(const std::string& name) const {
        std::ifstream in(std::string(KOVA_BRIDGE_GOLDEN) + "/" + name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::string text = content.str();
        EXPECT_FALSE(text.empty()) << name;
        const std::string directory = Directory.path() + "/";
        for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at)) {
            text.replace(at, 5, directory);
            at += directory.size();
        }
        return text;
    }

    /// Checks a written file against its golden file, byte for byte, and that every line ends
    /// with LF alone.
    void expectGolden(const std::string& relative, const std::string& goldenName) const {
        const std::string written = Directory.read(relative);
        EXPECT_EQ(golden(goldenName), written) << relative;
        EXPECT_EQ(std::string::npos, written.find('\r')) << relative;
        EXPECT_EQ('\n', written.empty() ? '\0' : written.back()) << relative;
    }

    /// Collects the service log's entries of levels 1 and 2 into Log.
    void captureLog() {
        KOVAlog::instance().setLevel(2);
        KOVAlog::instance().attach(LogStream);
    }

    TestExecutableDirectory Directory;
    TRErootInstance Root;
    KOVAmsConfiguration Configuration;
    COLstring Log;
    COLostream LogStream{Log};
};
