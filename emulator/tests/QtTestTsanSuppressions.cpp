// Linked into the Qt Test programs of ThreadSanitizer builds only.
//
// Qt Test runs a watchdog thread that it wakes, joins and deletes through
// Qt's own wait condition and thread join. Qt's libraries are not
// instrumented, so ThreadSanitizer misses that join and reports the
// watchdog's clean-up as races. Accesses made inside the uninstrumented Qt
// libraries are left out of race detection; our own code stays checked.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
