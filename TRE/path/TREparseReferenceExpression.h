// TREparseReferenceExpression.h - the parser of expression texts.
//
// An expression text is split, not tokenised: at each level the first operator of the order
// != >= > <= < = * % + that occurs anywhere in the text wins at its leftmost occurrence (quotes
// and brackets protect nothing), and both sides are parsed again; so comparisons bind loosest and
// "+" tightest, and one operator groups to the right (a+b+c is a+(b+c)). Only leading blanks (CR,
// LF, tab, space) are skipped. One parenthesised group is understood, at the start of a text:
//
//   (a+b)*c      Mult(Add(a, b), c)
//   Name = 'x'   Equal(path "Name ", string "x")
//
// A text without an operator is a leaf, by the first rule that matches: it contains "/" (a path,
// TREreference::fromXPath of the whole text); it contains "()" (a function: the type of that
// name derived directly from "ReferenceExpressionFunction"); it begins with a quote (a string up
// to the same quote, no escapes); with "$" (a variable); with a digit (a number, its leading
// digits); otherwise a path again, the empty text included.
#pragma once

#include "TREcppMember.h"

class TREreferenceExpression;

/// Parses the text into an expression tree stored in the target, which owns it (deleting what it
/// held). Each object is stored before its operands are parsed, so a failure leaves the partial
/// tree in place. Throws COLerror 0x80000100: "parenthesis in expression must have close",
/// "illegal function name ", "quoted string must end with a quote " or "number out of range ",
/// each followed by the offending text; the failed preconditions "pReturnType != 0" and
/// "pReturnType->classType() == eComplex" for a function while "ReferenceExpressionFunction" is
/// not a registered record type; and the path reader's errors for a path leaf.
void TREparseReferenceExpression(const char* text, TREcppMember<TREreferenceExpression>& target);
