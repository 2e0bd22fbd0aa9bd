// Captures the program's console while an object of this kind lives.
#pragma once

#include <string>

class ConsoleCapture {
  public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Out() const; // standard output alone
    std::string Err() const; // standard error alone
    // Both streams in write order, standard error's bytes inside [err:...].
    std::string Both() const;
    void Clear();
};
