#pragma once

#include "shared/KnownEmulators.h"

#include <QDialog>

#include <optional>

class QDialogButtonBox;
class QTreeWidget;

namespace ludora::config {

// The known emulators for the editor to choose from: those installed here
// first, then the others greyed, with what to install.
class TFrmKnownEmulators : public QDialog {
    Q_OBJECT
public:
    TFrmKnownEmulators(const QList<KnownEmulatorMatch>& matches, QWidget* parent = nullptr);

    // The installed entry chosen, or nothing when the list was left.
    std::optional<KnownEmulatorMatch> Chosen() const;

    QTreeWidget* List = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    QList<KnownEmulatorMatch> m_shown; // in the list's order
};

} // namespace ludora::config
