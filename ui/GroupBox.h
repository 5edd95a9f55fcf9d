// GroupBox1's look: the frame runs through the middle of the title, as the
// form was drawn for. The style's own frame starts below the title, where
// it would run behind the group's first row of boxes.
#pragma once

#include <QGroupBox>

namespace morvane {

class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
