#include "dbcontrols/DBEdit.h"

#include "dbcontrols/FieldLink.h"
#include "shared/DataSet.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace ludora::dbcontrols {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_link(new FieldLink(this)) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_link, &FieldLink::Changed, this, &DBEdit::ShowField);
}

void DBEdit::SetDataSource(DataSource* source, const QString& fieldName) {
    m_link->Bind(source, fieldName);
}

DataSource* DBEdit::GetDataSource() const {
    return m_link->Source();
}

QString DBEdit::DataField() const {
    return m_link->FieldName();
}

Field* DBEdit::GetField() const {
    return m_link->GetField();
}

bool DBEdit::IntegerField() const {
    const Field* field = m_link->GetField();
    return field && !field->IsString();
}

void DBEdit::ShowField() {
    const Field* field = m_link->GetField();
    setMaxLength(field && field->IsString() && field->Size() > 0 ? field->Size() : 32767);
    // setText clears the modified flag: what shows is the field again.
    setText(field ? field->AsString() : QString());
}

void DBEdit::UpdateRecord() {
    if (!isModified())
        return;
    Field* field = m_link->GetField();
    if (!field)
        return;
    m_link->Edit();
    const QString typed = text();
    if (typed.isEmpty())
        field->Clear();
    else
        field->SetAsString(typed);
    ShowField();
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable && IntegerField()) {
        for (const QChar c : typed) {
            if ((c < '0' || c > '9') && c != '+' && c != '-') {
                QApplication::beep();
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only leaving for another control of the window counts as leaving the
    // edit; the window losing the focus, or a menu, does not.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    try {
        UpdateRecord();
    } catch (const std::exception& e) {
        Refuse(QString::fromUtf8(e.what()));
    }
}

void DBEdit::Refuse(const QString& message) {
    // Back into the edit once the focus change under way is done, then say why.
    QPointer<DBEdit> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (!self)
            return;
        self->setFocus(Qt::OtherFocusReason);
        self->selectAll();
        widgets::ShowDefaultError(message);
        // The box took the activation; the user goes on typing in the edit.
        if (self) {
            self->activateWindow();
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace ludora::dbcontrols
