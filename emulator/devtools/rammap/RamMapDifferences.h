// The stretches of a node's text that changed between two snapshots.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace rammap {

// [start, end) in positions of the text as the view holds it: every
// character counts except carriage return (a line break is one character).
struct TextRun {
    int start = 0;
    int end = 0;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Compares the current text with the previous one character by character
// and returns the changed runs, in order. Nothing when the current text is
// empty or the lengths differ. A run opens at the first character that
// differs and reaches up to the next unchanged character that is not a blank
// (U+0020): blanks, line breaks and further changes before it are inside the
// run. A run still open at the end reaches to the end of the text.
std::vector<TextRun> DifferenceRuns(QStringView current, QStringView previous);

// The text as the view shows it: without carriage returns.
QString ViewText(const QString& text);

} // namespace rammap
