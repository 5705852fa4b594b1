#pragma once

#include <QComboBox>
#include <QtGlobal>

namespace ludora::widgets {

// A drop-down list of colours holding one stored colour value (0x00BBGGRR,
// or 0xFF000000 + a desktop colour index). The first entry is a custom
// colour that opens a colour chooser; then the standard, extended and
// desktop colours. A value that no named entry has becomes the custom entry
// and is given back unchanged.
class ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);

    qint32 Selected() const;
    void SetSelected(qint32 value);

    // Index of the custom entry; the named entries follow it.
    static constexpr int CustomIndex = 0;
    // The colour value of a named entry, or of the custom entry's value.
    qint32 ValueAt(int index) const;

private:
    void Picked(int index);
    void SetCustom(qint32 value);

    qint32 m_custom = 0;
    int m_lastIndex = CustomIndex;
};

} // namespace ludora::widgets
