// TREreferenceTextTest.cpp - expression texts parsed into trees, path texts read and printed.
#include "ReferenceExpressionIndex.h"
#include "ReferenceExpressionNotEqual.h"
#include "ReferenceExpressionVariable.h"
#include "ReferenceStepRoot.h"
#include "ReferenceStepVariableMember.h"
#include "TREpathFunctionDoubles.h"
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
#include "TREreferenceStepComplexParent.h"
#include "TREreferenceStepCurrent.h"
#include "TREreferenceStepExpression.h"
#include "TREreferenceStepGlobal.h"
#include "TREreferenceStepMember.h"
#include "TREtestSupport.h"

#include "COLtestSupport.h"

#include <string>

namespace {

// Compares by full size, so the expected texts must match to the last character.
std::string text(const COLstring& value) { return std::string(value.c_str(), value.size()); }

// Declared early because the two shapeOf overloads call each other: an expression can hold a path,
// and a path step can hold an expression.
std::string shapeOf(const TREreference& path);

/// Whether the expression is of that class.
template <class Expression>
bool isA(const TREreferenceExpression* pExpression) {
    // False for null, and true for derived classes as well, so where one class derives from
    // another the narrower one has to be tested first.
    return dynamic_cast<const Expression*>(pExpression) != nullptr;
}

/// The tree as "OP(left,right)", path(<text form>), 'string', $"name", #number, fn() ; "?" for
/// an operand that holds nothing (what a failed parse leaves).
std::string shapeOf(const std::function<TREreferenceExpression&()>& get) {
    const TREreferenceExpression* pNode = nullptr;
    try {
        // Reading an operand that was never set throws, so the read itself must happen inside this
        // try. That is why callers pass a function and not a reference. Each operand gets its own
        // call, so one empty side prints "?" and the rest of the tree is still shown.
        pNode = &get();
    } catch (const COLerror&) {
        return "?";
    }
    const struct {
        const char* Name;
        bool (*Is)(const TREreferenceExpression*);
    } operators[] = {
        {"NE", &isA<ReferenceExpressionNotEqual>},
        {"GE", &isA<TREreferenceExpressionGreaterThanOrEqual>},
        {"GT", &isA<TREreferenceExpressionGreaterThan>},
        {"LE", &isA<TREreferenceExpressionLessThanOrEqual>},
        {"LT", &isA<TREreferenceExpressionLessThan>},
        {"EQ", &isA<TREreferenceExpressionEqual>},
        {"MUL", &isA<TREreferenceExpressionMult>},
        {"MOD", &isA<TREreferenceExpressionMod>},
        {"ADD", &isA<TREreferenceExpressionAdd>},
    };
    for (const auto& op : operators) {
        if (op.Is(pNode)) {
            // The cast is unchecked: a class added to the table above must be a binary operator.
            auto* pBinary = static_cast<const ReferenceExpressionBinaryOperator*>(pNode);
            // The left operand is written first, as in the source text, although the record holds
            // the right one first. "a<b" thus gives LT(path(Member(a)),path(Member(b))).
            return std::string(op.Name) + "(" +
                   shapeOf([&]() -> TREreferenceExpression& { return pBinary->leftHandSide(); }) + "," +
                   shapeOf([&]() -> TREreferenceExpression& { return pBinary->rightHandSide(); }) + ")";
        }
    }
    // A path operand wraps a whole TREreference, so the work passes to the other overload and may
    // come back here for expressions in its brackets.
    if (auto* pPath = dynamic_cast<const TREreferenceExpressionPath*>(pNode)) {
        return "path(" + shapeOf(pPath->path()) + ")";
    }
    if (auto* pString = dynamic_cast<const TREreferenceExpressionString*>(pNode)) {
        return "'" + text(pString->string()) + "'";
    }
    if (auto* pVariable = dynamic_cast<const ReferenceExpressionVariable*>(pNode)) {
        return "$\"" + text(pVariable->variableName()) + "\"";
    }
    if (auto* pIndex = dynamic_cast<const ReferenceExpressionIndex*>(pNode)) {
        return "#" + std::to_string(pIndex->index());
    }
    if (dynamic_cast<const ReferenceExpressionFunction*>(pNode)) {
        return "fn:" + text(pNode->toXPath());
    }
    // Reached by an expression class that none of the tests above knows, so a new one shows up as
    // a failed comparison.
    return "unknown";
}

/// One expression text, the tree it gives, or the error and the partial tree left.
struct ExpressionCase {
    const char* Text;
    // For a failing text this is what remains in the element; empty when not even the top node was
    // set.
    const char* Shape;
    const char* Error; // null when the parse succeeds
};

/// The steps of a path, "|"-separated, each with its expression text in brackets.
std::string shapeOf(const TREreference& constPath) {
    // The cast gives non-const access to the elements; this function sets nothing through it.
    auto& path = const_cast<TREreference&>(constPath);
    std::string shape;
    for (uint32_t position = 0; position < path.countOfElement(); ++position) {
        TREreferenceElement& element = path.element(position);
        if (position) {
            shape += "|";
        }
        const TREreferenceStep* pStep = nullptr;
        try {
            // step() throws for an element without a step, as a failed parse can leave it. pStep
            // then stays null, "?" is written and the chain below is skipped.
            pStep = &element.step();
        } catch (const COLerror&) {
            shape += "?";
        }
        // Reads pStep when called, so it may be used only in the branches where a step was found.
        const auto stepText = [&] { return text(pStep->toXPath()); };
        if (!pStep) {
        } else if (dynamic_cast<const ReferenceStepRoot*>(pStep)) {
            shape += "Root";
        } else if (dynamic_cast<const TREreferenceStepMember*>(pStep)) {
            shape += "Member(" + stepText() + ")";
        } else if (dynamic_cast<const TREreferenceStepGlobal*>(pStep)) {
            shape += "Global(" + stepText() + ")";
        } else if (dynamic_cast<const TREreferenceStepComplexParent*>(pStep)) {
            shape += "ComplexParent";
        } else if (dynamic_cast<const TREreferenceStepCurrent*>(pStep)) {
            shape += "Current";
        } else if (auto* pExpression = dynamic_cast<const TREreferenceStepExpression*>(pStep)) {
            // An expression step keeps its tree in an element of its own. That is a different
            // place from the bracket expression of the path element, which is added at the end of
            // the loop.
            TREreferenceExpression* pTree = pExpression->element().expression();
            shape += "Expression:" + (pTree ? shapeOf([&]() -> TREreferenceExpression& { return *pTree; })
                                            : std::string("?"));
        } else if (dynamic_cast<const ReferenceStepVariableMember*>(pStep)) {
            // Tested before the plain variable step, so a step that matches both is named by the
            // narrower class.
            shape += "VariableMember(" + stepText() + ")";
        } else if (dynamic_cast<const ReferenceStepVariable*>(pStep)) {
            shape += "Variable(" + stepText() + ")";
        } else if (dynamic_cast<const TREreferenceStepFunction*>(pStep)) {
            shape += "Function(" + stepText() + ")";
        } else {
            shape += "unknown";
        }
        // Null means the step has no brackets, and none are written.
        if (TREreferenceExpression* pExpression = element.expression()) {
            shape += "[" + shapeOf([&]() -> TREreferenceExpression& { return *pExpression; }) + "]";
        }
    }
    return shape;
}

class TREreferenceText : public TREfreshRegistry {
protected:
    // Only the path's types are set up here. The base types of functions are left to each test,
    // because one test checks what happens without them.
    TREreferenceText() {
        TREreference::sInitializeType();
        Path.initialize(Root.instance());
    }
    // Declared before Path, so the record outlives the path bound to it.
    TRErootInstance Root;
    TREreference Path;
};

TEST_F(TREreferenceText, ExpressionTextsGiveTheirTrees) {
    // Needed before any text with "()" is parsed: without the function base types the lookup fails
    // a precondition instead of reporting an illegal name.
    registerPathFunctionDoubles();
    // Comparisons split first, then "*" before "+", and the operator split first ends up on top:
    // "a*b+c" is MUL over ADD. A repeated operator splits at its first occurrence, so the tree
    // leans right: "a+b+c" is ADD(a,ADD(b,c)).
    const ExpressionCase cases[] = {
        {"a+b=c", "EQ(ADD(path(Member(a)),path(Member(b))),path(Member(c)))", nullptr},
        {"a*b+c", "MUL(path(Member(a)),ADD(path(Member(b)),path(Member(c))))", nullptr},
        {"a+b+c", "ADD(path(Member(a)),ADD(path(Member(b)),path(Member(c))))", nullptr},
        {"a%b%c", "MOD(path(Member(a)),MOD(path(Member(b)),path(Member(c))))", nullptr},
        {"a<=b", "LE(path(Member(a)),path(Member(b)))", nullptr},
        {"a>=b", "GE(path(Member(a)),path(Member(b)))", nullptr},
        {"a!=b", "NE(path(Member(a)),path(Member(b)))", nullptr},
        {"a<b", "LT(path(Member(a)),path(Member(b)))", nullptr},
        // Split at ">"; the left side "a=" is an equality with an empty path.
        {"a=>b", "GT(EQ(path(Member(a)),path(Member())),path(Member(b)))", nullptr},
        {"(a+b)*c", "MUL(ADD(path(Member(a)),path(Member(b))),path(Member(c)))", nullptr},
        {"c*(a+b)", "MUL(path(Member(c)),ADD(path(Member(a)),path(Member(b))))", nullptr},
        // Text after the group is dropped when no operator follows it.
        {"(a)junk", "path(Member(a))", nullptr},
        // The leaf is not parsed again once its parentheses are gone.
        {"((a))", "path(Member((a)))", nullptr},
        // The group's ")" is the last one of the whole text: "(b" has none.
        {"(a)=(b)", "EQ(path(Member(a))),?)", "parenthesis in expression must have close(b"},
        {"(a", "", "parenthesis in expression must have close(a"},
        {"Name='x=y'", "EQ(path(Member(Name)),EQ(?,?))", "quoted string must end with a quote 'x"},
        {"'abc", "", "quoted string must end with a quote 'abc"},
        // A lone "!" would be read as an expression step of this same text, without end.
        {"true(!", "", "illegal expression true(!"},
        {"a/b!c", "", "illegal expression a/b!c"},
        {"(x/a!=b)c", "path(Member(x)|Expression:NE(path(Member(a)),path(Member(b))))", nullptr},
        // The "/" test comes first.
        {"'a/b'", "path(Member('a)|Member(b'))", nullptr},
        {"'f()'", "", "illegal function name 'f"},
        {" \t 'abc'  ", "'abc'", nullptr},
        {"\"it's\"", "'it's'", nullptr},
        {"$v", "$\"v\"", nullptr},
        {"$v = 1", "EQ($\"v \",#1)", nullptr},
        {"position()", "fn:position()", nullptr},
        {"true()", "fn:true()", nullptr},
        {"position ()", "", "illegal function name position "},
        {"type()", "", "illegal function name type"}, // a step function is no expression function
        {"007", "#7", nullptr},
        {"12ab", "#12", nullptr},
        {"4294967295", "#4294967295", nullptr},
        {"4294967296", "", "number out of range 4294967296"},
        {"99999999999999999999x", "", "number out of range 99999999999999999999x"},
        {"-1", "path(Member(-1))", nullptr},
        {"", "path(Member())", nullptr},
        {"Name = 'x'", "EQ(path(Member(Name )),'x')", nullptr},
        {"(a+b) ", "path(Member(a+b))", nullptr},
        // Brackets protect nothing: the ">" splits, and "Client[Port" lacks its "]".
        {"Client[Port>10]/Name='x'", "GT(path(?),?)", "missing ] in path Client[Port"},
    };
    for (const ExpressionCase& entry : cases) {
        SCOPED_TRACE(entry.Text);
        // Each case gets a new element on the same path, so nothing left by an earlier case can
        // pass for its result.
        TREreferenceElement& element = Path.addElement();
        // Reset for each case, so a text that fails to throw cannot pass with the code of the one
        // before.
        uint32_t code = 0;
        if (entry.Error) {
            // All the parse errors in the table share one code; the message tells them apart and
            // ends with the piece of text being read, not always the whole input.
            EXPECT_EQ(entry.Error, errorOf([&] { element.setExpression(entry.Text); }, &code));
            EXPECT_EQ(0x80000100u, code);
        } else {
            element.setExpression(entry.Text);
        }
        // The shape is checked after failures too. For "Name='x=y'" the first "=" splits off Name,
        // which is stored. The rest, 'x=y', splits again at its own "=", and its left part 'x
        // lacks the closing quote. The inner EQ is already in place but both its operands are
        // empty, hence EQ(path(Member(Name)),EQ(?,?)).
        const std::string shape =
            element.expression() ? shapeOf([&]() -> TREreferenceExpression& { return *element.expression(); })
                                 : "";
        EXPECT_EQ(entry.Shape, shape);
    }
}

TEST_F(TREreferenceText, PathTextsGiveTheirStepsAndPrintBack) {
    registerPathFunctionDoubles();
    // A "/" is written after each step, the last one included, and the root step prints nothing
    // before it. So "/" is read as root plus an empty member and printed as "//". A path inside an
    // expression gets its own "/" too: Client[Name='x']/Port prints the right operand x, then "=",
    // then Name/, giving Client[x=Name/]/Port/. A "$" name is a plain variable step at the start
    // and a member variable step after any other step, the root included.
    const struct {
        const char* Text;
        const char* Shape;
        const char* Printed;
    } cases[] = {
        {"", "Member()", "/"},
        {"/", "Root|Member()", "//"},
        {"/Configuration/ClientList", "Root|Member(Configuration)|Member(ClientList)",
         "/Configuration/ClientList/"},
        {"Client[2]/Name", "Member(Client)[#2]|Member(Name)", "Client[2]/Name/"},
        // Text after "]" that does not start a next step is ignored.
        {"Client[1]HostPort", "Member(Client)[#1]", "Client[1]/"},
        {"ClientList/Client[Name/Server]",
         "Member(ClientList)|Member(Client)[path(Member(Name)|Member(Server))]",
         "ClientList/Client[Name/Server/]/"},
        // The equality prints its right operand first.
        {"Client[Name='x']/Port", "Member(Client)[EQ(path(Member(Name)),'x')]|Member(Port)",
         "Client[x=Name/]/Port/"},
        // A function expression has no members, and its brackets are still printed.
        {"Client[position()]", "Member(Client)[fn:position()]", "Client[position()]/"},
        {"..", "ComplexParent", "../"},
        {".", "Current", "./"},
        {"..2", "Current", "./"},
        {".name", "Current", "./"},
        {"Name#", "Global(Name#)", "Name#/"},
        {"#", "Global(#)", "#/"},
        {"*", "Expression:MUL(path(Member()),path(Member()))", "*/"},
        {"a=b", "Expression:EQ(path(Member(a)),path(Member(b)))", "b/=a//"},
        {"type()", "Function(type())", "type()/"},
        {"type()/Name", "Function(type())|Member(Name)", "type()/Name/"},
        // No step function is named "position": the whole text is an expression.
        {"position()", "Expression:fn:position()", "position()/"},
        {"$row/Name", "Variable($row)|Member(Name)", "$row/Name/"},
        {"Client/$row", "Member(Client)|VariableMember($row)", "Client/$row/"},
        {"/$row", "Root|VariableMember($row)", "/$row/"},
        {"Client//Name", "Member(Client)|Member()|Member(Name)", "Client//Name/"},
        // An empty step text is a member step: the "#" test never reads before it.
        {"Name#//", "Global(Name#)|Member()|Member()", "Name#///"},
        {"ID:Client.5", "Member(ID:Client.5)", "ID:Client.5/"},
        {" Host Port ", "Member( Host Port )", " Host Port /"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        // The path is reused without being cleared, so fromXPath has to replace the elements of
        // the previous text; leftovers would show in the shape.
        Path.fromXPath(entry.Text);
        EXPECT_EQ(entry.Shape, shapeOf(Path));
        EXPECT_EQ(entry.Printed, text(Path.toXPath()));
    }

    // A printed path reads back as itself and one more, empty member step.
    Path.fromXPath("/Configuration/ClientList[3]");
    // The printed text is "/Configuration/ClientList[3]/", and the empty piece after its last "/"
    // is read as a member step without a name. The temporary string lives until the call returns,
    // so its c_str() may be passed.
    Path.fromXPath(Path.toXPath().c_str());
    EXPECT_EQ("Root|Member(Configuration)|Member(ClientList)[#3]|Member()", shapeOf(Path));
}

TEST_F(TREreferenceText, AFailedPathKeepsWhatWasRead) {
    registerPathFunctionDoubles();
    // Steps finished before the error stay, and the failing element stays as well. A bracket error
    // leaves it without a step, shown as "?". In "A/B='x" the expression step is already in place,
    // so its EQ keeps the left operand and only the right one is empty.
    const struct {
        const char* Text;
        const char* Error;
        const char* Shape;
    } cases[] = {
        {"Client[Port", "missing ] in path Client[Port", "?"},
        {"/Client/Name[x", "missing ] in path Name[x", "Root|Member(Client)|?"},
        {"Client/Name[x]Port[y", "", "Member(Client)|Member(Name)[path(Member(x))]"}, // ignored after "]"
        {"Client[(a]/Name", "parenthesis in expression must have close(a", "?"},
        {"A/B='x", "quoted string must end with a quote 'x", "Member(A)|Expression:EQ(path(Member(B)),?)"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        // An empty error text marks a case that must succeed.
        if (*entry.Error) {
            uint32_t code = 0;
            EXPECT_EQ(entry.Error, errorOf([&] { Path.fromXPath(entry.Text); }, &code));
            EXPECT_EQ(0x80000100u, code);
        } else {
            Path.fromXPath(entry.Text);
        }
        // Compared after an error as well, since the path stays readable once fromXPath has
        // thrown.
        EXPECT_EQ(entry.Shape, shapeOf(Path));
    }
}

TEST_F(TREreferenceText, FunctionsNeedTheirBaseTypesRegistered) {
    // The fixture has registered no function base types, so the search for a step function stops
    // at a precondition. The next line shows the same for expression functions, which have a base
    // type of their own.
    expectPrecondition("pReturnType != 0", [&] { Path.fromXPath("Client/type()"); });
    expectPrecondition("pReturnType != 0", [&] { Path.addElement().setExpression("true()"); });
    // Without a step function of that name the step is an expression, which names no function
    // either.
    TREreferenceStepFunction::sInitializeType();
    // With both base types known but no functions registered, the searches run and find nothing,
    // and the failure becomes an ordinary parse error.
    ReferenceExpressionFunction::sInitializeType();
    EXPECT_EQ("illegal function name type", errorOf([&] { Path.fromXPath("type()"); }));
    // The expression step was set before its text was parsed, so it remains, with an element that
    // holds no expression.
    EXPECT_EQ("Expression:?", shapeOf(Path));
    EXPECT_EQ("illegal function name type", errorOf([&] { Path.addElement().setExpression("type()"); }));
}

TEST_F(TREreferenceText, ExpressionsPrintAsTheirTableGivesThem) {
    registerPathFunctionDoubles();
    // Equality and addition print their operands, right one first: "1+2=3" is EQ(ADD(1,2),3), so 3
    // comes first, then "=", then the sum as 2+1. The other operators print their sign alone.
    // Quotes and leading zeros are lost, so a printed expression cannot in general be parsed back
    // to the same tree.
    const struct {
        const char* Text;
        const char* Printed;
    } cases[] = {
        {"Name='x'", "x=Name/"},
        {"a+b", "b/+a/"},
        {"1+2=3", "3=2+1"},
        {"a!=b", "!="},
        {"a>=b", ">="},
        {"a>b", ">"},
        {"a<=b", "<="},
        {"a<b", "<"},
        {"2*3", "*"},
        {"7%3", "%"},
        {"$v", "$v"},
        {"'it is'", "it is"},
        {"007", "7"},
        {"position()", "position()"},
        {"true()", "true()"},
        {"/Configuration/ClientList", "/Configuration/ClientList/"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        TREreferenceElement& element = Path.addElement();
        element.setExpression(entry.Text);
        // The expression may be followed without a null test because every text in this table
        // parses.
        EXPECT_EQ(entry.Printed, text(element.expression()->toXPath()));
    }
}

} // namespace
