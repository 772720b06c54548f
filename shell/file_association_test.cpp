/*
 * Exercises setAssociation against real files in a scoped test environment and reads back the
 * desktop entry, the MIME package and the mimeapps.list files byte for byte. The fixture swaps in
 * a refresh hook that records each folder it is called with, so tests count database rebuilds
 * without running any system program; the destructor restores the previous hook. Cases cover a
 * full on/off/on cycle, Exec quoting, a glob claimed by another package, a same-named foreign
 * package, and cleanup of the association lists.
 */
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "shell/file_association.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace pnix {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    // Creates the parent folders first, so tests can plant files in folders setAssociation has not
    // made yet.
    std::ofstream(path, std::ios::binary) << text;
}

class FileAssociationTest : public ::testing::Test {
protected:
    FileAssociationTest()
        : m_previous(setMimeDatabaseRefresh([this](const fs::path& folder) { refreshed.push_back(folder); }))
    {
    }
    ~FileAssociationTest() override { setMimeDatabaseRefresh(std::move(m_previous)); }

    // Declared before the paths, so it is constructed before desktop, mime and package read its
    // data home.
    test::ScopedTestEnvironment env;
    std::vector<fs::path> refreshed;
    fs::path desktop = env.dataHome() / "applications/pnix.desktop";
    fs::path mime = env.dataHome() / "mime";
    fs::path package = mime / "packages/pnix.xml";

private:
    // The hook that was active before the fixture, put back by the destructor.
    MimeDatabaseRefresh m_previous;
};

TEST_F(FileAssociationTest, OnWritesDesktopEntryAndMimePackageOffRemovesThem)
{
    EXPECT_FALSE(isAssociated());
    ASSERT_TRUE(setAssociation(true, "/usr/bin/pnix"));
    EXPECT_TRUE(isAssociated());
    EXPECT_EQ(readAll(desktop),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=PNix\n"
        "Exec=/usr/bin/pnix %f\n"
        "MimeType=application/x-pnix;\n"
        "Icon=pnix\n");
    // The comment text comes from the document-type strings rather than being fixed in the code.
    EXPECT_EQ(readAll(package),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-pnix\">\n"
        "    <comment>PNix画像ファイル</comment>\n"
        "    <glob pattern=\"*.pnx\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    // One rebuild, called with the mime folder.
    EXPECT_EQ(refreshed, std::vector<fs::path> { mime });

    // Registering again changes no package, so the database is not rebuilt.
    ASSERT_TRUE(setAssociation(true, "/usr/bin/pnix"));
    EXPECT_EQ(refreshed.size(), 1u);

    ASSERT_TRUE(setAssociation(false, "/usr/bin/pnix"));
    EXPECT_FALSE(isAssociated());
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(package));
    // Removing our package counts as a change, so a second rebuild runs.
    EXPECT_EQ(refreshed, (std::vector<fs::path> { mime, mime }));

    // Off again: nothing left to remove, still a success.
    EXPECT_TRUE(setAssociation(false, "/usr/bin/pnix"));
    EXPECT_EQ(refreshed.size(), 2u);

    ASSERT_TRUE(setAssociation(true, "/usr/bin/pnix"));
    EXPECT_TRUE(isAssociated());
    EXPECT_TRUE(fs::exists(package));
}

TEST_F(FileAssociationTest, ProgramPathIsQuotedForTheExecLine)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    // The expected text is written with C++ escapes: a $ or " in the path gains a backslash from
    // quoting, then every backslash is doubled for the desktop entry string.
    const Case cases[] = {
        { "/opt/PNix 2/pnix", "Exec=\"/opt/PNix 2/pnix\" %f\n" },
        { "/opt/100%/pnix", "Exec=/opt/100%%/pnix %f\n" },
        { "/opt/a$b\"c/pnix", "Exec=\"/opt/a\\\\$b\\\\\"c/pnix\" %f\n" },
        { "/opt/back\\slash/pnix", "Exec=\"/opt/back\\\\\\\\slash/pnix\" %f\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(setAssociation(true, c.program));
        EXPECT_NE(readAll(desktop).find(c.exec), std::string::npos) << readAll(desktop);
    }
}

TEST_F(FileAssociationTest, AnExtensionClaimedByAnotherPackageIsLeftAlone)
{
    const fs::path other = mime / "packages/other.xml";
    // Spaces around '=' and an uppercase glob still count as a claim.
    writeAll(other,
        "<mime-info><mime-type type='application/x-other'>"
        "<glob pattern = '*.PNX'/></mime-type></mime-info>");
    ASSERT_TRUE(setAssociation(true, "/usr/bin/pnix"));
    EXPECT_TRUE(isAssociated());
    // Our package is not written, so no rebuild happens either.
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(refreshed.empty());

    ASSERT_TRUE(setAssociation(false, "/usr/bin/pnix"));
    EXPECT_FALSE(isAssociated());
    // Off leaves the other package alone because it does not name our MIME type.
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(FileAssociationTest, OffKeepsAPackageNamedLikeOursThatIsNot)
{
    // Same file name, different type: isOurPackage rejects it, so off keeps it.
    writeAll(package, "<mime-info><mime-type type=\"image/x-someone\"/></mime-info>");
    ASSERT_TRUE(setAssociation(false, "/usr/bin/pnix"));
    EXPECT_TRUE(fs::exists(package));
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(FileAssociationTest, OffDropsPnixFromTheDefaultApplications)
{
    const fs::path configList = env.configHome() / "mimeapps.list";
    const fs::path dataList = env.dataHome() / "applications/mimeapps.list";
    // A section that off does not edit, so its pnix.desktop line must survive unchanged.
    const std::string otherSection = "[Removed Associations]\r\napplication/x-pnix=pnix.desktop;\r\n";
    writeAll(configList,
        "[Default Applications]\r\n"
        "application/x-pnix=pnix.desktop\r\n"
        "image/png=gimp.desktop;pnix.desktop;eog.desktop;\r\n"
        "text/plain=mousepad.desktop;\r\n"
        "\r\n"
        "[Added Associations]\r\n"
        "application/x-pnix=pnix.desktop;\r\n"
            + otherSection);
    writeAll(dataList, "[Default Applications]\nimage/tiff=pnix.desktop;gimp.desktop\n");
    ASSERT_TRUE(setAssociation(true, "/usr/bin/pnix"));
    ASSERT_TRUE(setAssociation(false, "/usr/bin/pnix"));
    // CRLF endings are kept; the lines listing only pnix.desktop vanish, and the rest keep their
    // order.
    EXPECT_EQ(readAll(configList),
        "[Default Applications]\r\n"
        "image/png=gimp.desktop;eog.desktop;\r\n"
        "text/plain=mousepad.desktop;\r\n"
        "\r\n"
        "[Added Associations]\r\n"
            + otherSection);
    // This list lacked a trailing ';', and the rewrite adds one.
    EXPECT_EQ(readAll(dataList), "[Default Applications]\nimage/tiff=gimp.desktop;\n");
}

} // namespace
} // namespace pnix
