// The 24 exported functions. Each forwards to the one application object; no
// exception crosses the library boundary.
#include <type_traits>

#include "CorvexApp.h"

namespace {

// How long unloading waits for an active run thread to end after asking it
// to stop: longer than one pacing slice plus a host callback that waits for
// its user interface.
constexpr std::chrono::seconds kUnloadWait{2};

// Owns the application object from library load to unload.
class AppHolder {
public:
    // This runs while g_theApp is statically initialized, so the one application object exists
    // before any export can be called.
    AppHolder() : m_app(new CCorvexApp()) {}
    ~AppHolder()
    {
        // Taking the pointer out first makes every later export answer SIM_ERR_EXCEPTION instead
        // of reaching an object that is being stopped. It also makes a second pass through here
        // return at once.
        CCorvexApp* app = m_app.exchange(nullptr);
        if (app == nullptr)
            return;
        try {
            // The object is deleted only when StopAndWait reports no run thread left. An exception
            // from StopAndWait also falls through to Abandon without deleting.
            if (app->StopAndWait(kUnloadWait)) {
                delete app;
                return;
            }
        } catch (...) {
        }
        // The run thread did not end in time (a host callback that does not
        // return): it may still use the object, so the object stays alive.
        app->Abandon();
    }
    // This returns null once unloading has begun, because the destructor exchanged the pointer
    // out.
    CCorvexApp* Get() const { return m_app.load(std::memory_order_acquire); }

private:
    std::atomic<CCorvexApp*> m_app;
};

// This is the single object behind all 24 exports. Its constructor runs at library load and its
// destructor at unload.
AppHolder g_theApp;

// Every export goes through here, so any exception from the application object becomes
// SIM_ERR_EXCEPTION. The lambdas capture by reference, so the arguments reach the method
// unchanged.
template <class Action>
int32_t Forward(Action&& action) noexcept
{
    try {
        CCorvexApp* app = g_theApp.Get();
        if (app == nullptr)
            return SIM_ERR_EXCEPTION; // called after unload began
        return action(*app);
    } catch (...) {
        return SIM_ERR_EXCEPTION;
    }
}

} // namespace

extern "C" {

// Each export has this shape: a lambda naming the method of the same name, run through Forward.
// Adding one needs a CCorvexApp method, a function here with the CORVEX_API and CORVEX_STDCALL
// markers, and a CORVEX_CHECK_EXPORT line below.
CORVEX_API int32_t CORVEX_STDCALL SetCodeMemorySize(UINT start, UINT end)
{
    return Forward([&](CCorvexApp& app) { return app.SetCodeMemorySize(start, end); });
}

CORVEX_API int32_t CORVEX_STDCALL SetDataMemorySize(UINT start, UINT end)
{
    return Forward([&](CCorvexApp& app) { return app.SetDataMemorySize(start, end); });
}

CORVEX_API int32_t CORVEX_STDCALL SetRomWindowSize(UINT start, UINT end)
{
    return Forward([&](CCorvexApp& app) { return app.SetRomWindowSize(start, end); });
}

CORVEX_API int32_t CORVEX_STDCALL SetCodeMemoryDefaultCode(WORD code)
{
    return Forward([&](CCorvexApp& app) { return app.SetCodeMemoryDefaultCode(code); });
}

CORVEX_API int32_t CORVEX_STDCALL SetMemoryModel(BYTE model)
{
    return Forward([&](CCorvexApp& app) { return app.SetMemoryModel(model); });
}

CORVEX_API int32_t CORVEX_STDCALL SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries)
{
    return Forward([&](CCorvexApp& app) { return app.SetInterruptTable(count, entries); });
}

CORVEX_API int32_t CORVEX_STDCALL SetPeriBCD(BYTE on)
{
    return Forward([&](CCorvexApp& app) { return app.SetPeriBCD(on); });
}

CORVEX_API int32_t CORVEX_STDCALL LoadHexFile(const char* path)
{
    return Forward([&](CCorvexApp& app) { return app.LoadHexFile(path); });
}

CORVEX_API int32_t CORVEX_STDCALL WriteCodeMemory(UINT address, UINT count, BYTE* data)
{
    return Forward([&](CCorvexApp& app) { return app.WriteCodeMemory(address, count, data); });
}

CORVEX_API int32_t CORVEX_STDCALL SetCallbackFunc(SimCallback callback, intptr_t user)
{
    return Forward([&](CCorvexApp& app) { return app.SetCallbackFunc(callback, user); });
}

CORVEX_API int32_t CORVEX_STDCALL SetWait(WORD milliseconds)
{
    return Forward([&](CCorvexApp& app) { return app.SetWait(milliseconds); });
}

