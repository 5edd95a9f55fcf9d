#include "ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>

namespace morvane {

void SetUpApplication(QApplication& application) {
  // The application name, not a display name: Qt would append a display
  // name to the window's caption, which must stay exactly as it is.
  QApplication::setApplicationName(ApplicationTitle);
  QGuiApplication::setDesktopFileName(DesktopEntryName);
  application.setWindowIcon(QIcon(QStringLiteral(":/ui/morvane2.png")));
  // The window speaks Russian, so Qt's own menus and dialogs do too.
  auto* translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_ru"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    qWarning("morvane2: Qt's Russian translations (qtbase_ru) are not installed");
  // A pipe saved into whose reader goes away fails that save; it must not
  // end the window.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace morvane
