// The record through which the RAM map viewer and a snapshot producer meet.
//
// The viewer never reads the simulated memory itself. A producer on the
// simulator side copies the RAM window 0x9000-0xEFFF into the record and
// announces each new copy by posting WM_APP_RAMMAP_SNAPSHOT to the viewer;
// the viewer raises request flags in the same record. g_ramMapLock guards the
// whole record: every read and write of any field, on either side, happens
// with it held. Nobody holds it for long: the viewer while it formats the
// shown node from both snapshots or writes flags, the producer while it
// takes the requests or stores a snapshot. Nobody waits for another thread
// while holding it (the producer posts, it never sends).
//
// What a producer does with the requests, all under the lock:
// - bMemset 1: the bytes memsetAddress .. memsetAddress + memsetSize - 1 of
//   calculator data memory are set to memsetValue; bMemset is cleared. The
//   three fields are written together with the flag, so they always belong
//   to one request.
// - bFillStack 1: the stack fill is done; bFillStack is cleared.
// - bRefresh 1: current becomes previous, a copy of data memory
//   0x9000-0xEFFF becomes current, snapshotCount grows by one, bRefresh is
//   cleared and WM_APP_RAMMAP_SNAPSHOT is posted to hWnd (when it is set).
//   A memset raises bRefresh with it, so the next snapshot shows its result.
#pragma once

#include "devtools/rammap/RamAreaFormatter.h"
#include "platform/UiBridge.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace rammap {

struct RamMapExchange {
    // The viewer that WM_APP_RAMMAP_SNAPSHOT goes to; 0 when none. The
    // viewer sets it when it opens and clears it before it is destroyed.
    platform::WindowHandle hWnd = 0;
    uint8_t bRefresh = 0;   // a new snapshot is requested
    uint8_t bMemset = 0;    // a memset is requested; the three memset fields are valid
    uint8_t bFillStack = 0; // a stack fill is requested
    uint8_t bVisible = 0;   // the viewer is shown
    // Newest copy of the RAM window: byte i holds address 0x9000 + i.
    std::array<uint8_t, kRamWindowSize> current{};
    // The copy taken before current.
    std::array<uint8_t, kRamWindowSize> previous{};
    uint32_t memsetAddress = 0; // first address to fill
    uint32_t memsetValue = 0;   // fill byte, 0-255
    uint32_t memsetSize = 0;    // bytes to fill, at least 1
    // Snapshots taken; previous holds data only from 2 on.
    int32_t snapshotCount = 0;
};

// The process-wide lock and record (all zero at start).
extern std::mutex g_ramMapLock;
extern RamMapExchange g_ramMapExchange;

// A memset as the viewer requests it.
struct MemsetRequest {
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t size = 0;
};

// The viewer's side; each takes g_ramMapLock.
// A viewer opens: hWnd, a first snapshot requested, no memset, not shown.
void AttachRamMapWindow(RamMapExchange& exchange, platform::WindowHandle window);
// A viewer goes: hWnd cleared when it is still this viewer's.
void DetachRamMapWindow(RamMapExchange& exchange, platform::WindowHandle window);
void RequestRamSnapshot(RamMapExchange& exchange);
void RequestStackFill(RamMapExchange& exchange);
// The three fields, bRefresh and bMemset, all at once.
void RequestMemset(RamMapExchange& exchange, const MemsetRequest& request);
void SetRamMapVisible(RamMapExchange& exchange, bool visible);

} // namespace rammap
