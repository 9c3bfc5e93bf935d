// Changed runs between two texts of one node.
#include "devtools/rammap/RamMapDifferences.h"

namespace rammap {

// One index walks both texts, so they must be equal in length; carriage returns are skipped
// without a position, matching ViewText. Example: "A1 B2" against "A0 B0" gives {1,3}, with the
// blank kept inside, and {4,5}, closed at the end.
std::vector<TextRun> DifferenceRuns(QStringView current, QStringView previous)
{
    std::vector<TextRun> runs;
    if (current.isEmpty() || current.size() != previous.size())
        return runs;

    int position = 0;
    int start = -1;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const QChar c = current[i];
        if (c == u'\r')
            continue;
        // A line break takes a position but neither opens nor closes a run.
        if (c == u'\n') {
            ++position;
            continue;
        }
        if (c != previous[i]) {
            if (start < 0)
                start = position;
        } else if (c != u' ' && start >= 0) {
            runs.push_back({start, position});
            start = -1;
        }
        ++position;
    }
    if (start >= 0 && start < position)
        runs.push_back({start, position});
    return runs;
}

QString ViewText(const QString& text)
{
    QString view = text;
    view.remove(u'\r');
    return view;
}

} // namespace rammap
