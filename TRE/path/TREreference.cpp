// TREreference.cpp - a reference path: a list of elements, each a step with an optional expression.
#include "TREreference.h"
#include "COLerror.h"
#include "ReferenceStepRoot.h"
#include "ReferenceStepVariableMember.h"
#include "TREinstanceVector.h"
#include "TREmakeDerivedObject.h"
#include "TREnamespace.h"
#include "TREreferenceExpression.h"
#include "TREreferenceStepComplexParent.h"
#include "TREreferenceStepCurrent.h"
#include "TREreferenceStepExpression.h"
#include "TREreferenceStepGlobal.h"
#include "TREreferenceStepMember.h"
#include "TREvariant.h"

#include <string>

// Reads a path text into elements, prints them back, and follows them from a start instance to the
// one they lead to. fromXPath cuts the text at "/" and "[...]" and leaves the choice of step class
// to readStep. Binding runs through bindEach, which applies a step and then its optional
// expression to the instance reached so far and stops at the first null. Its steps come either
// from the live elements (bind, bindWithVariables) or from a list taken earlier with steps() and
// passed to bindSteps. That list points into this path's elements, so it must be taken again once
// they change.
TRE_RECORD_DEFINE(TREreference, "Reference", true, TREreference_FIELDS)

TREreference::TREreference(TREinstanceComplex& instance) : TREreference() { initialize(instance); }

uint32_t TREreference::countOfElement() const { return pMember->Element.size(); }

TREreferenceElement& TREreference::element(uint32_t position) { return pMember->Element[position]; }

TREreferenceElement& TREreference::addElement() {
    pMember->Element.value().push_back();
    return element(countOfElement() - 1);
}

namespace {

/// The function step of that name, or null when no type derived from "ReferenceStepFunction"
/// has it.
TREreferenceStep* makeFunctionStep(const std::string& name) {
    TREcppClass* pMade = TREmakeDerivedObject("ReferenceStepFunction", name.c_str());
    if (auto* pStep = dynamic_cast<TREreferenceStep*>(pMade)) {
        return pStep;
    }
    // Here the object is null or no step; a step would have been returned. Null sends readStep on
    // to read the text as an expression.
    delete pMade;
    return nullptr;
}

/// Stores the step in the element (which then owns it) and returns it.
template <class T>
T& store(T* pStep, TREreferenceElement& element) {
    element.setStep(pStep);
    return *pStep;
}

/// Makes the element's step from its text by the rules of the file comment. The element is
/// the path's first exactly when isFirst is set.
void readStep(const std::string& text, TREreferenceElement& element, bool isFirst) {
    // The order of these tests matters, since a text can meet several. ".." has to come before the
    // test for a leading ".", which would otherwise claim it, and a trailing "#" wins over
    // everything else.
    if (!text.empty() && text.back() == '#') {
        store(new TREreferenceStepGlobal, element).setName(text.substr(0, text.size() - 1).c_str());
    } else if (text == "..") {
        element.setStep(new TREreferenceStepComplexParent);
    } else if (!text.empty() && text[0] == '.') {
        // Any other text with a leading "." ends here, whatever follows the dot.
        element.setStep(new TREreferenceStepCurrent);
    } else if (text.find_first_of("=!*") != std::string::npos) {
        // Only "=", "!" and "*" mark an expression here. A step such as "a+b" has none of them and
        // becomes a member step with that whole name.
        store(new TREreferenceStepExpression, element).element().setExpression(text.c_str());
    } else if (text.find("()") != std::string::npos) {
        if (TREreferenceStep* pFunction = makeFunctionStep(text.substr(0, text.find("()")))) {
            element.setStep(pFunction);
        } else {
            store(new TREreferenceStepExpression, element).element().setExpression(text.c_str());
        }
    } else if (!text.empty() && text[0] == '$') {
        // A first "$" step has no record to look in and leads to the variable itself; a later one
        // uses the variable's text as a member name.
        ReferenceStepVariable* pVariable =
            isFirst ? new ReferenceStepVariable : new ReferenceStepVariableMember;
        store(pVariable, element).setVariableName(text.substr(1).c_str());
    } else {
        store(new TREreferenceStepMember, element).setName(text.c_str());
    }
}

} // namespace

