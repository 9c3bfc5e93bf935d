// The exchange record of the RAM map viewer and the viewer's requests.
#include "devtools/rammap/RamMapExchange.h"

namespace rammap {

std::mutex g_ramMapLock;
RamMapExchange g_ramMapExchange;

void AttachRamMapWindow(RamMapExchange& exchange, platform::WindowHandle window)
{
    std::lock_guard lock(g_ramMapLock);
    exchange.hWnd = window;
    // Raising bRefresh makes the producer's next pass snapshot and post to the new window;
    // clearing bMemset drops a memset left by an earlier viewer.
    exchange.bRefresh = 1;
    exchange.bMemset = 0;
    exchange.bVisible = 0;
}

void DetachRamMapWindow(RamMapExchange& exchange, platform::WindowHandle window)
{
    std::lock_guard lock(g_ramMapLock);
    // Only the caller's own handle is cleared, so an older viewer going away does not cut off a
    // newer one.
    if (exchange.hWnd == window)
        exchange.hWnd = 0;
}

void RequestRamSnapshot(RamMapExchange& exchange)
{
    std::lock_guard lock(g_ramMapLock);
    exchange.bRefresh = 1;
}

void RequestStackFill(RamMapExchange& exchange)
{
    std::lock_guard lock(g_ramMapLock);
    exchange.bFillStack = 1;
    exchange.bRefresh = 1;
}

void RequestMemset(RamMapExchange& exchange, const MemsetRequest& request)
{
    // Fields and flags go in one hold of the lock, so the producer never pairs the flag with
    // fields of two requests.
    std::lock_guard lock(g_ramMapLock);
    exchange.memsetAddress = request.address;
    exchange.memsetValue = request.value;
    exchange.memsetSize = request.size;
    exchange.bRefresh = 1;
    exchange.bMemset = 1;
}

void SetRamMapVisible(RamMapExchange& exchange, bool visible)
{
    std::lock_guard lock(g_ramMapLock);
    exchange.bVisible = visible ? 1 : 0;
}

} // namespace rammap
