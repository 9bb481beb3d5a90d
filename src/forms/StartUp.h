#pragma once
// The desktop program's start sequence: splash window, single-instance rule,
// main window, the windows that live as long as it, the message loop and the
// main window's destruction. Returns the program's exit code.
class QApplication;

int RunZawameki(QApplication &app);
