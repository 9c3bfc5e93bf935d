/*
 * Holds key-logging state in atomics: the last key's masks, the play and save flags, and a capture
 * counter. Masks become 1-based indexes by their highest set bit. A capture can start only on ko
 * index 8 with ki 7 or 8, and NextCaptureStep then counts it down, giving one pseudo-key per call.
 */
#include "keyqueue/T6Control_KeyLog.h"

#include <bit>

int T6Control_KeyLog::ClassifyKey(int kiIndex, int koIndex)
{
    if (koIndex == 8) {
        switch (kiIndex) {
        case 7: return KEYCLASS_CAP_ANS;
        case 8: return KEYCLASS_CAP_SCREEN;
        case 6: return KEYCLASS_CAP_OTHER;
        default: break;
        }
    }
    return KEYCLASS_OTHER;
}

int T6Control_KeyLog::MaskToIndex(int mask)
{
    // Only the low 8 bits count: mask 0x10 gives 5, and mask 0 gives 0.
    return std::bit_width(static_cast<unsigned>(mask) & 0xFFu);
}

void T6Control_KeyLog::MasksToIndexes(int& ki, int& ko)
{
    ki = MaskToIndex(ki);
    ko = MaskToIndex(ko);
}

void T6Control_KeyLog::SetLastKey(int bKI, int bKO)
{
    m_nLastKI.store(bKI);
    m_nLastKO.store(bKO);
}

bool T6Control_KeyLog::GetLastKey(int& bKI, int& bKO) const
{
    bKI = m_nLastKI.load();
    bKO = m_nLastKO.load();
    return bKI != 0 || bKO != 0;
}

void T6Control_KeyLog::ClearLastKey()
{
    m_nLastKI.store(0);
    m_nLastKO.store(0);
    m_bPlay.store(0);
    m_bSave.store(0);
    m_nCaptureStep.store(0);
}

int T6Control_KeyLog::GetLogMode(int& out) const
{
    // Save takes precedence when both flags are set.
    out = IsSaveMode() ? 2 : IsPlayMode() ? 1 : 0;
    return out;
}

bool T6Control_KeyLog::StartCaptureSequence(int kiIndex, int koIndex)
{
    const int keyClass = ClassifyKey(kiIndex, koIndex);
    if (keyClass != KEYCLASS_CAP_ANS && keyClass != KEYCLASS_CAP_SCREEN)
        return false;
    m_nCaptureStep.store(3);
    return true;
}

bool T6Control_KeyLog::NextCaptureStep(int& bKI, int& bKO)
{
    const int step = m_nCaptureStep.load() - 1;
    switch (step) {
    case 2: bKI = kCapAnsKI; break;
    case 1: bKI = kCapOtherKI; break;
    case 0: bKI = kCapScreenKI; break;
    default:
        m_nCaptureStep.store(0);
        return false;
    }
    bKO = kPseudoKO;
    // Once the final step has run, the counter becomes -1. The next call then falls to default,
    // which resets it to 0 and returns false.
    m_nCaptureStep.store(step == 0 ? -1 : step);
    PushKey(kCapScreenKI, kPseudoKO);
    return true;
}
