// Qt, D-Bus, GLib and fontconfig are not built with the thread checker, so
// it cannot see their own synchronisation between the threads they start
// (its message log, thread pool, event dispatcher). The views here run on
// the main thread (Mesa draws the video surface with threads of its own);
// the artwork check runs on several, and a race wholly
// inside those libraries is overlooked. libpng copies rows that Qt's
// threads drew. Ignored by builds without the checker.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         "race:libQt6DBus.so\n"
         "race:libQt6XcbQpa.so\n"
         "race:libglib-2.0.so\n"
         "race:libdbus-1.so\n"
         "race:libfontconfig.so\n"
         "race:swrast_dri.so\n"
         "called_from_lib:libpng16.so\n";
}
