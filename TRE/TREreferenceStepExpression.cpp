// TREreferenceStepExpression.cpp - the step that evaluates an expression.
#include "TREreferenceStepExpression.h"

TRE_RECORD_DEFINE(TREreferenceStepExpression, "TREreferenceStepExpression", false,
                  TREreferenceStepExpression_FIELDS)

TREinstanceSimple& TREreferenceStepExpression::result() { return *pResult; }
