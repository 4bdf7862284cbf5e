// The measurements' menu both waveform windows share.
#include "ui/MeasurementChoice.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

#include <string>

QString measurementTitleText(MeasurementKind kind)
{
    return QCoreApplication::translate("MeasurementSelection", std::string(measurementTitle(kind)).c_str());
}

QPushButton* measurementChoiceButton(QWidget* parent, const MeasurementSelection& selection,
                                     const std::function<void(MeasurementKind, bool)>& chosen)
{
    auto* button = new QPushButton(QCoreApplication::translate("MeasurementChoice", "测量项"), parent);
    button->setObjectName(QStringLiteral("measurementChoice"));
    button->setToolTip(QCoreApplication::translate("MeasurementChoice", "选择表格显示的测量"));
    auto* menu = new QMenu(button);
    for (size_t k = 0; k < MeasurementKindCount; ++k) {
        const auto kind = static_cast<MeasurementKind>(k);
        QAction* action = menu->addAction(measurementTitleText(kind));
        action->setCheckable(true);
        action->setChecked(selection.shows(kind));
        QObject::connect(action, &QAction::toggled, button, [chosen, kind](bool shown) { chosen(kind, shown); });
    }
    button->setMenu(menu);
    return button;
}
