/*
 * Reports system errors and string-table messages through the installed message service, formats
 * string-table texts with up to two typed arguments, and keeps a process-wide count of live
 * BusyStatus scopes. ReportSystemError and ReportFormattedError both lay out the context, a blank
 * line, then the text. formatText walks the format once and takes the arguments left to right, but
 * only when a directive's kind matches. The BusyStatus constructors and destructor share
 * g_busyDepth, so only the outermost scope changes the bar, and the last one to end restores the
 * ready text.
 */
#include "platform/report.h"

#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <cerrno>
#include <cstring>

namespace pnix {
namespace {

// Number of live BusyStatus scopes; the first to start and the last to end are the only ones that
// write the status text.
int g_busyDepth = 0;

void appendNumber(std::string& out, char conversion, int64_t value)
{
    char buffer[32];
    // Any conversion other than 'x' or 'u' (so 'd' and 'i') uses %lld.
    const char* format = conversion == 'x' ? "%llx" : conversion == 'u' ? "%llu" : "%lld";
    std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(value));
    out += buffer;
}

} // namespace

int systemCodeNotEnoughMemory()
{
    return ENOMEM;
}

bool ReportSystemError(int code, std::string_view context)
{
    // strerrordesc_np is a glibc function that returns null for an unknown code, which is what
    // lets this return false without showing anything.
    const char* description = strerrordesc_np(code);
    if (!description)
        return false;
    std::string text;
    if (!context.empty()) {
        text.append(context);
        text += "\n\n";
    }
    text += description;
    platform::showText(text);
    return true;
}

std::string formatText(std::string_view format, const FormatArg& first, const FormatArg& second)
{
    const FormatArg* args[] = { &first, &second };
    size_t next = 0;
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A lone '%' at the very end of the format is copied as is.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        char conversion = format[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool numeric = conversion == 'd' || conversion == 'u' || conversion == 'x' || conversion == 'i';
        bool text = conversion == 's';
        // Once both arguments are used, a further directive is copied literally: "%d %d %d" with 1
        // and 2 gives "1 2 %d".
        if ((numeric || text) && next < 2) {
            const FormatArg& arg = *args[next];
            if (numeric && std::holds_alternative<int64_t>(arg)) {
                appendNumber(out, conversion, std::get<int64_t>(arg));
                ++next;
                ++i;
                continue;
            }
            if (text && std::holds_alternative<std::string>(arg)) {
                out += std::get<std::string>(arg);
                ++next;
                ++i;
                continue;
            }
        }
        // Only the '%' is written here; the next pass copies the conversion letter. So "%s" given
        // a number stays "%s", and that argument is not consumed.
        out += c;
    }
    return out;
}

void ShowFormattedMessage(int stringId, const FormatArg& first, const FormatArg& second)
{
    platform::messages().showMessage(
        stringId, formatText(loadString(stringId), first, second), platform::Buttons::Ok);
}

void ReportFormattedError(
    int stringId, std::string_view context, const FormatArg& first, const FormatArg& second)
{
    std::string text(context);
    text += "\n\n";
    text += formatText(loadString(stringId), first, second);
    // The message keeps the string id, although its text also carries the context.
    platform::messages().showMessage(stringId, text, platform::Buttons::Ok);
}

BusyStatus::BusyStatus(int stringId, bool waitCursor)
{
    begin(loadString(stringId), waitCursor);
}

BusyStatus::BusyStatus(std::string_view text, bool waitCursor)
{
    begin(text, waitCursor);
}

void BusyStatus::begin(std::string_view text, bool waitCursor)
{
    // Every scope raises the depth, but only the one that raises it from 0 to 1 writes its text
    // and may show the wait cursor.
    if (g_busyDepth++ == 0) {
        if (!text.empty())
            platform::status().setStatusText(text);
        if (waitCursor) {
            platform::status().setWaitCursor(true);
            // Only the scope that turned the cursor on turns it off again in its destructor.
            m_endsWaitCursor = true;
        }
    }
}

BusyStatus::~BusyStatus()
{
    if (--g_busyDepth == 0)
        platform::status().setStatusText(loadString(str::kReady));
    if (m_endsWaitCursor)
        platform::status().setWaitCursor(false);
}

int BusyStatus::depth()
{
    return g_busyDepth;
}

} // namespace pnix