void TREreference::fromXPath(const char* text) {
    // The old elements go before anything is read, so a text that fails part way leaves the
    // elements read up to then and not the former path.
    pMember->Element.value().clear();
    std::string rest = text;
    if (!rest.empty() && rest[0] == '/') {
        // The root step takes the first position, so in "/$x" the variable is the second element
        // and is read as a member lookup.
        addElement().setStep(new ReferenceStepRoot);
        rest.erase(0, 1);
    }
    // One element per pass; a text that ends with "/" ends with an empty member step.
    for (;;) {
        TREreferenceElement& element = addElement();
        const std::string::size_type slash = rest.find('/');
        const std::string::size_type bracket = rest.find('[');
        std::string stepText = rest;
        bool more = false;
        // A bracket counts for this step only when it opens before the next "/". In "a[b/c]/d" the
        // bracket is at 1 and the slash at 3, so the slash stays inside the expression.
        if (bracket != std::string::npos && (slash == std::string::npos || bracket < slash)) {
            // The first "]" after the bracket closes the expression; brackets are not matched in
            // pairs.
            const std::string::size_type close = rest.find(']', bracket);
            if (close == std::string::npos) {
                throw COLerror(COLstring("missing ] in path ") + rest.c_str(), __LINE__, __FILE__,
                               COL_ERROR_GENERAL);
            }
            element.setExpression(rest.substr(bracket + 1, close - bracket - 1).c_str());
            stepText = rest.substr(0, bracket);
            // Text after the "]" that does not start a next step is ignored.
            more = close + 1 < rest.size() && rest[close + 1] == '/';
            // In "Client[1]/$field" the "[" is at 6 and the "]" at 8. The expression is "1", the
            // step text "Client", and the rest starts at 10 with "$field".
            rest = more ? rest.substr(close + 2) : std::string();
        } else if (slash != std::string::npos) {
            stepText = rest.substr(0, slash);
            rest.erase(0, slash + 1);
            more = true;
        }
        readStep(stepText, element, countOfElement() == 1);
        if (!more) {
            return;
        }
    }
}

COLstring TREreference::toXPath() const {
    COLstring text;
    const uint32_t count = countOfElement();
    for (uint32_t position = 0; position < count; ++position) {
        TREreferenceElement& element = pMember->Element[position];
        text += element.step().toXPath();
        if (const TREreferenceExpression* pExpression = element.expression()) {
            text += "[";
            text += pExpression->toXPath();
            text += "]";
        }
        // The slash follows every element, the last one too: steps with the texts "a" and "b" give
        // "a/b/". A root step has an empty text and so yields just the leading "/".
        text += "/";
    }
    return text;
}

