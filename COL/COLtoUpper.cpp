// COLtoUpper.cpp - the upper-case form of one character.
#include "COLtoUpper.h"

#include <cctype>

// toupper takes its argument as an unsigned char value; a negative char would be out of its range.
char COLtoUpper(char character) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
}
