#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>

#include <functional>

namespace ludora {
class DataSet;
}

namespace ludora::dbcontrols {

// A list of one field of a dataset whose selection moves the dataset's
// current row. Its state is a key value (the selected row's text). Every
// navigation key selects the row under the cursor again and fires Click,
// also when the cursor could not move; Enter and Esc never do. Rows with
// equal texts are told apart by position: the highlight marks the row the
// dataset's cursor stands on, so every row can be reached.
class DBLookupListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DBLookupListBox(QWidget* parent = nullptr);

    // The dataset is not owned; the list follows its rows and current row.
    void SetDataSet(DataSet* dataSet, const QString& listField);
    QString KeyValue() const { return m_keyValue; }
    // Selects the current row of the dataset and takes its text as the key.
    void SetKeyValueFromCurrentRow();

    // Runs before the list's own key handling (a handler may set the event accepted to stop it).
    std::function<void(QKeyEvent*)> OnKeyDown;

    // Rows fully visible at once.
    int VisibleRows() const;

    static constexpr int TypedTextTimeoutMs = 2000;
    static constexpr int TypedTextMaxLength = 32;
    // Tests shorten the pause that restarts the typed text; nothing else does.
    void SetTypedTextTimeout(int ms) { m_typedTextTimeoutMs = ms; }
    int TypedTextTimeout() const { return m_typedTextTimeoutMs; }

signals:
    // The dataset stands on the row chosen, which the list has yet to show:
    // work for the row can start while the list repaints. Click follows.
    void RecordMoved();
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Reload();
    void FollowCurrentRow();
    void SelectRow(int row);
    bool TypeCharacter(const QString& text);

    QPointer<DataSet> m_dataSet;
    QString m_listField;
    QString m_keyValue;
    QString m_typed;
    QElapsedTimer m_lastTyped;
    int m_typedTextTimeoutMs = TypedTextTimeoutMs;
};

} // namespace ludora::dbcontrols
