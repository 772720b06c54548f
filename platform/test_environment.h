#pragma once
// For tests: points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME at sub-folders of a fresh temporary
// folder (and unsets PNIX_SHARE_DIR) for the length of a scope, then restores the variables and
// removes the folder. Tests that touch the environment use it so they never see the real home.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace pnix::test {

class ScopedTestEnvironment {
public:
    ScopedTestEnvironment()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pnix-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        save("HOME");
        save("XDG_CONFIG_HOME");
        save("XDG_DATA_HOME");
        save("PNIX_SHARE_DIR");
        std::filesystem::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
        ::unsetenv("PNIX_SHARE_DIR");
    }

    ~ScopedTestEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    ScopedTestEnvironment(const ScopedTestEnvironment&) = delete;
    ScopedTestEnvironment& operator=(const ScopedTestEnvironment&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path home() const { return m_root / "home"; }
    // Not created: the code under test must create what it needs.
    std::filesystem::path configHome() const { return m_root / "config"; }
    std::filesystem::path dataHome() const { return m_root / "data"; }

private:
    void save(const char* name)
    {
        const char* value = ::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace pnix::test
