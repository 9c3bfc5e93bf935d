/*
 * Plays one key token: the name is looked up in the key-name table, a capture token's number and
 * marks are read from fixed columns into the runner state, and the packet built from the code goes
 * to the environment's sink when one is set. captureKey and keySent are cleared first, so after a
 * failed token both read false.
 */
#include "devtools/runner/KeyToken.h"

#include <algorithm>

namespace runner {

namespace {

QStringView Columns(const QString& token, qsizetype from, qsizetype count) {
    // Clamping the start means a token too short for the number columns yields an empty view,
    // which ScanCaptureNumber rejects.
    return QStringView(token).mid(std::min(from, token.size()), count);
}

bool IsMark(const QString& token, qsizetype column) { return column < token.size() && token[column] == u'*'; }

bool IsDoubleMark(const QString& token, qsizetype column) { return IsMark(token, column) && IsMark(token, column + 1); }

}  // namespace

bool ExecuteKeyToken(RunnerState& state, const QString& token) {
    state.captureKey = false;
    state.keySent = false;
    char code[3];
    int value = -1;
    if (!LookupKeyName(state.keyNames, token, code, &value)) return false;
    const KeyNameTable& keys = state.keyNames;
    // The shift state toggles: a first Shift sets it, a second Shift clears it, and any other key
    // clears it.
    state.shiftPending = value == keys.shift && !state.shiftPending;

    if (value == keys.capAns) {
        if (!ScanCaptureNumber(Columns(token, 9, 4), &state.capAnsNumber)) return false;
        if (IsDoubleMark(token, 14)) state.persistent.ans = true;
        else state.oneShot.ans = IsMark(token, 14);
        state.captureKey = true;
    } else if (value == keys.capScreen) {
        if (!ScanCaptureNumber(Columns(token, 12, 4), &state.capScreenNumber)) return false;
        state.capScreenSuffix.clear();
        if (IsDoubleMark(token, 17)) state.persistent.screen = true;
        else if (IsMark(token, 17)) state.oneShot.screen = true;
        else if (token.size() > 17 && token[17] == u'(') state.capScreenSuffix = token.mid(17);
        else state.oneShot.screen = false;
        state.captureKey = true;
    } else if (value == keys.capOther) {
        if (!ScanCaptureNumber(Columns(token, 11, 4), &state.capOtherNumber)) return false;
        if (IsDoubleMark(token, 16)) state.persistent.other = true;
        else state.oneShot.other = IsMark(token, 16);
        state.captureKey = true;
    }

    // keySent and lastKey are set even when no sink is set and nothing is delivered.
    const KeyPacketBuffer packet = MakeKeyPacket(code);
    if (state.env.keySink) state.env.keySink->OnKeyPacket(state.keyMessage, packet);
    state.lastKey = {code[0], code[1]};
    state.keySent = true;
    return true;
}

}  // namespace runner
