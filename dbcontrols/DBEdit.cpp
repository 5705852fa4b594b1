#include "dbcontrols/DBEdit.h"

#include "dbcontrols/FieldLink.h"
#include "shared/DataSet.h"
#include "widgets/Application.h"
#include "widgets/KeyboardOnShow.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace ludora::dbcontrols {

namespace {

qsizetype CodePoints(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return n;
}

// The start of the shortest run of whole characters (as the user sees
// them) that ends at end and holds at least count code points; 0 at most.
qsizetype CutStart(const QString& text, qsizetype end, qsizetype count) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(end);
    qsizetype start = end;
    while (start > 0 && CodePoints(QStringView(text).sliced(start, end - start)) < count)
        start = std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
    return start;
}

} // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_link(new FieldLink(this)) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_link, &FieldLink::Changed, this, &DBEdit::ShowField);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::KeepToColumnLength);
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
    // The edit's own limit counts UTF-16 units, not characters: the column's
    // is kept by KeepToColumnLength.
    m_maxCharacters = field && field->IsString() ? field->Size() : 0;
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

void DBEdit::KeepToColumnLength() {
    if (m_maxCharacters <= 0 || m_cutting)
        return;
    const QString typed = text();
    qsizetype excess = CodePoints(typed) - m_maxCharacters;
    if (excess <= 0)
        return;
    // As the edit's own limit does: what was just typed or pasted (before the
    // cursor) loses its end; only when that is not enough does the text's end go.
    // Cut as edits: the text still counts as changed.
    m_cutting = true;
    const qsizetype cursor = cursorPosition();
    const qsizetype start = CutStart(typed, cursor, excess);
    excess -= CodePoints(QStringView(typed).sliced(start, cursor - start));
    if (excess > 0) {
        const qsizetype end = std::max(CutStart(typed, typed.size(), excess), cursor);
        setSelection(int(end), int(typed.size() - end));
        del();
    }
    if (start < cursor) {
        setSelection(int(start), int(cursor - start));
        del();
    }
    m_cutting = false;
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
            widgets::TakeKeyboard(self);
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace ludora::dbcontrols
