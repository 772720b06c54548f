/*
 * Registers and unregisters the program as the handler of .pnx files by writing plain text files
 * under the user's data folder. setAssociation is the entry point. Turning on writes a desktop
 * entry built by desktopEntry and, when no other package under mime/packages claims *.pnx and the
 * stored text differs, the MIME package from mimePackage. Turning off removes the entry, removes
 * the package when its text names our MIME type, and edits both mimeapps.list files. Writes go
 * through writeText, and the hook in g_refresh runs only when the package file was actually
 * written or removed; setMimeDatabaseRefresh swaps that hook.
 */
#include "shell/file_association.h"

#include "platform/open_file.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pnix {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesktopFileName = "pnix.desktop";
constexpr std::string_view kPackageFileName = "pnix.xml";

// Runs update-mime-database, found through PATH, on the folder with stdout and stderr sent to
// /dev/null, and waits for it; failures to spawn or a bad exit status are ignored.
void runUpdateMimeDatabase(const fs::path& mimeFolder)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "update-mime-database";
    std::string folder = mimeFolder.string();
    char* argv[] = { program.data(), folder.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Retries waitpid when a signal interrupts it, so the child is reaped before returning.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Global hook; setAssociation skips the call when it is empty.
MimeDatabaseRefresh g_refresh = runUpdateMimeDatabase;

fs::path desktopFile()
{
    return userDataHome() / "applications" / kDesktopFileName;
}

fs::path mimeFolder()
{
    return userDataHome() / "mime";
}

fs::path packageFile()
{
    return mimeFolder() / "packages" / kPackageFileName;
}

bool readText(const fs::path& path, std::string& text)
{
    return readRegularFile(path.string(), text);
}

// Writes through a temporary file so a reader never sees half a file.
bool writeText(const fs::path& path, std::string_view text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    fs::path temporary = path;
    // The temporary sits next to the target, so the rename stays within one folder.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // Checked after close so that a failed flush also counts; the partial temporary is then
        // removed.
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

bool removeFile(const fs::path& path)
{
    std::error_code ec;
    // fs::remove reports no error for a missing file, so removing twice still succeeds.
    fs::remove(path, ec);
    return !ec;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// One argument of a desktop entry's Exec key: quoted when it holds a reserved character, with
// '"', '`', '$' and '\' escaped inside the quotes.
std::string execArgument(const std::string& argument)
{
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted as well, becoming "", so it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos)
        return argument;
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A desktop entry string value: '%' doubled for Exec's field codes, then '\' and control
// characters escaped as the entry format asks.
std::string execValue(const fs::path& program)
{
    std::string out;
    // Runs on the already quoted text, so a backslash added by execArgument is doubled again:
    // a$b"c becomes "a\$b\"c" and then "a\\$b\\"c".
    for (char c : execArgument(program.string())) {
        switch (c) {
        case '%':
            out += "%%";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // %f passes the program a single file path.
    return out + " %f";
}

std::string desktopEntry(const fs::path& program)
{
    std::string out = "[Desktop Entry]\nType=Application\nName=PNix\nExec=";
    out += execValue(program);
    out += "\nMimeType=";
    out += kPnixMimeType;
    out += ";\nIcon=pnix\n";
    return out;
}

// The shell type name: the last field of the document-type strings.
std::string documentTypeName()
{
    std::string_view fields = loadString(str::kDocumentTypeStrings);
    // With no newline, rfind gives npos, and npos + 1 wraps to 0, so the whole string is the last
    // field.
    std::string_view last = fields.substr(fields.rfind('\n') + 1);
    std::string out;
    // An empty last field falls back to PNix; the characters are escaped because the name goes
    // inside an XML element.
    for (char c : last.empty() ? std::string_view("PNix") : last) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string mimePackage()
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"";
    out += kPnixMimeType;
    out += "\">\n    <comment>";
    out += documentTypeName();
    out += "</comment>\n    <glob pattern=\"*.pnx\"/>\n  </mime-type>\n</mime-info>\n";
    return out;
}

// True when the package text has a pattern attribute naming *.pnx (globs match without regard
// to case unless told otherwise, so the comparison ignores it too).
bool claimsPnx(std::string_view xml)
{
    constexpr std::string_view kAttribute = "pattern";
    // Every occurrence of the word is tried; those not followed by '=' and a quote are skipped.
    for (size_t at = xml.find(kAttribute); at != std::string_view::npos; at = xml.find(kAttribute, at + 1)) {
        size_t i = at + kAttribute.size();
        auto skipBlanks = [&] {
            while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\n' || xml[i] == '\r'))
                ++i;
        };
        skipBlanks();
        if (i >= xml.size() || xml[i] != '=')
            continue;
        ++i;
        skipBlanks();
        if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
            continue;
        char quote = xml[i++];
        size_t end = xml.find(quote, i);
        // An unclosed quote ends the search with false.
        if (end == std::string_view::npos)
            return false;
        // The value is compared lowercased, so '*.PNX' in another package counts as a claim.
        if (lowered(xml.substr(i, end - i)) == "*.pnx")
            return true;
    }
    return false;
}

bool anotherPackageClaimsPnx()
{
    std::error_code ec;
    fs::directory_iterator it(mimeFolder() / "packages", ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : it) {
        const fs::path& path = entry.path();
        // Our own file is skipped, so an earlier registration never blocks rewriting it.
        if (path.filename() == kPackageFileName || path.extension() != ".xml")
            continue;
        std::string text;
        if (readText(path, text) && claimsPnx(text))
            return true;
    }
    return false;
}

bool isOurPackage(const fs::path& path)
{
    std::string text;
    // Ownership is judged by the MIME type text appearing anywhere in the file, so a package with
    // our file name but another type is left in place.
    return readText(path, text) && text.find(kPnixMimeType) != std::string::npos;
}

// Drops "pnix.desktop" from the lists of the default and added associations; a line left
// without applications goes. The file is rewritten only when something changed.
bool removeFromMimeApps(const fs::path& path)
{
    std::string text;
    if (!readText(path, text))
        return true;
    std::string out;
    bool inAssociations = false;
    bool changed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        std::string_view withBreak(text.data() + start, next - start);
        start = next;
        // The CR is stripped only for parsing; withBreak keeps the line's original ending for
        // output.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Any other header, such as [Removed Associations], turns editing off until the next
            // matching header.
            inAssociations
                = line.starts_with("[Default Applications]") || line.starts_with("[Added Associations]");
            out += withBreak;
            continue;
        }
        size_t equals = line.find('=');
        if (!inAssociations || equals == std::string_view::npos) {
            out += withBreak;
            continue;
        }
        std::string_view list = line.substr(equals + 1);
        std::string kept;
        bool dropped = false;
        size_t from = 0;
        // Using <= lets an empty list or trailing segment be visited. Empty items are dropped and
        // each kept item gets a trailing ';', so "pnix.desktop;gimp.desktop" becomes
        // "gimp.desktop;".
        while (from <= list.size()) {
            size_t semicolon = list.find(';', from);
            std::string_view item = list.substr(
                from, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - from);
            if (item == kDesktopFileName) {
                dropped = true;
            } else if (!item.empty()) {
                kept += item;
                kept += ';';
            }
            if (semicolon == std::string_view::npos)
                break;
            from = semicolon + 1;
        }
        if (!dropped) {
            out += withBreak;
            continue;
        }
        changed = true;
        // A key whose list held only pnix.desktop is dropped along with its line break.
        if (!kept.empty()) {
            out += line.substr(0, equals + 1);
            out += kept;
            // Appends whatever followed the line's text: "\r\n", "\n" or nothing.
            out += withBreak.substr(line.size());
        }
    }
    // Files without a change are never rewritten.
    return !changed || writeText(path, out);
}

} // namespace

bool isAssociated()
{
    std::error_code ec;
    // Only the desktop entry is checked; the package may be absent when another package claims
    // *.pnx.
    return fs::exists(desktopFile(), ec);
}

bool setAssociation(bool on, const fs::path& programPath)
{
    bool ok = true;
    bool packageChanged = false;
    fs::path package = packageFile();
    if (on) {
        ok = writeText(desktopFile(), desktopEntry(programPath));
        // When another package claims the glob, ours is neither compared nor written.
        if (!anotherPackageClaimsPnx()) {
            std::string wanted = mimePackage();
            std::string current;
            if (!readText(package, current) || current != wanted) {
                // packageChanged becomes true only after a successful write, so a failed write
                // triggers no refresh.
                packageChanged = writeText(package, wanted);
                ok = ok && packageChanged;
            }
        }
    } else {
        ok = removeFile(desktopFile());
        if (isOurPackage(package)) {
            packageChanged = removeFile(package);
            ok = ok && packageChanged;
        }
        // Both lists are processed even after an earlier failure, because ok comes after the call.
        ok = removeFromMimeApps(userConfigHome() / "mimeapps.list") && ok;
        ok = removeFromMimeApps(userDataHome() / "applications" / "mimeapps.list") && ok;
    }
    // Runs only when the package file changed on disk during this call, so registering again
    // without changes does not rebuild the database.
    if (packageChanged && g_refresh)
        g_refresh(mimeFolder());
    return ok;
}

MimeDatabaseRefresh setMimeDatabaseRefresh(MimeDatabaseRefresh refresh)
{
    // Moves the old hook out and returns it, so a caller can restore it later.
    MimeDatabaseRefresh previous = std::move(g_refresh);
    g_refresh = std::move(refresh);
    return previous;
}

} // namespace pnix
