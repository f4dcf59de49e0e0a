// KOVAmsJavaTool.cpp - runs one of KOVA MS's Java tools and gives back what it printed.
#include "KOVAmsJavaTool.h"

#include "COLerror.h"
#include "COLvector.h"
#include "KOVAfullPath.h"
#include "KOVAmsFileText.h"
#include "KOVAsharedConstants.h"
#include "PIPasyncProcess.h"

// Joins the answers into one input text, gives it to a launcher process and returns what that
// process wrote into a local string. The answers "a" and "b" reach the tool as a, CR, b, CR.
COLstring KOVAmsJavaTool::run(const COLstring& className, std::initializer_list<COLstring> answers) {
    COLstring input;
    for (const COLstring& answer : answers) {
        if (KOVAmsFileText::holdsLineBreak(answer)) {
            throw COLerror("KOVA MS: An answer to a Java tool cannot hold a line break.", 0x80000100);
        }
        input += answer;
        input += '\r';
    }
    COLvector<COLstring> arguments;
    arguments.push_back("-Xmx256M");
    arguments.push_back(className);
    // Declared outside the inner block because the process is given its address and must be gone
    // before the text is returned.
    COLstring output;
    {
        PIPasyncProcess process(nullptr, nullptr, &output);
        process.setCommand(KOVAfullPath(KOVAjavaLauncher, false), arguments);
        process.setWorkingDirectory(KOVAfullPath(KOVAjdkDirectory, false));
        process.clearInput();
        process.write(input.c_str(), static_cast<uint32_t>(input.size()));
        process.onEndStream();
        process.run(0);
    }
    return output;
}
