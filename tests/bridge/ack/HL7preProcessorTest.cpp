// HL7preProcessorTest.cpp - the delimiters of a message and where its MSH fields begin.
#include "HL7preProcessor.h"

#include "COLerror.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Preloaded into the output list before each call. A success must replace these two entries rather
// than append to them, and a refusal must leave them in place.
const std::vector<char> Untouched{'x', 'y'};

} // namespace

// The list starts with a carriage return that does not come from the text. Bytes 3, 4, 5 and 7
// follow it, while byte 6 goes to the separate escape output.
TEST(HL7preProcessor, TakesTheDelimitersFromTheMshStart) {
    struct Case {
        const char* Text;
        std::vector<char> Delimiters;
        char Escape;
        const char* Fields;
    } cases[] = {
        // Exactly the eight bytes: no fields.
        {"MSH|^~\\&", {'\r', '|', '^', '~', '&'}, '\\', ""},
        {"MSH|^~\\&|SA|SF", {'\r', '|', '^', '~', '&'}, '\\', "|SA|SF"},
        // Any field separator; the separators are not checked against each other here.
        {"MSH#^~\\&#A", {'\r', '#', '^', '~', '&'}, '\\', "#A"},
        {"MSH|||||", {'\r', '|', '|', '|', '|'}, '|', ""},
    };
    HL7preProcessor preProcessor;
    for (const Case& c : cases) {
        std::vector<char> delimiters = Untouched;
        char escape = 0;
        const char* fields = preProcessor.preProcess(c.Text, delimiters, escape);
        EXPECT_EQ(c.Delimiters, delimiters) << c.Text;
        EXPECT_EQ(c.Escape, escape) << c.Text;
        EXPECT_STREQ(c.Fields, fields) << c.Text;
        // The result points into the caller's own text, just past the eight bytes, so it lives
        // only as long as that text.
        EXPECT_EQ(c.Text + 8, fields) << c.Text;
    }
}

// The prefix is compared with case and without skipping blanks. A text that is a proper start of
// the segment, such as the seven bytes of the third case, is called too short, but the empty text
// gets the prefix error.
TEST(HL7preProcessor, RefusesTextsThatDoNotStartWithTheMshSegment) {
    struct Case {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"MSH|^~", "'MSH|^~' is invalid since it is too short."},
        {"MSH", "'MSH' is invalid since it is too short."},
        {"MSH|^~\\", "'MSH|^~\\' is invalid since it is too short."},
        {"msh|^~\\&|A", "msh|^~\\&|A is invalid since it should start with an MSH segment."},
        {"MSA|AA|1", "MSA|AA|1 is invalid since it should start with an MSH segment."},
        {" MSH|^~\\&", " MSH|^~\\& is invalid since it should start with an MSH segment."},
        {"", " is invalid since it should start with an MSH segment."},
    };
    HL7preProcessor preProcessor;
    for (const Case& c : cases) {
        std::vector<char> delimiters = Untouched;
        char escape = 'e';
        try {
            preProcessor.preProcess(c.Text, delimiters, escape);
            ADD_FAILURE() << c.Text;
        } catch (const COLerror& error) {
            EXPECT_EQ(std::string(c.Error), error.Description());
            EXPECT_EQ(0x80000100u, error.Code());
        }
        // Checked after the catch, so each refusal must have left both outputs as they were.
        EXPECT_EQ(Untouched, delimiters);
        EXPECT_EQ('e', escape);
    }
}
