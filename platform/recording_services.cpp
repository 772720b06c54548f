/*
 * Records each message shown. An OK message returns Ok without taking a queued answer, while a
 * question takes the next queued answer, or else No for Yes/No and Cancel otherwise.
 */
#include "platform/recording_services.h"

namespace pnix::platform {

Answer RecordingMessages::showMessage(int stringId, std::string_view text, Buttons buttons)
{
    shown.push_back({ stringId, std::string(text), buttons });
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    if (!answers.empty()) {
        Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

} // namespace pnix::platform
