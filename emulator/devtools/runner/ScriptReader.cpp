#include "devtools/runner/ScriptReader.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "devtools/runner/RunFiles.h"
#include "devtools/runner/RunnerText.h"

namespace runner {

namespace {

bool Stop(RunnerState& state, ReadStop reason) {
    state.readStop = reason;
    return false;
}

void ClearLine(RunnerState& state) {
    state.currentLine.clear();
    state.position = state.tokenEnd = 0;
}

// What a new script starts with.
void ResetScriptState(RunnerState& state) {
    state.lineIndex = -1;
    state.inComment = false;
    state.loopStart = -1;
    state.scriptError = false;
    state.persistent = CaptureMarks{};
}

// Moves to the next line, or past the end of the script to the next script
// or back to the caller. False (with the reason) when reading stops.
bool AdvanceLine(RunnerState& state) {
    ++state.lineIndex;
    if (state.lineIndex < state.LineCount()) {
        state.currentLine = state.lines[state.lineIndex];
        state.position = state.tokenEnd = 0;
        return true;
    }
    state.lineIndex = state.LineCount();
    ClearLine(state);
    if (state.inComment) return Stop(state, ReadStop::EndsInsideComment);
    if (state.loopStart >= 0) return Stop(state, ReadStop::EndsInsideLoop);
    AppendErrorListLine(state);
    if (state.callers.empty()) {
        // The flag and marks belong to the script that has ended, also when
        // the next one cannot be opened.
        state.scriptError = false;
        state.persistent = CaptureMarks{};
        if (!NextTopScript(state))
            return Stop(state, state.topIndex >= state.scriptCount ? ReadStop::EndOfRun : ReadStop::ScriptNotOpened);
        ResetScriptState(state);
        return true;
    }
    return ReturnFromCall(state) || Stop(state, ReadStop::ReturnFailed);
}

// A bracketed token at the reading position: up to the first "]", the "*"
// marks after it and a "(...)" group directly after those; without "]" the
// rest of the line. The position stays at the token's start.
QString BracketedToken(RunnerState& state) {
    const QString& line = state.currentLine;
    const qsizetype close = line.indexOf(u']', state.position + 1);
    qsizetype end = line.size();
    if (close >= 0) {
        end = close + 1;
        while (end < line.size() && line[end] == u'*') ++end;
        if (end < line.size() && line[end] == u'(') {
            const qsizetype paren = line.indexOf(u')', end + 1);
            end = paren < 0 ? line.size() : paren + 1;
        }
    }
    state.tokenEnd = static_cast<int>(end);
    return line.mid(state.position, end - state.position);
}

// A plain token: up to the next comment marker or the end of the line,
// white space at its end (every Unicode white-space character, the
// ideographic space of Japanese text included) removed; the position moves
// past it.
QString PlainToken(RunnerState& state) {
    const QString& line = state.currentLine;
    qsizetype end = line.size();
    for (const char16_t* marker : {u"//", u"/*"}) {
        const qsizetype at = line.indexOf(QStringView(marker), state.position + 1);
        if (at >= 0 && at < end) end = at;
    }
    qsizetype last = end;
    while (last > state.position && IsWhiteSpace(line[last - 1])) --last;
    const QString token = line.mid(state.position, last - state.position);
    state.position = state.tokenEnd = static_cast<int>(end);
    return token;
}

// A decimal count as strtol reads it: leading white space (any, the
// ideographic space included, as where the reader trims), a sign, digits;
// what follows is ignored, no digits give 0.
int LeadingInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

enum class Directive { None, Pass, Break, LoopEnd, Loop, Stop, Call };

Directive DirectiveOf(const QString& token) {
    static const struct {
        const char16_t* word;
        qsizetype length;
        Directive directive;
    } kWords[] = {
        {u"#pass", 5, Directive::Pass},       {u"#break", 6, Directive::Break}, {u"#loopend", 8, Directive::LoopEnd},
        {u"#loop", 5, Directive::Loop},       {u"#stop", 5, Directive::Stop},   {u"#call", 5, Directive::Call},
    };
    for (const auto& w : kWords) {
        if (PrefixEqualsNoCase(token, QStringView(w.word), w.length)) return w.directive;
    }
    return Directive::None;
}

}  // namespace

void ResetReader(RunnerState& state) {
    state.topIndex = -1;
    state.lines.clear();
    ClearLine(state);
    state.callers.clear();
    ResetScriptState(state);
    state.pacingMode = 0;
    state.readStop = ReadStop::None;
}

bool ReadNextToken(RunnerState& state, QString& token) {
    state.readStop = ReadStop::None;
    // Where this read last ended a loop pass. A pass from a "#loopend" back
    // to the same "#loopend" without a token or a stop between reads the same
    // lines from the same state every time, so it would give nothing on
    // every pass left: those are skipped, or a loop with a large count and
    // nothing to play would hold the reader for as long as it counts.
    struct PassEnd {
        int depth, loopStart, line, position;
        bool operator==(const PassEnd&) const = default;
    };
    std::optional<PassEnd> lastPassEnd;
    for (;;) {
        if (state.position >= state.currentLine.size()) {
            if (!AdvanceLine(state)) return false;
            continue;
        }
        const QString& line = state.currentLine;
        if (state.inComment) {
            const qsizetype end = line.indexOf(u"*/", state.position);
            state.position = static_cast<int>(end < 0 ? line.size() : end + 2);
            state.inComment = end < 0;
            continue;
        }
        while (state.position < line.size() && line[state.position] == u' ') ++state.position;
        if (state.position >= line.size()) continue;

        const QStringView rest = QStringView(line).mid(state.position);
        if (rest.startsWith(u"*/")) return Stop(state, ReadStop::StrayCommentEnd);
        if (rest.startsWith(u"/*")) {
            state.position += 2;
            state.inComment = true;
            continue;
        }
        if (rest.startsWith(u"//")) {
            state.position = static_cast<int>(line.size());
            continue;
        }
        if (rest.startsWith(u'[')) {
            token = BracketedToken(state);
            return true;
        }

        token = PlainToken(state);
        switch (DirectiveOf(token)) {
        case Directive::None:
        case Directive::Break:
            return true;
        case Directive::Pass:
            break;
        case Directive::Loop:
            if (state.loopStart >= 0) return Stop(state, ReadStop::NestedLoop);
            state.loopStart = state.lineIndex;
            state.loopPass = 0;
            state.loopCount = LeadingInteger(QStringView(token).mid(5));
            if (state.loopCount < 1) {
                // The loop stays open and its body runs once.
                state.loopCount = 1;
                return Stop(state, ReadStop::BadLoopCount);
            }
            break;
        case Directive::LoopEnd: {
            if (state.loopStart < 0) return Stop(state, ReadStop::LoopEndWithoutLoop);
            const PassEnd here{state.CallDepth(), state.loopStart, state.lineIndex, state.position};
            const bool passesLeftReadNothing = lastPassEnd == here;
            lastPassEnd = here;
            if (!passesLeftReadNothing && ++state.loopPass < state.loopCount) state.lineIndex = state.loopStart;
            else state.loopStart = -1;
            break;
        }
        case Directive::Stop:
            state.lineIndex = state.LineCount();
            break;
        case Directive::Call:
            if (state.loopStart >= 0) return Stop(state, ReadStop::CallInsideLoop);
            if (!OpenCalledScript(state, token.mid(5))) return Stop(state, ReadStop::CallFailed);
            break;
        }
    }
}

}  // namespace runner
