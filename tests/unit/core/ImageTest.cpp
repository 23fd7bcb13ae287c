#include "core/Image.h"
#include "core/Preferences.h"

#include "support/MemoryUserDefaults.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Image, PaintingOnTheReadOnlyViewLeavesTheSharedPixelsAlone)
{
    Image snapshot = Image::create(8, 8);
    const Image historyCopy = snapshot; // shares the buffer
    QImage view = snapshot.toQImage();
    QPainter painter(&view);
    painter.fillRect(0, 0, 8, 8, Qt::red);
    painter.end();
    EXPECT_EQ(view.pixel(3, 3), QColor(Qt::red).rgba()) << "the painter got its own copy";
    EXPECT_EQ(snapshot.pixel(3, 3), 0u);
    EXPECT_EQ(historyCopy.pixel(3, 3), 0u);
}

TEST(Image, ThePaintTargetWritesIntoTheImage)
{
    Image fresh = Image::create(4, 4);
    QImage target = fresh.paintTarget();
    QPainter painter(&target);
    painter.fillRect(0, 0, 4, 4, QColor(0, 0, 255));
    painter.end();
    EXPECT_EQ(fresh.pixel(1, 1), 0xFF0000FFu);
}

struct PreferenceCase {
    const char* name;
    BoolPreference preference;
    std::optional<DefaultsValue> stored;
    bool expected;
};

class PreferenceRead : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(PreferenceRead, DefaultsAndStoredValues)
{
    test::MemoryUserDefaults defaults;
    const PreferenceCase& c = GetParam();
    if (c.stored)
        defaults.set(c.preference.key, *c.stored);
    EXPECT_EQ(defaults.get(c.preference), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferenceRead,
    ::testing::Values(PreferenceCase{"clipboardAbsent", Preferences::copyToClipboard, std::nullopt, false},
                      PreferenceCase{"clipboardNumber", Preferences::copyToClipboard, DefaultsValue(1.0), true},
                      PreferenceCase{"alsoCopyAbsent", Preferences::alsoCopyToClipboard, std::nullopt, true},
                      PreferenceCase{"alsoCopyFalse", Preferences::alsoCopyToClipboard, DefaultsValue(false), false},
                      PreferenceCase{"alsoCopyZero", Preferences::alsoCopyToClipboard, DefaultsValue(0.0), true},
                      PreferenceCase{"shadowString", Preferences::windowShadow, DefaultsValue(std::string("no")), true},
                      PreferenceCase{"openAfterYes", Preferences::openAfterCapture,
                                     DefaultsValue(std::string("yes")), true}),
    [](const auto& row) { return std::string(row.param.name); });
