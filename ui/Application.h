// Program start: what the application is called and how the desktop knows it.
#pragma once

#include <QString>

class QApplication;

namespace morvane {

// The title shown on the taskbar.
inline const QString ApplicationTitle = QStringLiteral("Morvane2");
// The desktop entry's file name without ".desktop", for the taskbar's icon.
inline const QString DesktopEntryName = QStringLiteral("morvane2");

// Names the application, gives it the program's icon, and puts Qt's own
// texts (context menus, dialogs) into Russian.
void SetUpApplication(QApplication& application);

}  // namespace morvane
