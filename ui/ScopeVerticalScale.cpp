// The vertical scale controls of the waveform window, in one row under the plot.
#include "ui/ScopeVerticalScale.h"

#include "ui/ScopePlot.h"
#include "waveform/ScopeModel.h"
#include "waveform/TimeBase.h"
#include "waveform/VerticalScale.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

ScopeVerticalScale::ScopeVerticalScale(ScopeModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("verticalScale"));
    channel_ = new QComboBox(this);
    channel_->setObjectName(QStringLiteral("scaleChannel"));
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        channel_->addItem(ScopePlot::channelName(channel));
    }
    perDivision_ = new QComboBox(this);
    perDivision_->setObjectName(QStringLiteral("perDivision"));
    for (const double volts : VerticalScale::steps()) {
        perDivision_->addItem(QString::fromStdString(shortQuantityText(volts, "V")) + tr("/格"));
    }
    offset_ = new QDoubleSpinBox(this);
    offset_->setObjectName(QStringLiteral("offset"));
    // The same decimal point in every locale, as every number the program shows.
    offset_->setLocale(QLocale::c());
    offset_->setDecimals(4);
    offset_->setRange(-10.0, 10.0);
    offset_->setSuffix(QStringLiteral(" V"));
    offset_->setToolTip(tr("屏幕中线的电压"));

    // Each control named after its caption, which is its buddy, for the eye and for
    // assistive tools.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const auto add = [this, row](QWidget* control, const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        QString name = caption;
        name.remove(QLatin1Char(':')).remove(QStringLiteral("："));
        control->setAccessibleName(name);
        row->addWidget(label);
        row->addWidget(control);
    };
    add(channel_, tr("垂直刻度:"));
    add(perDivision_, tr("伏/格:"));
    add(offset_, tr("偏移:"));
    row->addStretch(1);

    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int channel) {
        model_.setScaleChannel(channel);
        showScale();
        emit scaleEdited();
    });
    connect(perDivision_, &QComboBox::currentIndexChanged, this, &ScopeVerticalScale::edited);
    connect(offset_, &QDoubleSpinBox::valueChanged, this, &ScopeVerticalScale::edited);
    showScale();
}

void ScopeVerticalScale::pickChannel(int channel)
{
    channel_->setCurrentIndex(channel);
}

void ScopeVerticalScale::showScale()
{
    const VerticalScale::Scale& scale = model_.channelScale(channel_->currentIndex());
    showing_ = true;
    perDivision_->setCurrentIndex(VerticalScale::nearestStep(scale.voltsPerDivision));
    offset_->setSingleStep(scale.voltsPerDivision / 10.0);
    offset_->setValue(scale.offsetVolts);
    showing_ = false;
}

void ScopeVerticalScale::edited()
{
    if (showing_) return;
    const VerticalScale::Scale scale{VerticalScale::steps()[perDivision_->currentIndex()], offset_->value()};
    offset_->setSingleStep(scale.voltsPerDivision / 10.0);
    model_.setChannelScale(channel_->currentIndex(), scale);
    emit scaleEdited();
}
