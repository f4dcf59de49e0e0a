// COLtoUpper.h - the upper-case form of one character.
#pragma once

/// The character in upper case, by the runtime's toupper; characters without one are unchanged.
char COLtoUpper(char character);
