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
