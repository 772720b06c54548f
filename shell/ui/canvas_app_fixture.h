// The application started on a new 64 x 48 document in a shown 500 x 400 main window, for tests
// that drive the canvas through its commands, menus and dialogs.
#pragma once

#include "canvas/ui/canvas_view.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace pnix::test {

inline constexpr int kCanvasAppWidth = 64, kCanvasAppHeight = 48;

class CanvasAppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << kCanvasAppWidth
                                << "\nNewDocHeight=dword:" << kCanvasAppHeight << "\nRegVersion=\"4\"\n";
        app.emplace();
        services.emplace();
        ASSERT_TRUE(app->startUp({}));
        view = app->view();
        ASSERT_NE(view, nullptr);
        app->mainFrame()->resize(500, 400);
        app->mainFrame()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainFrame()));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        if (app)
            app->shutDown();
    }

    ScopedTestEnvironment env;
    std::optional<PnixApplication> app;
    // After the application, whose own services it stands in for.
    std::optional<platform::ScopedRecordingServices> services;
    CPnixView* view = nullptr;
};

} // namespace pnix::test
