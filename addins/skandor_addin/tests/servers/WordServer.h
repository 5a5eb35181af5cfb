#pragma once
// The word processor as a program of its own, as hosts meet it on the desktop: the program
// skandor_word_server serves the word processor's application object (with the report add-in
// connected as the word processor connects it) to other processes under this class, and ends when
// its last client has gone.

#include "win/Guid.h"

namespace quarnet::test
{
// {63C004CE-0576-4080-804B-3815858B73BC}
inline constexpr CLSID kWordServerClass = {
    0x63C004CE, 0x0576, 0x4080, {0x80, 0x4B, 0x38, 0x15, 0x85, 0x8B, 0x73, 0xBC}};
inline constexpr const char* kWordServerKey = "CLSID\\{63C004CE-0576-4080-804B-3815858B73BC}";
inline constexpr const char* kWordServerProgram = "skandor_word_server";
} // namespace quarnet::test
