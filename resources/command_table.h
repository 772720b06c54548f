#pragma once
// Every command of the main window in one table: id, name, menu text, shortcuts and the rule
// that says when it is enabled. Menus, accelerators and the canvas's list of commands not built
// yet all read it.
#include <optional>
#include <span>

namespace pnix {

enum class EnabledWhen {
    Always,
    HasImage,
    CanUndo,
    CanRedo,
    HasFile, // an image that was read from or saved to a file
    Handler, // the handler decides from its own state (zoom limits, path selection, ...)
    Later, // not built yet: known so that it shows disabled
};

struct CommandRow {
    int id;
    const char* name; // the cmd:: constant, or a name for the row
    const char* label; // menu text with its & mnemonic
    const char* keys; // shortcuts, ';'-separated, in Qt's portable text
    EnabledWhen enabledWhen;
};

// What the rules look at.
struct CommandFacts {
    bool hasImage = false;
    bool canUndo = false;
    bool canRedo = false;
    bool hasFile = false;
};

std::span<const CommandRow> commandTable();
// The row of `id`, or null.
const CommandRow* findCommand(int id);
// Whether the rule enables a command; no answer for EnabledWhen::Handler.
std::optional<bool> ruleEnables(EnabledWhen rule, const CommandFacts& facts);
bool isLaterCommand(int id);

} // namespace pnix
