// Linked into every program of the AddressSanitizer build (see QuorvexOptions.cmake), never into
// a shipped one. LeakSanitizer looks for leaks at exit, after libraries loaded at run time (the
// Mesa driver each EGL display loads and unloads, Qt plugins, glvnd vendors) have been unloaded:
// what they still held from their own globals then counts as leaked, allocated in a module
// without a name that no suppression can match. Libraries here stay loaded until exit, so their
// allocations stay reachable or are reported under their own name.
extern "C" int dlclose(void*) { return 0; }
