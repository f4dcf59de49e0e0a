// Tests of the control ids that tie an acknowledgement to its message: MSH-10 and MSA-2.
#include "LLPcontrolId.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* Text;
    bool Found;
    const char* Id;
};

TEST(LLPcontrolId, MessagesAreNamedByMSH10) {
    const Case cases[] = {
        {"MSH|^~\\&|A|B|C|D|20260101||ADT^A01|MSG1|P|2.3\rPID|1\r", true, "MSG1"},
        // The last field of the segment, without a line end.
        {"MSH|^~\\&|A|B|C|D|20260101||ADT^A01|MSG1", true, "MSG1"},
        // Another field separator; "|" is then data.
        {"MSH#^~\\&#A|x#B#C#D#20260101##ADT^A01#MSG|2#P#2.3\r", true, "MSG|2"},
        // The whole field, components and all.
        {"MSH|^~\\&|A|B|C|D|20260101||ADT^A01|ID^7&x|P\r", true, "ID^7&x"},
        {"MSH|^~\\&|A|B|C|D|20260101||ADT^A01||P|2.3\r", false, ""},
        {"MSH|^~\\&|A|B|C|D|20260101||ADT^A01\r", false, ""},
        // MSH after a line feed, and after CR LF.
        {"X\nMSH|^~\\&|A|B|C|D|2026||ACK|L1\n", true, "L1"},
        {"X\r\nMSH|^~\\&|A|B|C|D|2026||ACK|L2\r\n", true, "L2"},
        {"PID|1|2|3|4|5|6|7|8|9|10\r", false, ""},
        {"MSH", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string id = "stale";
        EXPECT_EQ(c.Found, LLPcontrolId::ofMessage(c.Text, std::strlen(c.Text), id)) << c.Text;
        EXPECT_EQ(c.Id, id) << c.Text;
    }
}

TEST(LLPcontrolId, AnswersNameTheirMessageInMSA2) {
    const Case cases[] = {
        {"MSH|^~\\&|P|S|K|S|2026||ACK|A1|P|2.3\rMSA|AA|MSG1\r", true, "MSG1"},
        {"MSH|^~\\&|P|S|K|S|2026||ACK|A1|P|2.3\rMSA|AE|MSG1|Refused\r", true, "MSG1"},
        // The system's own fixed answer, without MSH.
        {"MSA|AE|XXX|", true, "XXX"},
        // The frame's own separator: MSH's fourth character.
        {"MSH#^~\\&#P#S#K#S#2026##ACK#A1#P#2.3\rMSA#AA#MSG|2\r", true, "MSG|2"},
        // An MSA that does not use the frame's separator names nothing.
        {"MSH#^~\\&#P#S#K#S#2026##ACK#A1\rMSA|AA|MSG1\r", false, ""},
        {"MSH|^~\\&|P|S|K|S|2026||ACK|A1|P|2.3\rMSA|AA||x\r", false, ""},
        {"MSH|^~\\&|P|S|K|S|2026||ACK|A1|P|2.3\rMSA|AA\r", false, ""},
        {"MSH|^~\\&|P|S|K|S|2026||ACK|A1|P|2.3\r", false, ""},
        {"ACK", false, ""},
        // Exact bytes: a trailing blank is part of the id.
        {"MSA|AA|MSG1 \n", true, "MSG1 "},
    };
    for (const Case& c : cases) {
        std::string id = "stale";
        EXPECT_EQ(c.Found, LLPcontrolId::ofAnswer(c.Text, std::strlen(c.Text), id)) << c.Text;
        EXPECT_EQ(c.Id, id) << c.Text;
    }
}

TEST(LLPcontrolId, AnyFieldIsReadAsHL7NumbersIt) {
    const char* const answer = "MSH|^~\\&|P|S|K|S|2026||NACK^X|A1|P|2.3\rMSA|AE|MSG1\r";
    const struct {
        const char* Segment;
        unsigned Number;
        bool Found;
        const char* Value;
    } cases[] = {
        {"MSH", 9, true, "NACK^X"},
        {"MSH", 10, true, "A1"},
        {"MSH", 2, true, "^~\\&"},
        {"MSA", 1, true, "AE"},
        {"MSA", 2, true, "MSG1"},
        {"MSA", 3, false, ""},
        // MSH-1 is the separator itself, which no field holds; MSA-0 is the name.
        {"MSH", 1, false, ""},
        {"MSA", 0, false, ""},
        {"PID", 1, false, ""},
    };
    for (const auto& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(c.Found, LLPcontrolId::ofField(answer, std::strlen(answer), c.Segment, c.Number, value))
            << c.Segment << "-" << c.Number;
        EXPECT_EQ(c.Value, value) << c.Segment << "-" << c.Number;
    }
}

} // namespace
