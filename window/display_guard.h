#ifndef TARNWELL_WINDOW_DISPLAY_GUARD_H_
#define TARNWELL_WINDOW_DISPLAY_GUARD_H_

#include <QtGlobal>

// Watches the making of the application object. When Qt finds no display it
// would abort the program ("Reinstalling the application may fix this
// problem"); instead the guard prints, on standard error,
//
//   tarnwell: cannot open a display (could not connect to display)
//   tarnwell: to build the site in a terminal, use tarnwell-build
//
// with Qt's reason in the parentheses, and ends the program with status 2.
// Qt's warnings about its platform are held back meanwhile and passed on
// when the application object was made after all (another platform served).
//
// One at a time, on the main thread, around the application object's
// construction only.
class DisplayGuard {
 public:
  static constexpr int kNoDisplayStatus = 2;

  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

#endif  // TARNWELL_WINDOW_DISPLAY_GUARD_H_
