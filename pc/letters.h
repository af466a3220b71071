// Unicode's small letters of the DOS code pages with their capitals, for the code
// pages' case tables.
//
// The list holds every small letter (Unicode category Ll) found in the upper half of a
// code page known here that has a capital of one character: its capital, and the plain
// capital A-Z the capital is built on (the letter without its marks), or 0 when it is a
// letter of its own (Æ, Ø, Ł, every Greek and Cyrillic one). Sharp s, the micro sign and
// the Greek letters with both dialytika and tonos have no capital of one character.
#pragma once

namespace pc::letters {

struct letter {
    char32_t small, capital;
    char plain;  // 'A'-'Z', or 0
};

// The entry of small, or null when it is no small letter listed here.
const letter* find(char32_t small);

}  // namespace pc::letters
