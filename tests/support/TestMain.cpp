#include <QApplication>

#include <gtest/gtest.h>

// Widgets and the clipboard need an application object; tests run offscreen.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The hub reads the text of every capture it delivers, which would take
    // most of a test's time; the tests of that reading point here at the data.
    qputenv("TESSDATA_PREFIX", "/dev/null/no-tessdata");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
