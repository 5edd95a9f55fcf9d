// morvane2: the page grabber's window.
#include <QApplication>

#include <cstdlib>

#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/WindowMemory.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  morvane::SetUpApplication(application);
  morvane::TForm1 Form1(morvane::TWindowMemory::UserFile());
  Form1.SetDataFolder(morvane::TWindowMemory::UserDataFolder());
  Form1.show();
  const int status = QApplication::exec();
  // Closed during a request: its download and its search are cancelled,
  // but a download may take a second to see it. Nothing of the request is
  // kept on disk, so nothing is lost by not waiting for a result nobody
  // will see; a crawl the crawl dialog keeps stays as its last commit left
  // it, as after any end, and is taken up again.
  if (Form1.RequestWindingDown()) std::_Exit(status);
  return status;
}
