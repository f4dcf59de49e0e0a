// KOVArejection.cpp - the built-in replies of an LLP server to frames it cannot take at all.
#include "KOVArejection.h"

#include "ACKmshBuilder.h"
#include "COLerror.h"
#include "HL7preProcessor.h"

#include <string>
#include <vector>

namespace {

/// The MSH segment of the built-in replies: the defaults of the engines' fixed texts.
const char* const BuiltInHeader = "MSH|^~\\&|||||||ACK|XXX|P|2.4|\r";

COLstring builtInReply(const COLstring& text) {
    return COLstring(BuiltInHeader) + "MSA|AR|XXX|" + text + "\r";
}

} // namespace

const char* const KOVArejection::NotHl7Text = "The message is not an HL7 message.";

bool KOVArejection::isHl7(const COLstring& message) {
    std::vector<char> delimiters;
    char escape = 0;
    try {
        HL7preProcessor().preProcess(message.c_str(), delimiters, escape);
        return true;
    } catch (const COLerror&) {
        return false;
    }
}

COLstring KOVArejection::notHl7Reply() { return builtInReply(NotHl7Text); }

COLstring KOVArejection::tooLongText(uint32_t limit) {
    return COLstring(("The message is longer than " + std::to_string(limit) + " bytes.").c_str());
}

COLstring KOVArejection::tooLongReply(const COLstring& head, uint32_t limit) {
    const COLstring text = tooLongText(limit);
    if (isHl7(head)) {
        try {
            ACKmshBuilder builder;
            return builder.build(head, "AR", text);
        } catch (const COLerror&) {
            // Delimiters that cannot be told apart: the built-in header answers.
        }
    }
    return builtInReply(text);
}
