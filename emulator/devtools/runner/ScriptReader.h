// The script reader of the batch runner. A script names keys one after the
// other: bracketed tokens ("[1]", "[Cap.Ans 0001]**", "[Cap.Screen 0002](x)")
// may stand several on a line; any other text is a plain token that runs to
// the end of the line or to a comment. "//" comments run to the line's end,
// "/* */" comments may span lines. Six directives (the first characters of a
// plain token, case ignored) steer the reading:
//   #pass      the token is dropped
//   #break     returned as a key token (it names no key unless the key-name
//              file does, so a run pauses there)
//   #loop N    repeats the lines up to "#loopend" N times (loops do not nest;
//              once a pass from "#loopend" back to it gave no token, the
//              passes left, which would read the same nothing, are skipped)
//   #loopend   ends a pass of the open loop
//   #stop      the rest of the script is skipped
//   #call PATH plays another script, then goes on after the "#call" line
//              (a script being played already is not called again: that
//              call would recurse without end)
// At the end of a top-level script the reader opens the next script of the
// run; at the end of a called script it returns to the caller.
#pragma once

#include <QString>

#include "devtools/runner/RunnerState.h"

namespace runner {

// The next key token (or "#break" token) of the run. A bracketed token
// leaves the reading position at its start and its end in tokenEnd: moving
// the position there consumes it; a plain token is consumed at once. False
// when there is none, with the reason in state.readStop: a script error
// (the position after each is stated with ReadStop), the end of the run, or
// a script that could not be opened.
bool ReadNextToken(RunnerState& state, QString& token);

// Puts the reader before the run's first script: no script lines, no
// comment, no loop, no suspended callers, script error flag, persistent
// marks and pacing mode cleared.
void ResetReader(RunnerState& state);

}  // namespace runner
