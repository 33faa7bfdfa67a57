// ThreadSanitizer builds only. GLib and GIO are not built with the sanitizer,
// so their own locking is invisible to it and the memory they hand between
// their threads (the GDBus worker) shows up as races. Their insides are not
// ours to check; our code that calls them still is.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "race:libglib-2.0.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libgobject-2.0.so.0\n";
}
