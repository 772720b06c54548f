#pragma once
// Small services every subsystem uses: reporting an operating-system error, a formatted error,
// and the busy text with the wait cursor in the status bar.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pnix {

// The error number for "not enough memory" (errno values are this platform's system codes).
int systemCodeNotEnoughMemory();

// Shows the context text, an empty line and the system's text for `code` (an errno value), or
// the system text alone without context. Returns false and shows nothing when the system has
// no text for the code.
bool ReportSystemError(int code, std::string_view context = {});

// One argument of a string-table format: %d/%u/%x take numbers, %s takes text.
using FormatArg = std::variant<int64_t, std::string>;

// printf-style formatting of a string-table text with at most two arguments; a directive
// without a matching argument of the right kind is left as it is, so a bad text never crashes.
std::string formatText(std::string_view format, const FormatArg& first = FormatArg { int64_t { 0 } },
    const FormatArg& second = FormatArg { int64_t { 0 } });

// Shows string `stringId` formatted with the two arguments (OK button).
void ShowFormattedMessage(
    int stringId, const FormatArg& first = int64_t { 0 }, const FormatArg& second = int64_t { 0 });

// Shows "context\n\nformatted text" for string `stringId` formatted with the two arguments.
void ReportFormattedError(int stringId, std::string_view context, const FormatArg& first = int64_t { 0 },
    const FormatArg& second = int64_t { 0 });

// Scoped busy text. Only the outermost scope writes its text to the status bar (and shows the
// wait cursor if asked); an empty text leaves the bar as it is. When the last scope ends the bar
// shows the ready text again.
class BusyStatus {
public:
    explicit BusyStatus(int stringId, bool waitCursor = true);
    explicit BusyStatus(std::string_view text, bool waitCursor = true);
    ~BusyStatus();
    BusyStatus(const BusyStatus&) = delete;
    BusyStatus& operator=(const BusyStatus&) = delete;

    static int depth();

private:
    void begin(std::string_view text, bool waitCursor);
    bool m_endsWaitCursor = false;
};

} // namespace pnix
