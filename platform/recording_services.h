#pragma once
// Recording fakes of the platform services, for tests. Install them for the length of a test
// with ScopedRecordingServices.
#include "platform/services.h"

#include <deque>
#include <string>
#include <vector>

namespace pnix::platform {

struct RecordedMessage {
    int stringId;
    std::string text;
    Buttons buttons;
};

class RecordingMessages final : public MessageService {
public:
    Answer showMessage(int stringId, std::string_view text, Buttons buttons) override;

    // Answers given to the next questions, in order; when none is left a question gets its
    // negative answer (No, Cancel).
    std::deque<Answer> answers;
    std::vector<RecordedMessage> shown;
};

class RecordingStatus final : public StatusService {
public:
    void setStatusText(std::string_view text) override { texts.emplace_back(text); }
    void setWaitCursor(bool on) override { waitCursor.push_back(on); }

    std::vector<std::string> texts;
    std::vector<bool> waitCursor;
};

class ScopedRecordingServices {
public:
    ScopedRecordingServices()
        : m_previous(installServices({ &messages, &status }))
    {
    }
    ~ScopedRecordingServices() { installServices(m_previous); }
    ScopedRecordingServices(const ScopedRecordingServices&) = delete;
    ScopedRecordingServices& operator=(const ScopedRecordingServices&) = delete;

    RecordingMessages messages;
    RecordingStatus status;

private:
    Services m_previous;
};

} // namespace pnix::platform
