// What a user reads or an assistive tool speaks of a widget, and whether any of it is
// Chinese: the windows in English are checked with these.
#pragma once

#include "ui/ScopePlot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <vector>

inline bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK ideographs and the full-width punctuation the design's captions use.
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// Every text of a widget that a user reads or an assistive tool speaks, the items of
// its lists and the headers and cells of its tables too.
inline std::vector<QString> textsOf(const QWidget* widget)
{
    std::vector<QString> texts{widget->accessibleName(), widget->accessibleDescription(),
                               widget->toolTip(), widget->windowTitle()};
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts.push_back(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts.push_back(button->text());
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget)) texts.push_back(frame->title());
    if (const auto* box = qobject_cast<const QLineEdit*>(widget)) texts.push_back(box->text());
    if (const auto* message = qobject_cast<const QMessageBox*>(widget)) texts.push_back(message->text());
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i));
    }
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(widget)) {
        texts.push_back(spin->prefix());
        texts.push_back(spin->suffix());
    }
    if (const auto* table = qobject_cast<const QTableWidget*>(widget)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem* header = table->horizontalHeaderItem(column)) texts.push_back(header->text());
            for (int row = 0; row < table->rowCount(); ++row) {
                if (const QTableWidgetItem* cell = table->item(row, column)) {
                    texts.push_back(cell->text());
                    texts.push_back(cell->data(Qt::AccessibleTextRole).toString());
                    texts.push_back(cell->toolTip());
                }
            }
        }
    }
    if (const auto* plot = qobject_cast<const ScopePlot*>(widget)) texts.push_back(plot->message());
    return texts;
}
