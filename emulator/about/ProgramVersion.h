// The program file's path and version, as the about box shows them.
#pragma once

#include <QString>

// The full path of the program file; empty when it cannot be found.
QString GetModuleFilePath();

// The program's version as four decimal numbers "a.b.c.d"; empty when the
// program file cannot be found or the build gave no version.
QString GetFileVersionString();

// The four-number form of a build version of one to four dot-separated
// numbers: the missing ones are 0 ("1.2" gives "1.2.0.0"), each number in
// full decimal without leading zeros. Empty for an empty text, more than four
// numbers, or anything that is not a number below 2^32.
QString FormatFileVersion(const QString& version);
