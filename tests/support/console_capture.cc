/*
 * Gathers the console's output in three strings shared by the whole program, so one ConsoleCapture
 * should live at a time: a second would clear the first's text, and the first destroyed would
 * unset the sink for both.
 */
#include "console_capture.h"

#include "platform/console.h"

namespace {

std::string Out;
std::string Err;
std::string Both;

void Collect(int stream, const char* bytes, std::size_t count) {
    (stream == 1 ? Out : Err).append(bytes, count);
    if (stream == 1) {
        Both.append(bytes, count);
    } else {
        // Writing "a" to stream 1 and then "b" to another gives "a[err:b]".
        Both += "[err:" + std::string(bytes, count) + "]";
    }
}

} // namespace

ConsoleCapture::ConsoleCapture() {
    Clear();
    ConsoleSetSink(Collect);
}

ConsoleCapture::~ConsoleCapture() {
    ConsoleSetSink(nullptr);
}

std::string ConsoleCapture::Out() const {
    return ::Out;
}

std::string ConsoleCapture::Err() const {
    return ::Err;
}

std::string ConsoleCapture::Both() const {
    return ::Both;
}

void ConsoleCapture::Clear() {
    ::Out.clear();
    ::Err.clear();
    ::Both.clear();
}
