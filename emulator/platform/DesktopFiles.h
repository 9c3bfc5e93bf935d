// The program's input files as the Japanese desktop they are written on
// reads them: paths in lists and scripts written with '\' between their
// elements, and 8-bit text read in text mode, which ends at the first byte
// 0x1A (Ctrl-Z, which old editors and copy tools append). The precision
// check and the batch runner read their files by these same rules.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace platform {

// The byte at which a text-mode read of a file stops.
inline constexpr char kTextEnd = '\x1A';

// The text of a file's bytes: all of them up to the first 0x1A, without it.
// 0x1A is never part of a CP932 double-byte character (those bytes are 0x40
// and above), so the first one ends the text wherever it stands.
QByteArray TextBeforeEnd(const QByteArray& bytes);
// The same over plain bytes, for the readers that work without Qt's types.
std::string_view TextBeforeEnd(std::string_view bytes);

// A path as a list line or a call writes it, taken beside the file
// besidePath (the list or the calling script). The text may come from the
// Japanese desktop, so '\' separates elements too; a path that then begins
// with '/' stands as it is, any other is taken in besidePath's folder (the
// working folder when besidePath has none). Blanks and dots at the end of
// the last element are dropped, as that desktop's file system drops them
// (an element made only of dots, such as "..", stays).
QString ResolveWrittenPath(const QString& besidePath, const QString& written);

}  // namespace platform
