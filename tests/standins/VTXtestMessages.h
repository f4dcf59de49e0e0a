// VTXtestMessages.h - the hand-made HL7 messages that the engine library's tests parse and answer.
#pragma once

#include <string>

namespace VTXtestMessages {

inline const std::string Adt = "MSH|^~\\&|SA|SF|RA|RF|20080122164225||ADT^A01|MSG1|P|2.4\r"
                               "EVN|A01\r"
                               "PID|1||123^^^H~456||DOE^JOHN\r";
/// Three OBX for the first group; the NTE between them belongs to the second.
inline const std::string Oru = "MSH|^~\\&|LAB|SF|RA|RF|20080122164225||ORU^R01|MSG2|P|2.4\r"
                               "PID|1\r"
                               "OBR|1\r"
                               "OBX|1|NM|GLU||5.5|||||||||20080122164225\r"
                               "OBX|2|NM|NA||140\r"
                               "NTE|1||fasting\r"
                               "OBX|3|NM|K||4.1\r";
inline const std::string Ack = "MSH|^~\\&|RA|RF|SA|SF|20080122164300||ACK|AMSG1|P|2.4\r"
                               "MSA|AA|MSG1\r";
/// As this system sends it: NACK in MSH-9.
inline const std::string Nack = "MSH|^~\\&|RA|RF|SA|SF|20080122164300||NACK|AMSG1|P|2.4\r"
                                "MSA|AE|MSG1\r";
/// The ORU in delimiters of its own: fields "#", components "$", repetitions "!", escape "/",
/// subcomponents "%".
inline const std::string HashOru = "MSH#$!/%#LAB#SF#RA#RF#20080122164225##ORU$R01#MSG3#P#2.4\r"
                                   "OBX#1#NM#GLU##5.5\r"
                                   "OBX#2#NM#NA##140\r"
                                   "OBX#3#NM#K##4.1\r";

/// The message with every CR turned into the given line end.
inline std::string withLineEnds(const std::string& message, const std::string& end) {
    std::string text;
    for (char c : message) {
        text += c == '\r' ? end : std::string(1, c);
    }
    return text;
}

} // namespace VTXtestMessages
