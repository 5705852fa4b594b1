#pragma once

#include <QLineEdit>

namespace ludora {
class Field;
}

namespace ludora::dbcontrols {

class DataSource;
class FieldLink;

// A one-line edit of a field of the current row. Typing stays in the edit
// until the edit is left (or UpdateRecord is called); only then does the
// field take the text, so a bad value is refused where it was typed. For an
// integer field only digits and signs can be typed; an empty edit writes NULL.
// A string field takes as many characters as its column holds, never part of one.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void SetDataSource(DataSource* source, const QString& fieldName);
    DataSource* GetDataSource() const;
    QString DataField() const;
    // The field shown; nullptr while the dataset is closed.
    Field* GetField() const;

    // Hands typed text to the field. Throws DbError when the field refuses it;
    // the text stays as typed.
    void UpdateRecord();
    // Whether the text differs from the field as last shown.
    bool Modified() const { return isModified(); }
    // Characters (code points, as the column counts them) a string field
    // takes; 0 for other fields.
    qsizetype MaxCharacters() const { return m_maxCharacters; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowField();
    bool IntegerField() const;
    void Refuse(const QString& message);
    void KeepToColumnLength();

    FieldLink* m_link;
    qsizetype m_maxCharacters = 0;
    bool m_cutting = false;
};

} // namespace ludora::dbcontrols
