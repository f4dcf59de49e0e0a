// TREparseReferenceExpression.cpp - the parser of expression texts.
#include "TREparseReferenceExpression.h"
#include "COLerror.h"
#include "ReferenceExpressionIndex.h"
#include "ReferenceExpressionNotEqual.h"
#include "ReferenceExpressionVariable.h"
#include "TREmakeDerivedObject.h"
#include "TREreference.h"
#include "TREreferenceExpressionAdd.h"
#include "TREreferenceExpressionEqual.h"
#include "TREreferenceExpressionGreaterThan.h"
#include "TREreferenceExpressionGreaterThanOrEqual.h"
#include "TREreferenceExpressionLessThan.h"
#include "TREreferenceExpressionLessThanOrEqual.h"
#include "TREreferenceExpressionMod.h"
#include "TREreferenceExpressionMult.h"
#include "TREreferenceExpressionPath.h"
#include "TREreferenceExpressionString.h"

#include <cstdint>
#include <string>

namespace {

using Target = TREcppMember<TREreferenceExpression>;

// Builds an expression tree by splitting a text at an operator and parsing each side again until
// no operator is left. parseText strips leading blanks, takes off a leading group and tries the
// operators in table order; what remains goes to parseLeaf, which picks the kind of leaf from the
// characters it finds. Each level writes into a target: the caller's at the top, an operand field
// of the operator node below it. Nodes are stored before their operands are parsed, so each is
// owned from the start.
struct Operator {
    const char* Text;
    TREcppClass* (*Create)();
};

// The order of trial decides precedence: the first that occurs anywhere wins.
const Operator Operators[] = {
    {"!=", &ReferenceExpressionNotEqual::__createCppClass},
    {">=", &TREreferenceExpressionGreaterThanOrEqual::__createCppClass},
    {">", &TREreferenceExpressionGreaterThan::__createCppClass},
    {"<=", &TREreferenceExpressionLessThanOrEqual::__createCppClass},
    {"<", &TREreferenceExpressionLessThan::__createCppClass},
    {"=", &TREreferenceExpressionEqual::__createCppClass},
    {"*", &TREreferenceExpressionMult::__createCppClass},
    {"%", &TREreferenceExpressionMod::__createCppClass},
    {"+", &TREreferenceExpressionAdd::__createCppClass},
};

bool isBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

[[noreturn]] void fail(const char* message, const std::string& text) {
    throw COLerror(COLstring(message) + text.c_str(), __LINE__, __FILE__, COL_ERROR_GENERAL);
}

void parseText(const std::string& text, Target& target);

/// Stores the object in the target (which then owns it) and returns it.
template <class T>
T& store(T* pObject, Target& target) {
    target.setObject(pObject);
    return *pObject;
}

/// The function of that name, made by its type; "illegal function name " when none matches.
TREreferenceExpression* makeFunction(const std::string& name) {
    TREcppClass* pMade = TREmakeDerivedObject("ReferenceExpressionFunction", name.c_str());
    if (auto* pFunction = dynamic_cast<TREreferenceExpression*>(pMade)) {
        return pFunction;
    }
    // Reached with null or with an object that is no expression; nothing owns it yet, so it is
    // released before the throw.
    delete pMade;
    fail("illegal function name ", name);
}

void parseLeaf(const std::string& text, Target& target) {
    // A "/" anywhere skips the tests in this block, so "1/x" is a path and not the number 1.
    if (text.find('/') == std::string::npos) {
        const std::string::size_type call = text.find("()");
        if (call != std::string::npos) {
            target.setObject(makeFunction(text.substr(0, call)));
            return;
        }
        const char first = text.empty() ? '\0' : text[0];
        if (first == '\'' || first == '"') {
            // The search starts at 1 to pass the opening quote. For 'abc' the close is at 4 and
            // substr(1, 3) gives abc; text after the closing quote is dropped.
            const std::string::size_type close = text.find(first, 1);
            if (close == std::string::npos) {
                fail("quoted string must end with a quote ", text);
            }
            store(new TREreferenceExpressionString, target).setString(text.substr(1, close - 1).c_str());
            return;
        }
        if (first == '$') {
            store(new ReferenceExpressionVariable, target).setVariableName(text.substr(1).c_str());
            return;
        }
        if (first >= '0' && first <= '9') {
            uint64_t value = 0;
            // Reading stops at the first character that is no digit, so "12ab" gives 12. The range
            // is tested after each digit, which keeps the 64-bit value itself from overflowing:
            // 4294967295 passes, 4294967296 fails.
            for (std::string::size_type i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                value = value * 10 + static_cast<uint64_t>(text[i] - '0');
                // Never wraps: a value that does not fit is refused.
                if (value > UINT32_MAX) {
                    fail("number out of range ", text);
                }
            }
            store(new ReferenceExpressionIndex, target).setIndex(static_cast<unsigned int>(value));
            return;
        }
    }
    // A "!" that begins no "!=" would make the path read this same text as an expression step
    // again, without end.
    for (std::string::size_type at = text.find('!'); at != std::string::npos; at = text.find('!', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] != '=') {
            fail("illegal expression ", text);
        }
    }
    store(new TREreferenceExpressionPath, target).path().fromXPath(text.c_str());
}

void parseText(const std::string& whole, Target& target) {
    std::string::size_type start = 0;
    while (start < whole.size() && isBlank(whole[start])) {
        ++start;
    }
    const std::string text = whole.substr(start);
    std::string operand = text;
    std::string area = text;
    bool grouped = false;
    if (!text.empty() && text[0] == '(') {
        // For "(a+b)*c" the close is at 4: operand becomes "a+b", grouped is true and area is
        // "*c", so operators inside the group are not seen at this level. For "(a+b)" nothing
        // follows, and area is the inside itself.
        const std::string::size_type close = text.rfind(')');
        if (close == std::string::npos) {
            fail("parenthesis in expression must have close", text);
        }
        operand = text.substr(1, close - 1);
        grouped = close + 1 < text.size();
        area = grouped ? text.substr(close + 1) : operand;
    }
    // Two-character operators must be tried before the single characters they contain. If "<" came
    // before "<=", "a<=b" would split into "a" and "=b".
    for (const Operator& op : Operators) {
        const std::string::size_type at = area.find(op.Text);
        if (at == std::string::npos) {
            continue;
        }
        // The static cast relies on every class in the table deriving from
        // ReferenceExpressionBinaryOperator; a new row must keep to that.
        auto& node = store(static_cast<ReferenceExpressionBinaryOperator*>(op.Create()), target);
        // After a group, what lies between its ")" and the operator is dropped.
        parseText(grouped ? operand : area.substr(0, at), node.leftHandSideField());
        // The right side begins after the whole operator: in "a>=b" it is found at 1, has length
        // 2, and the rest from 3 is "b". An empty side, as in "a+", becomes a path leaf with empty
        // text.
        parseText(area.substr(at + std::char_traits<char>::length(op.Text)), node.rightHandSideField());
        return;
    }
    parseLeaf(operand, target);
}

} // namespace

// The text must not be null, because a std::string is built from it.
void TREparseReferenceExpression(const char* text, Target& target) { parseText(text, target); }
