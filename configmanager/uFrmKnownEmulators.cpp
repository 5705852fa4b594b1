/*
 * Shows the emulator matches in two columns, installed ones first, and reports which installed row
 * was picked. The constructor copies the matches into m_shown in display order, so a top-level row
 * index is also an index into m_shown, and Chosen relies on that to map the current item back. The
 * Use button and item activation both go through Chosen, so only a found row can end the dialog
 * with Accepted.
 */
#include "configmanager/uFrmKnownEmulators.h"

#include "widgets/FormScale.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ludora::config {

TFrmKnownEmulators::TFrmKnownEmulators(const QList<KnownEmulatorMatch>& matches, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Known emulators"));
    setFont(widgets::DesignFont(11));

    // Two passes keep each group in its given order, every found entry and then every missing one.
    // Example: [A missing, B found, C found] shows as B, C, A.
    for (const KnownEmulatorMatch& m : matches) {
        if (m.Found())
            m_shown.append(m);
    }
    for (const KnownEmulatorMatch& m : matches) {
        if (!m.Found())
            m_shown.append(m);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Emulators tried with Ludora (greyed: not installed on this machine):"), this));
    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setColumnCount(2);
    List->setHeaderLabels({QStringLiteral("Emulator"), QStringLiteral("Command line, or what to install")});
    for (const KnownEmulatorMatch& m : m_shown) {
        QString detail = m.Found() ? m.commandLine : m.InstallHint();
        // A found entry notes its needs only when firmware is missing; a missing one notes them
        // whenever it has any.
        if (m.firmwareMissing || (!m.Found() && !m.entry.needs.isEmpty()))
            detail += QStringLiteral("  (needs %1)").arg(m.entry.needs);
        auto* item = new QTreeWidgetItem(List, {m.entry.name, detail});
        // Clearing both flags greys the row and keeps a click from selecting it; Chosen also
        // checks Found, so a missing row is never returned.
        if (!m.Found())
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        if (!m.entry.notes.isEmpty())
            item->setToolTip(0, m.entry.notes);
    }
    List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Only a found first row is made current, so Use starts disabled when nothing is installed.
    if (!m_shown.isEmpty() && m_shown.first().Found())
        List->setCurrentItem(List->topLevelItem(0));
    layout->addWidget(List);

    Buttons = new QDialogButtonBox(this);
    QPushButton* use = Buttons->addButton(QStringLiteral("&Use"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    use->setDefault(true);
    use->setEnabled(Chosen().has_value());
    layout->addWidget(Buttons);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(List, &QTreeWidget::currentItemChanged, this, [this, use] { use->setEnabled(Chosen().has_value()); });
    connect(List, &QTreeWidget::itemActivated, this, [this] {
        if (Chosen())
            accept();
    });

    resize(widgets::FormScale::For(font()).Size(620, 360));
    List->setFocus();
}

std::optional<KnownEmulatorMatch> TFrmKnownEmulators::Chosen() const {
    // indexOfTopLevelItem gives -1 when no item is current, which the range check below turns into
    // nullopt.
    const int row = List->indexOfTopLevelItem(List->currentItem());
    if (row < 0 || row >= m_shown.size() || !m_shown[row].Found())
        return std::nullopt;
    return m_shown[row];
}

} // namespace ludora::config
