// COLtestSupport.h - checks shared by the foundation library's tests.
#pragma once

#include "COLerror.h"
#include "COLostream.h"

#include <gtest/gtest.h>
#include <string>

/// Expects action() to throw the failed precondition with exactly this condition text.
template <class F>
void expectPrecondition(const char* condition, F&& action) {
    try {
        action();
        ADD_FAILURE() << "no error for " << condition;
    } catch (const COLerror& e) {
        EXPECT_EQ(std::string("Failed  precondition:") + condition, e.Description());
        EXPECT_EQ(0x80000100u, e.Code());
        EXPECT_NE(0u, e.line());
    }
}

/// The printed form of an error, with the given line end.
inline std::string printed(const COLerror& error, const char* newLine = "\n") {
    COLstring target;
    COLostream stream(target);
    stream.setNewLine(newLine);
    stream << error;
    return std::string(target.c_str(), target.size());
}

/// The description of the COLerror that action throws, with its code; fails the test when none.
template <typename Action>
std::string errorOf(Action action, uint32_t* code = nullptr) {
    try {
        action();
    } catch (const COLerror& error) {
        if (code) {
            *code = error.Code();
        }
        return error.Description();
    }
    ADD_FAILURE() << "no error thrown";
    return "";
}
