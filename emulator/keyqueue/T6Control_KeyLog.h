// Key-log state of the simulated calculator: the play and save modes of the
// key log, the key most recently handed to the firmware and the step of the
// capture sequence that save mode runs after a capture key. Both modes are
// off at construction and after every host reset; with both off the key
// request only reports the last key taken to the main window and the log
// player.
//
// The flags and the last key are written on both threads (the run thread
// takes keys, the user-interface thread resets and switches modes), so each
// is an atomic value of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "keyqueue/KeyCodeES.h"

class T6Control_KeyLog : public KeyCodeES {
public:
    // Class of a key given as an index pair (ClassifyKey).
    enum KeyClass : int {
        KEYCLASS_CAP_ANS = 0,
        KEYCLASS_CAP_SCREEN = 1,
        KEYCLASS_CAP_OTHER = 2,
        KEYCLASS_OTHER = 3,
    };
    // The pseudo keys of the capture sequence (bKI, bKO masks).
    static constexpr uint32_t kPseudoKO = 128;
    static constexpr uint32_t kCapOtherKI = 32;
    static constexpr uint32_t kCapAnsKI = 64;
    static constexpr uint32_t kCapScreenKI = 128;

    T6Control_KeyLog() = default;

    // 0 Cap.Ans (7, 8), 1 Cap.Screen (8, 8), 2 Cap.Other (6, 8), 3 any other
    // pair.
    static int ClassifyKey(int kiIndex, int koIndex);
    // A one-hot mask becomes its bit number + 1; 0 stays 0.
    static int MaskToIndex(int mask);
    static void MasksToIndexes(int& ki, int& ko);

    // The key most recently taken from the queue by a key request; (0, 0)
    // after a key request that found none.
    void SetLastKey(int bKI, int bKO);
    // False for (0, 0).
    bool GetLastKey(int& bKI, int& bKO) const;
    // Last key, both mode flags and the capture step to 0.
    void ClearLastKey();

    // 0 neither, 1 play, 2 save (save wins).
    int GetLogMode(int& out) const;
    bool IsPlayMode() const { return m_bPlay.load() != 0; }
    void SetPlayMode(int on) { m_bPlay.store(on != 0 ? 1 : 0); }
    bool IsSaveMode() const { return m_bSave.load() != 0; }
    void SetSaveMode(int on) { m_bSave.store(on != 0 ? 1 : 0); }

    // Capture sequence of save mode, one step per key request that has a last
    // key. StartCaptureSequence begins it (step 3) for Cap.Ans and Cap.Screen
    // and returns whether it did. NextCaptureStep moves one step on and gives
    // the key to report: Cap.Ans, then Cap.Other, then Cap.Screen, each time
    // pushing Cap.Screen into the key queue (dropped when the queue is full)
    // so the firmware asks again; the request after the third report ends the
    // sequence and reports nothing (false).
    bool StartCaptureSequence(int kiIndex, int koIndex);
    bool NextCaptureStep(int& bKI, int& bKO);
    int CaptureStep() const { return m_nCaptureStep.load(); }

protected:
    // The last data block and the last answer text read from the firmware
    // for the evaluation tool (user-interface thread only).
    std::vector<uint8_t> m_dataBlock;
    std::atomic<int> m_nLastKI{0};
    std::atomic<int> m_nLastKO{0};
    std::atomic<int> m_bPlay{0};
    std::atomic<int> m_bSave{0};
    std::vector<uint8_t> m_ansText;
    // 0 idle; 3, 2, 1 while the capture sequence runs; -1 for the request
    // after its last step.
    std::atomic<int> m_nCaptureStep{0};
};
