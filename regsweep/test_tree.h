#pragma once
// For Regsweep's tests: a fresh temporary folder with small trees written into it and read
// back as a sorted list, so a case can say exactly what it starts with and what is left.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace regsweep::test {

// "a/b" is a file holding `content`; "a/b/" an empty folder; a non-empty `linkTo` makes a
// symbolic link to that (relative or absolute) target instead.
struct Entry {
    std::string path;
    std::string content = "x";
    std::string linkTo = {};
};

inline std::vector<Entry> joined(std::initializer_list<std::vector<Entry>> parts)
{
    std::vector<Entry> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "regsweep-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
    }
    ~TempTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path operator/(const std::string& relative) const { return m_root / relative; }

    void write(const std::vector<Entry>& entries) const
    {
        for (const Entry& entry : entries) {
            std::filesystem::path path = m_root / entry.path;
            if (entry.path.ends_with("/")) {
                std::filesystem::create_directories(path);
                continue;
            }
            std::filesystem::create_directories(path.parent_path());
            if (!entry.linkTo.empty()) {
                std::filesystem::create_symlink(entry.linkTo, path);
                continue;
            }
            std::ofstream(path, std::ios::binary) << entry.content;
        }
    }

    // Files as "a/b", links as "a/b@", empty folders as "a/b/"; sorted. Links are not followed.
    std::vector<std::string> list() const
    {
        std::vector<std::string> out;
        for (auto it = std::filesystem::recursive_directory_iterator(m_root);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            std::string relative = it->path().lexically_relative(m_root).string();
            if (it->is_symlink())
                out.push_back(relative + "@");
            else if (it->is_directory() && std::filesystem::is_empty(it->path()))
                out.push_back(relative + "/");
            else if (!it->is_directory())
                out.push_back(relative);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(m_root / relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_root;
};

// The MIME package exactly as PNix writes it.
inline constexpr const char* kPnixPackage
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-pnix\">\n"
      "    <comment>PNix</comment>\n"
      "    <glob pattern=\"*.pnx\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";

} // namespace regsweep::test
