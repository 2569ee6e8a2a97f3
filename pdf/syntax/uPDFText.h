#pragma once
// Unicode text and PDF text strings: UTF-8 sequences, the characters of PDFDocEncoding, and
// the two forms a text string takes in a file (PDFDocEncoding bytes, or UTF-16 after a byte
// order mark).
#include <cstdint>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence at text[at] and moves at past it; false on a malformed,
// overlong or surrogate sequence or one beyond U+10FFFF (at is then left anywhere).
bool NextUtf8CodePoint(std::string_view text, size_t& at, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);
bool IsUtf8(std::string_view text);
// The text with each byte that is no part of a UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The character of a PDFDocEncoding byte; U+FFFD for the three bytes it leaves undefined
// (0x7F, 0x9F, 0xAD).
char32_t PdfDocCodePoint(uint8_t byte);
// The PDFDocEncoding byte of a character, -1 when it has none.
int PdfDocByte(char32_t cp);

// A text string's bytes as UTF-8: UTF-16BE after FE FF, UTF-16LE after FF FE, UTF-8 after
// EF BB BF, PDFDocEncoding otherwise. A last odd byte of UTF-16 is dropped; a surrogate
// without its partner and malformed UTF-8 read as U+FFFD.
std::string TextStringToUtf8(std::string_view bytes);

// The bytes a text string stores for a UTF-8 text: PDFDocEncoding when every character has a
// byte there, otherwise UTF-16BE after FE FF. False (bytes empty) when the text is not UTF-8.
bool Utf8ToTextString(std::string_view utf8, std::string& bytes);
