// Linked into every Qt test program: one QApplication for the whole program, made before the
// first test and destroyed after the last, both outside any test's stack. (A function-local
// static application outlived the test framework and crashed at exit after QTest input events.)
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Tests never need a display; a caller may still choose another platform.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "pnix_ui_tests";
    char* m_argv[2] = { m_name, nullptr };
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_qtEnvironment
    = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
