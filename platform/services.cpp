/*
 * Holds the installed message and status services in a file-scope struct and hands them out,
 * putting silent defaults in place of null members so callers never check for null. The silent
 * message service answers No to Yes/No, Cancel to Retry/Cancel and Ok to an OK box.
 * installServices swaps the whole pair and returns the previous one, which ScopedRecordingServices
 * uses to restore it.
 */
#include "platform/services.h"

#include "resources/strings.h"

namespace pnix::platform {
namespace {

class SilentMessages final : public MessageService {
public:
    Answer showMessage(int, std::string_view, Buttons buttons) override
    {
        switch (buttons) {
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::RetryCancel:
            return Answer::Cancel;
        case Buttons::Ok:
            break;
        }
        return Answer::Ok;
    }
};

class SilentStatus final : public StatusService {
public:
    void setStatusText(std::string_view) override { }
    void setWaitCursor(bool) override { }
};

SilentMessages g_silentMessages;
SilentStatus g_silentStatus;
Services g_services;

} // namespace

MessageService& messages()
{
    return g_services.messages ? *g_services.messages : g_silentMessages;
}

StatusService& status()
{
    return g_services.status ? *g_services.status : g_silentStatus;
}

Services installServices(Services services)
{
    Services previous = g_services;
    g_services = services;
    return previous;
}

Answer showMessage(int stringId, Buttons buttons)
{
    return messages().showMessage(stringId, loadString(stringId), buttons);
}

Answer showText(std::string_view text, Buttons buttons)
{
    // String id 0 marks a composed text that has no single string-table entry.
    return messages().showMessage(0, text, buttons);
}

} // namespace pnix::platform
