#pragma once

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

namespace ludora::dbcontrols {

// Buttons that move a dataset's current row: first, prior, next, last. A
// button is disabled where its move would go nowhere. With the focus, Home,
// Left, Right and End do the same.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last };

    explicit DBNavigator(QWidget* parent = nullptr);

    // Not owned.
    void SetDataSource(DataSource* source);
    QToolButton* ButtonOf(Button button) const { return m_buttons[button]; }
    void BtnClick(Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateButtons();

    std::array<QToolButton*, 4> m_buttons{};
    QPointer<DataSource> m_source;
    QPointer<DataSet> m_dataSet;
};

} // namespace ludora::dbcontrols
