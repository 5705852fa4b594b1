#pragma once

#include <QWidget>

namespace ludora::config {

// The Config Manager's main window; its pages come with the editor work.
class TFrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
};

} // namespace ludora::config
