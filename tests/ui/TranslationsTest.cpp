// The windows' languages: which one the command line and the environment choose, and
// the main window in English, offscreen on the fake card: no Chinese left in any text a
// user or an assistive tool meets, and every control where and as large as the
// design's, the labels that fit their text clear of what stands beside them.
#include "QtPrinting.h"
#include "WidgetTexts.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct ChoiceCase {
    const char* name;
    std::optional<QString> option;
    std::optional<QString> environment;
    QString language;  // empty when it is a usage error
    QString error;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoiceTest, TheOptionThenTheVariableThenTheDesignsChinese)
{
    const ChoiceCase& c = GetParam();
    const Translations::Choice choice = Translations::chooseLanguage(c.option, c.environment);
    EXPECT_EQ(choice.language, c.language);
    EXPECT_EQ(choice.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingAsked", std::nullopt, std::nullopt, "zh", ""},
        ChoiceCase{"OptionEnglish", "en", std::nullopt, "en", ""},
        ChoiceCase{"OptionChinese", "zh", std::nullopt, "zh", ""},
        ChoiceCase{"VariableEnglish", std::nullopt, "en", "en", ""},
        ChoiceCase{"EmptyVariableIsUnset", std::nullopt, "", "zh", ""},
        ChoiceCase{"OptionBeforeVariable", "zh", "en", "zh", ""},
        ChoiceCase{"OptionBeforeUnknownVariable", "en", "fr", "en", ""},
        ChoiceCase{"UnknownOption", "fr", std::nullopt, "",
                   "--language: unknown language 'fr'; known: zh, en."},
        ChoiceCase{"LocaleNameIsNoCode", "en_US", std::nullopt, "",
                   "--language: unknown language 'en_US'; known: zh, en."},
        ChoiceCase{"EmptyOption", "", std::nullopt, "", "--language: unknown language ''; known: zh, en."},
        ChoiceCase{"UnknownVariable", std::nullopt, "de", "",
                   "QAL4410_LANGUAGE: unknown language 'de'; known: zh, en."}),
    [](const auto& info) { return std::string(info.param.name); });

// The main window made once in the design's Chinese and once in English, side by side.
class EnglishWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        card.cardRecord = {12, 34, 10, 16, 2};
        chinese = std::make_unique<FrmMultiBuf>(module, card);
        ASSERT_EQ(Translations::install(*qApp, QStringLiteral("en"), {QStringLiteral(QAL_TRANSLATIONS_DIR)}),
                  QString());
        english = std::make_unique<FrmMultiBuf>(module, card);
    }

    void TearDown() override
    {
        english.reset();
        // Back to the design's texts for the tests that follow in this process.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> chinese;
    std::unique_ptr<FrmMultiBuf> english;
};

TEST_F(EnglishWindowTest, NoTextOfTheWindowIsChinese)
{
    EXPECT_EQ(english->windowTitle(), QStringLiteral("QAL4410 test and programming sample"));
    EXPECT_EQ(english->findChild<QLabel*>(QStringLiteral("lblCardInfo"))->text(),
              QStringLiteral("ID: 12 34 Type: 2 Rate: 100K Res.: 16 bit"));
    // The out-of-range box as well, which names the box it blames.
    english->findChild<QLineEdit*>(QStringLiteral("txtswChn"))->setText(QStringLiteral("1E400"));
    QTest::mouseClick(english->findChild<QPushButton*>(QStringLiteral("cmdSWO")), Qt::LeftButton);
    const auto* message = english->findChild<QMessageBox*>(QStringLiteral("rangeErrorBox"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("The value in “Group (0 or 1)” is out of range; nothing was sent."));

    QList<QWidget*> widgets = english->findChildren<QWidget*>();
    widgets.push_back(english.get());
    for (const QWidget* widget : widgets) {
        for (const QString& text : textsOf(widget)) {
            EXPECT_FALSE(hasChinese(text)) << widget->objectName().toStdString() << ": " << text.toStdString();
        }
    }
}

TEST_F(EnglishWindowTest, ControlsKeepTheDesignsPlacesAndSizes)
{
    english->show();
    chinese->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(english.get()));
    std::map<QString, QRect> designed;
    for (const QWidget* widget : chinese->findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty()) designed[widget->objectName()] = widget->geometry();
    }
    EXPECT_EQ(english->size(), chinese->size());
    for (const QWidget* widget : english->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || !designed.count(name)) continue;
        const QRect place = widget->geometry();
        if (qobject_cast<const QLabel*>(widget) != nullptr && name != QLatin1String("lblDI") &&
            !name.startsWith(QLatin1String("lblAD"))) {
            // A label that fits its text keeps its top-left corner and grows to the right.
            EXPECT_EQ(place.topLeft(), designed[name].topLeft()) << name.toStdString();
        } else {
            EXPECT_EQ(place, designed[name]) << name.toStdString();
        }
    }
}

// Each label that reaches out of its frame or into a control beside it, as
// "label > other": the design's own window has a few, its labels being a pixel or two
// taller than their design height.
std::set<std::string> overlaps(const FrmMultiBuf& window)
{
    std::set<std::string> found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QWidget* parent = label->parentWidget();
        const QRect place = label->geometry();
        if (!parent->rect().contains(place)) found.insert(label->objectName().toStdString() + " > its frame");
        for (const QObject* object : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(object);
            if (other == nullptr || other == label || other->objectName().isEmpty()) continue;
            if (place.intersects(other->geometry())) {
                found.insert(label->objectName().toStdString() + " > " + other->objectName().toStdString());
            }
        }
    }
    return found;
}

TEST_F(EnglishWindowTest, NoCaptionReachesFurtherThanTheDesignsDoes)
{
    const std::set<std::string> designed = overlaps(*chinese);
    for (const std::string& overlap : overlaps(*english)) {
        EXPECT_TRUE(designed.count(overlap)) << overlap;
    }
}

}  // namespace