namespace {

/// The type of the expression step, registered in the current registry before it is asked for.
TREtypeComplex& expressionStepType() {
    static thread_local uint32_t RegisteredIn = 0; // generation 0: no registry yet
    const uint32_t generation = TREnamespace::generation();
    // The test for 0 is needed because RegisteredIn also starts at 0; without it the first call on
    // a thread with no registry would look as if the type were registered.
    if (RegisteredIn != generation || generation == 0) {
        TREreferenceStepExpression::sInitializeType();
        // Asked for again instead of reusing the earlier value, because the registration may have
        // changed it.
        RegisteredIn = TREnamespace::generation();
    }
    return TREreferenceStepExpression::type();
}

/// Holds the caller's context word in an expression step while it binds, and 0 on every way out.
class ContextWordHeld {
public:
    ContextWordHeld(TREreferenceStepExpression* pStep, std::uintptr_t word) : pStep(pStep) {
        // Null stands for a step that is no expression step; the object then does nothing, and
        // callers need no test of their own.
        if (pStep) {
            pStep->setContext(word);
        }
    }
    // Runs when the bind throws as well, so no context word stays behind in a step that outlives
    // the call.
    ~ContextWordHeld() {
        if (pStep) {
            pStep->setContext(0);
        }
    }
    // A copy would reset the word when it died, while the first holder still needed it.
    ContextWordHeld(const ContextWordHeld&) = delete;
    ContextWordHeld& operator=(const ContextWordHeld&) = delete;

private:
    TREreferenceStepExpression* pStep;
};

/// The step as an expression step when its record is of that type, else null. Failed
/// precondition "pInstance != 0" for a step bound to no record.
TREreferenceStepExpression* asExpressionStep(TREreferenceStep& step, const TREtypeComplex& expressionType) {
    if (!step.instance().isInstanceOf(expressionType)) {
        return nullptr;
    }
    return dynamic_cast<TREreferenceStepExpression*>(&step);
}

[[noreturn]] void failResult(const char* message, const TREreference& path, uint32_t line) {
    throw COLerror(message + path.toXPath(), line, __FILE__, COL_ERROR_RESOURCE);
}

/// The child of the vector that the expression chooses, evaluated on each child in turn.
TREinstance* chooseChild(const TREreference& path, const TREreferenceExpression& expression,
                         TREinstanceVector& vector, TREvariableTable* pVariables,
                         std::uintptr_t contextWord) {
    TREvariant result;
    // An empty vector never evaluates the expression, so the result is null and even an expression
    // of the wrong kind raises no error.
    for (uint32_t position = 0; position < vector.size(); ++position) {
        TREinstance& child = vector[position];
        expression.evaluate(child, result, pVariables, contextWord);
        switch (result.baseType()) {
        case TREvariantTypeEnum::eInteger: {
            // 1-based; 0 wraps past the end and fails the vector's precondition.
            const uint32_t chosen = static_cast<uint32_t>(result.integer());
            // An integer in range decides at once: for "[2]" on three children the first
            // evaluation gives 2 and the second child is returned. For "[5]" every child is tried,
            // since the number may depend on the child, and the result is null.
            if (chosen <= vector.size()) {
                return &vector[chosen - 1];
            }
            break;
        }
        case TREvariantTypeEnum::eBoolean:
            // The first child for which the condition holds wins; later ones are not evaluated.
            if (result.boolean()) {
                return &child;
            }
            break;
        default:
            failResult("expression must evaulate to an integer or boolean value ", path, __LINE__);
        }
    }
    return nullptr;
}

} // namespace

