#include "updater/screens/updater_window.h"

namespace updater {

void UpdaterWindow::setProgramIcon() {
  // A program built without the resource (a test program) keeps the window library's icon.
  setClassIcon(kIconResource);
}

}  // namespace updater
