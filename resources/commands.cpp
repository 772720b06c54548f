/*
 * Implements CommandRouter: each call finds the first handler that claims the id, then either
 * forwards to it or returns a disabled default.
 */
#include "resources/commands.h"

namespace pnix {

CommandHandler* CommandRouter::handlerFor(int id) const
{
    for (CommandHandler* handler : m_handlers)
        if (handler && handler->handlesCommand(id))
            return handler;
    return nullptr;
}

bool CommandRouter::execute(int id) const
{
    CommandHandler* handler = handlerFor(id);
    // A disabled command and an id that no handler claims give the same false result.
    if (!handler || !handler->commandState(id).enabled)
        return false;
    handler->executeCommand(id);
    return true;
}

CommandState CommandRouter::state(int id) const
{
    CommandHandler* handler = handlerFor(id);
    return handler ? handler->commandState(id) : CommandState {};
}

} // namespace pnix
