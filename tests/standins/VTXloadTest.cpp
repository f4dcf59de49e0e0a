// Loading definition files: what a definition may say, and every way a load fails.
#include "TestTempDir.h"
#include "VTXtestLibrary.h"
#include "VTXtestMessages.h"

#include <sys/stat.h>

using namespace VTXtestMessages;

// Feeds definition files to an engine and checks the result code of each load, then what the
// engine can still do. Most texts are written to a temporary directory, while the shipped
// autoack.qsd serves as the known good definition. Malformed text gives VTX_ERROR_DEFINITION and a
// path that cannot be read as a file gives VTX_ERROR_FILE. After either failure the engine holds
// no definition, yet it can be loaded again.
TEST(VTXload, MalformedDefinitionsAreRefused) {
    struct Case {
        const char* Name;
        const char* Text;
    };
    // The text around each named mistake is kept plain, so that the mistake decides the result.
    // Fields and components count from 1, which is why MSH-0 and MSH-9.0 are refused.
    const Case cases[] = {
        {"unknown directive", "[message A]\nfrobnicate x\n"},
        {"column outside a section", "column Id text MSH-10\n[message A]\n"},
        {"match outside a section", "match *\n"},
        {"two ack lines", "[message A]\nack\n[message B]\nack\n"},
        {"ack with an argument", "[message A]\nack now\n"},
        {"unknown section", "[messages A]\n"},
        {"message without a name", "[message]\n"},
        {"unclosed section header", "[message A\n"},
        {"two generate sections", "[generate]\nMSA|AA\n[generate]\nMSA|AA\n"},
        {"column without a field", "[message A]\ncolumn Id text\n"},
        {"column with an extra word", "[message A]\ncolumn Id text MSH-10 more\n"},
        {"unknown column type", "[message A]\ncolumn Id number MSH-10\n"},
        {"field without a dash", "[message A]\ncolumn Id text MSH10\n"},
        {"field 0", "[message A]\ncolumn Id text MSH-0\n"},
        {"component 0", "[message A]\ncolumn Id text MSH-9.0\n"},
        {"segment name of four letters", "[message A]\ncolumn Id text MSHX-9\n"},
        {"match without a value", "[message A]\nmatch MSH-9.1\n"},
        {"group left open", "[message A]\ngroup OBX\ncolumn V text OBX-5\n"},
        {"group left open by a new section", "[message A]\ngroup OBX\n[message B]\n"},
        {"group column of another segment", "[message A]\ngroup OBX\ncolumn V text PID-5\nend\n"},
        {"nested group", "[message A]\ngroup OBX\ngroup NTE\nend\nend\n"},
        {"match inside a group", "[message A]\ngroup OBX\nmatch *\nend\n"},
        {"end without a group", "[message A]\nend\n"},
        {"placeholder without its brace", "[generate]\nMSH|{MSH-3\n"},
        {"unknown placeholder", "[generate]\nMSH|{TODAY}\n"},
    };
    TestTempDir directory;
    VTXtestEngine engine;
    for (const Case& c : cases) {
        // Names the case in a failure, since all cases share one check and one file name.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(VTX_ERROR_DEFINITION, engine.load(directory.writeFile("bad.qsd", c.Text)));
    }
}

TEST(VTXload, UnreadableFilesAndDirectoriesAreRefused) {
    TestTempDir directory;
    VTXtestEngine engine;
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(directory / "missing.qsd"));
    // An empty file name stands for the executable's directory.
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(directory.path()));
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(VTXtestLibrary::executableDirectory() + "/"));
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(""));
    // A blocking open of a pipe without a writer would wait forever, so the load has to refuse it
    // without hanging the test.
    const std::string fifo = directory / "fifo.qsd";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(fifo));
}

TEST(VTXload, AFailedLoadLeavesNoDefinitionAndALaterOneMaySucceed) {
    TestTempDir directory;
    // The engine starts with a working definition, so the "error 5" below shows that the failed
    // load dropped it and did not fall back on it.
    VTXtestEngine engine(VTXtestLibrary::beside("autoack.qsd"));
    EXPECT_EQ(VTX_ERROR_FILE, engine.load(directory / "missing.qsd"));
    EXPECT_EQ("error 5", engine.generate(Adt));
    EXPECT_EQ(VTX_ERROR_DEFINITION, engine.load(directory.writeFile("bad.qsd", "[generate]\n{X}\n")));
    EXPECT_EQ("error 5", engine.generate(Adt));
    // The same engine is used again: failed loads do not spoil the handle.
    EXPECT_EQ(VTX_OK, engine.load(VTXtestLibrary::beside("autoack.qsd")));
    EXPECT_NE(std::string::npos, engine.generate(Adt).find("MSA|AA|MSG1\r"));
}

TEST(VTXload, CommentsBlanksAndLineEndsOfAnyKindAreRead) {
    TestTempDir directory;
    const std::string text = "# comment\r\n"
                             "\r\n"
                             "  [message A]  \r\n"
                             "\t# indented comment\n"
                             "  match MSH-9.1 = ADT  \r\n"
                             "  match EVN-2=\n" // an empty field
                             "column Id text MSH-10\n"
                             "[generate]\r\n"
                             "  MSA|AA|{MSH-10}|# not a comment  \r\n";
    VTXtestEngine engine(directory.writeFile("good.qsd", text));
    VTXtestTable table;
    // The match lines must hold for Adt in spite of the blanks around them and the mixed line
    // ends; "EVN-2=" compares with empty text.
    EXPECT_EQ(VTX_OK, table.parse(engine, Adt));
    EXPECT_EQ("MSG1", VTXtext(table.Handle, 0, 0));
    // In a template line "#" is ordinary text once the line has begun with something else. The
    // outer blanks are gone, {MSH-10} has become MSG1, and the segment ends in a single carriage
    // return although the definition line ended in CR LF.
    EXPECT_EQ("MSA|AA|MSG1|# not a comment\r", engine.generate(Adt));
}
