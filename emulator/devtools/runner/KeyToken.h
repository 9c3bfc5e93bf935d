// Playing one key token of a script: the key's code from the key-name table,
// the capture keys' numbers and marks, and the key packet to the sink.
//
// Capture tokens carry a four-column number and marks in fixed columns:
//   [Cap.Ans 0001]**         number in columns 9-12, marks from column 14
//   [Cap.Other 0001]*        number in columns 11-14, marks from column 16
//   [Cap.Screen 0001](x)     number in columns 12-15, marks or "(...)" from 17
// "**" sets the key's persistent mark (kept to the script's end), "*" its
// one-shot mark; a Cap.Screen "(...)" group is kept as its suffix.
#pragma once

#include <QString>

#include "devtools/runner/RunnerState.h"

namespace runner {

// Sends the key of token to the sink; true when a packet was sent. An
// unknown name, an empty token and a capture token whose number columns do
// not hold a number send nothing.
bool ExecuteKeyToken(RunnerState& state, const QString& token);

}  // namespace runner
