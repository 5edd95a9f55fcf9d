#include "ui/Application.h"

#include <QApplication>
#include <QIcon>

namespace morvane {

void SetUpApplication(QApplication& application) {
  // The application name, not a display name: Qt would append a display
  // name to the window's caption, which must stay exactly as it is.
  QApplication::setApplicationName(ApplicationTitle);
  QGuiApplication::setDesktopFileName(DesktopEntryName);
  application.setWindowIcon(QIcon(QStringLiteral(":/ui/morvane2.png")));
}

}  // namespace morvane
