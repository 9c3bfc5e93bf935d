// Linked into the Qt Test programs of ThreadSanitizer builds only.
//
// Qt's libraries are not instrumented, so ThreadSanitizer misses the
// synchronisation inside them:
// - Qt Test runs a watchdog thread that it wakes, joins and deletes through
//   Qt's own wait condition and thread join; the watchdog's clean-up (its
//   wait condition destroyed, the watchdog deleted by the test runner) shows
//   as races. Only reports with those two Qt frames in a stack are
//   suppressed.
// - The raster paint engine splits large fills (a progress bar's, for one)
//   over Qt's GUI thread pool and waits on its own semaphore; the pool's
//   allocations, copies and frees inside Qt Core and Qt Gui show as races.
//   Calls that those two libraries make to the intercepted memory functions
//   are not tracked; our own code stays checked.
// The runtime looks the function up in the program, so it must be visible.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
