// Linked into the Qt Test programs of ThreadSanitizer builds only.
//
// Qt Test runs a watchdog thread that it wakes, joins and deletes through
// Qt's own wait condition and thread join. Qt's libraries are not
// instrumented, so ThreadSanitizer misses that join and reports the
// watchdog's clean-up (its wait condition destroyed, the watchdog deleted by
// the test runner) as races. Only reports with those two Qt frames in a
// stack are suppressed; our own code stays checked. The runtime looks the
// function up in the program, so it must be visible.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n";
}
