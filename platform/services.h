#pragma once
// Services the engine asks of the windowing platform: message boxes, the status bar and the
// wait cursor. The program installs Qt implementations (platform/ui); tests install the
// recording fakes of recording_services.h; without either, a silent default answers every
// question with its negative choice so that nothing blocks.
#include <string_view>

namespace pnix::platform {

enum class Buttons {
    Ok, // information, one OK button
    YesNo, // a question: Yes/No with the question icon
    RetryCancel, // Retry/Cancel with the exclamation icon
};

enum class Answer { Ok, Yes, No, Retry, Cancel };

class MessageService {
public:
    virtual ~MessageService() = default;
    // stringId is the text's number in the string table, 0 for composed texts.
    virtual Answer showMessage(int stringId, std::string_view text, Buttons buttons) = 0;
};

class StatusService {
public:
    virtual ~StatusService() = default;
    virtual void setStatusText(std::string_view text) = 0;
    virtual void setWaitCursor(bool on) = 0;
    // A filter's progress request: 0 resets the bar, 3 and 8 set it to `value` of 100, 14 shows
    // `text`. Returns 1 when Escape was pressed since the last poll, else 0.
    virtual int progressRequest(int request, int value, std::string_view text)
    {
        (void)request;
        (void)value;
        (void)text;
        return pollEscape() ? 1 : 0;
    }
    // Lets queued input through during long work; true when Escape was pressed since the last
    // poll. Without a window nothing is ever pressed.
    virtual bool pollEscape() { return false; }
};

struct Services {
    MessageService* messages = nullptr;
    StatusService* status = nullptr;
};

// The installed services; members left null fall back to the silent default.
MessageService& messages();
StatusService& status();
// Installs services and returns the previous ones (so tests can restore them).
Services installServices(Services services);

// Shows the string-table text `stringId`.
Answer showMessage(int stringId, Buttons buttons = Buttons::Ok);
// Shows a composed text (no single string id).
Answer showText(std::string_view text, Buttons buttons = Buttons::Ok);

} // namespace pnix::platform