CORVEX_API int32_t CORVEX_STDCALL SimStart(void)
{
    return Forward([&](CCorvexApp& app) { return app.SimStart(); });
}

CORVEX_API int32_t CORVEX_STDCALL SimStop(void)
{
    return Forward([&](CCorvexApp& app) { return app.SimStop(); });
}

CORVEX_API int32_t CORVEX_STDCALL SimReset(void)
{
    return Forward([&](CCorvexApp& app) { return app.SimReset(); });
}

CORVEX_API int32_t CORVEX_STDCALL ReadCodeMemory(UINT address, UINT count, BYTE* out)
{
    return Forward([&](CCorvexApp& app) { return app.ReadCodeMemory(address, count, out); });
}

CORVEX_API int32_t CORVEX_STDCALL ReadDataMemory(UINT address, UINT count, BYTE* out)
{
    return Forward([&](CCorvexApp& app) { return app.ReadDataMemory(address, count, out); });
}

CORVEX_API int32_t CORVEX_STDCALL WriteDataMemory(UINT address, UINT count, BYTE* data)
{
    return Forward([&](CCorvexApp& app) { return app.WriteDataMemory(address, count, data); });
}

CORVEX_API int32_t CORVEX_STDCALL WriteBitDataMemory(UINT address, BYTE bit, BYTE value)
{
    return Forward([&](CCorvexApp& app) { return app.WriteBitDataMemory(address, bit, value); });
}

CORVEX_API int32_t CORVEX_STDCALL ReadReg(BYTE number, UINT* out)
{
    return Forward([&](CCorvexApp& app) { return app.ReadReg(number, out); });
}

CORVEX_API int32_t CORVEX_STDCALL WriteReg(BYTE number, UINT value)
{
    return Forward([&](CCorvexApp& app) { return app.WriteReg(number, value); });
}

CORVEX_API int32_t CORVEX_STDCALL GetCount(UINT* out)
{
    return Forward([&](CCorvexApp& app) { return app.GetCount(out); });
}

CORVEX_API int32_t CORVEX_STDCALL LogStart(void)
{
    return Forward([&](CCorvexApp& app) { return app.LogStart(); });
}

CORVEX_API int32_t CORVEX_STDCALL LogStart2(const char* path)
{
    return Forward([&](CCorvexApp& app) { return app.LogStart2(path); });
}

CORVEX_API int32_t CORVEX_STDCALL LogStop(void)
{
    return Forward([&](CCorvexApp& app) { return app.LogStop(); });
}

} // extern "C"

// The definitions above match the pointer types that hosts bind.
#define CORVEX_CHECK_EXPORT(name) \
    static_assert(std::is_same_v<decltype(&name), PFN_##name>, #name " does not match its pointer type")
// Each check takes the export's address and compares its type with the PFN_ alias for that name.
// The type covers parameters, return type and, where the compiler records it, the calling
// convention, so a mismatch stops the build.
CORVEX_CHECK_EXPORT(SetCodeMemorySize);
CORVEX_CHECK_EXPORT(SetDataMemorySize);
CORVEX_CHECK_EXPORT(SetRomWindowSize);
CORVEX_CHECK_EXPORT(SetCodeMemoryDefaultCode);
CORVEX_CHECK_EXPORT(SetMemoryModel);
CORVEX_CHECK_EXPORT(SetInterruptTable);
CORVEX_CHECK_EXPORT(SetPeriBCD);
CORVEX_CHECK_EXPORT(LoadHexFile);
CORVEX_CHECK_EXPORT(WriteCodeMemory);
CORVEX_CHECK_EXPORT(SetCallbackFunc);
CORVEX_CHECK_EXPORT(SetWait);
CORVEX_CHECK_EXPORT(SimStart);
CORVEX_CHECK_EXPORT(SimStop);
CORVEX_CHECK_EXPORT(SimReset);
CORVEX_CHECK_EXPORT(ReadCodeMemory);
CORVEX_CHECK_EXPORT(ReadDataMemory);
CORVEX_CHECK_EXPORT(WriteDataMemory);
CORVEX_CHECK_EXPORT(WriteBitDataMemory);
CORVEX_CHECK_EXPORT(ReadReg);
CORVEX_CHECK_EXPORT(WriteReg);
CORVEX_CHECK_EXPORT(GetCount);
CORVEX_CHECK_EXPORT(LogStart);
CORVEX_CHECK_EXPORT(LogStart2);
// This list must name every function in the extern "C" block; an export left out here is not
// checked against its pointer type.
CORVEX_CHECK_EXPORT(LogStop);
#undef CORVEX_CHECK_EXPORT
