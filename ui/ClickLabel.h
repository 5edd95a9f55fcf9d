// A label that can be clicked: the banner and the five link labels.
#pragma once

#include <QLabel>

namespace morvane {

class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(QWidget* parent = nullptr);

 signals:
  // The left button was pressed and released over the label.
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace morvane