namespace {

/// The binding of bindWithVariables over the elements that source gives by position:
/// source.step(position) and, once that step reached something, source.expression(position).
template <class Source>
TREinstance* bindEach(const TREreference& path, uint32_t count, Source& source, TREinstance& start,
                      TREvariableTable* pVariables, TREinstance** ppLastBound, std::uintptr_t contextWord) {
    // A path without elements leads nowhere, not to the start, and leaves the caller's ppLastBound
    // untouched.
    if (count == 0) {
        return nullptr;
    }
    TREinstance* pCurrent = &start;
    const auto reached = [&] {
        // Null is never recorded, so after a failed binding the caller still sees the last
        // instance that was reached.
        if (ppLastBound && pCurrent) {
            *ppLastBound = pCurrent;
        }
    };
    // Records the start first, so ppLastBound is set even when the first step leads to nothing.
    reached();
    for (uint32_t position = 0; position < count && pCurrent; ++position) {
        const TREreference::Step step = source.step(position);
        {
            // The inner block ends the hold right after the step has bound. The word is back to 0
            // before the element's own expression runs, which gets it as an argument instead.
            ContextWordHeld held(step.pExpressionStep, contextWord);
            pCurrent = pVariables ? step.pStep->bindWithVariables(*pCurrent, pVariables)
                                  : step.pStep->bind(*pCurrent);
        }
        reached();
        // The expression is asked for only when the step reached something. With none, the
        // instance stays as it is; after a null the loop condition ends the walk.
        const TREreferenceExpression* pExpression = pCurrent ? source.expression(position) : nullptr;
        if (!pExpression) {
            continue;
        }
        if (!pVariables) {
            // Without a variable table the expression chooses the child itself and also gets the
            // start of the path; the evaluation below is used only with a table.
            pCurrent = pExpression->bindChild(pCurrent, start);
        } else if (pCurrent->classType() == eVector) {
            pCurrent = chooseChild(path, *pExpression, static_cast<TREinstanceVector&>(*pCurrent), pVariables,
                                   contextWord);
        } else {
            TREvariant result;
            // On anything but a vector the expression is a filter: true keeps the instance, false
            // turns the result into null. A number is refused here, since there are no children to
            // count.
            pExpression->evaluate(*pCurrent, result, pVariables, contextWord);
            if (result.baseType() != TREvariantTypeEnum::eBoolean) {
                failResult("expression must evaulate to a boolean value ", path, __LINE__);
            }
            if (!result.boolean()) {
                pCurrent = nullptr;
            }
        }
        // When the expression rejects everything, ppLastBound keeps what the step reached, for
        // example the vector of a "Client[9]" that has only three children.
        reached();
    }
    return pCurrent;
}

/// The path's elements looked up at each binding.
class LiveSteps {
public:
    LiveSteps(TREreference& path, const TREtypeComplex& expressionType)
        : Path(path), ExpressionType(expressionType) {}
    TREreference::Step step(uint32_t position) {
        TREreferenceStep& step = Path.element(position).step();
        // The expression is left null because bindEach asks for it separately, and only once the
        // step has reached something.
        return TREreference::Step{&step, asExpressionStep(step, ExpressionType), nullptr};
    }
    const TREreferenceExpression* expression(uint32_t position) { return Path.element(position).expression(); }

private:
    TREreference& Path;
    const TREtypeComplex& ExpressionType;
};

/// Steps taken before.
class KeptSteps {
public:
    explicit KeptSteps(const std::vector<TREreference::Step>& steps) : Steps(steps) {}
    const TREreference::Step& step(uint32_t position) const { return Steps[position]; }
    const TREreferenceExpression* expression(uint32_t position) const { return Steps[position].pExpression; }

private:
    // Held by reference: the caller's list must live as long as the binding.
    const std::vector<TREreference::Step>& Steps;
};

} // namespace

TREinstance* TREreference::bindWithVariables(TREinstance& start, TREvariableTable* pVariables,
                                             TREinstance** ppLastBound, std::uintptr_t contextWord) {
    // The step type is fetched once per binding and before any element is looked at, as each step
    // is compared with it.
    LiveSteps live(*this, expressionStepType());
    return bindEach(*this, countOfElement(), live, start, pVariables, ppLastBound, contextWord);
}

std::vector<TREreference::Step> TREreference::steps() {
    LiveSteps live(*this, expressionStepType());
    const uint32_t count = countOfElement();
    std::vector<Step> taken;
    taken.reserve(count);
    for (uint32_t position = 0; position < count; ++position) {
        Step step = live.step(position);
        // Filled in here because LiveSteps::step leaves it null, while KeptSteps reads it from the
        // list.
        step.pExpression = live.expression(position);
        taken.push_back(step);
    }
    return taken;
}

TREinstance* TREreference::bindSteps(const std::vector<Step>& steps, TREinstance& start,
                                     TREvariableTable* pVariables, TREinstance** ppLastBound,
                                     std::uintptr_t contextWord) {
    // The walk follows the given list and its length, not the current elements; this path serves
    // only for the text of error messages.
    KeptSteps kept(steps);
    return bindEach(*this, static_cast<uint32_t>(steps.size()), kept, start, pVariables, ppLastBound,
                    contextWord);
}

TREinstance* TREreference::bind(TREinstance& start, TREinstance** ppLastBound) {
    // The null table selects plain binding in bindEach, and the context word is 0.
    return bindWithVariables(start, nullptr, ppLastBound, 0);
}
