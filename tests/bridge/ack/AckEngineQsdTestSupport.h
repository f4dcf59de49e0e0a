// AckEngineQsdTestSupport.h - an AckEngineQsd over the HL7 engine library of a copied
// installation tree, with definition files of the test's own beside it.
#pragma once

#include "AckEngineQsd.h"
#include "AckEngineTestSupport.h"
#include "TestInstallationTree.h"

#include <fstream>
#include <string>

struct QsdEngine {
    QsdEngine() { Engine.Object.loadLibrary("VTX_LIB3.dll"); }

    /// Writes a definition file into the executable's directory and returns its bare name.
    COLstring define(const std::string& name, const std::string& lines) {
        std::ofstream(Tree / name, std::ios::binary) << lines;
        return COLstring(name.c_str());
    }

    AckEngineQsd& operator*() { return Engine.Object; }
    AckEngineQsd* operator->() { return &Engine.Object; }

    TestInstallationTree Tree;
    BoundEngine<AckEngineQsd> Engine;
};

/// The MSH segment of a message, control id MSG1.
inline const char* const QsdMessage = "MSH|^~\\&|SA|SF|RA|RF|TS||ADT^A01|MSG1|P|2.4\r";
