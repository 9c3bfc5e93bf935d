// Code page 932: the 8-bit Japanese text of key-log files, test files and
// scripts. Converted through iconv's "CP932", in which the byte 0x5C is a
// backslash (not a yen sign) and 0x7E a tilde.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Bytes that are not CP932 (and a character cut off at the end) become
// U+FFFD each; *ok (when given) then reports false.
QString DecodeCp932(const QByteArray& bytes, bool* ok = nullptr);

// Characters that CP932 cannot write become '?' each; *ok (when given) then
// reports false.
QByteArray EncodeCp932(const QString& text, bool* ok = nullptr);

// True for a byte that opens a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsCp932LeadByte(unsigned char byte);

// bytes when they are at most maxBytes long; otherwise their longest start
// of at most maxBytes that does not end in the middle of a double-byte
// character.
QByteArray Cp932Prefix(const QByteArray& bytes, qsizetype maxBytes);

}  // namespace platform
