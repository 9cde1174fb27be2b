#pragma once

// Dialogs: the console's modal boxes. The Qt form is QtDialogs
// (ui/QtDialogs.hpp); tests script the answers.

#include <string>

namespace qh {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Question with caption "Quayhand", a question icon and the buttons
  // "Ja"/"Nein"; true only for "Ja".
  virtual bool confirm(const std::string& message) = 0;
  // Plain message box with one "OK" button.
  virtual void message(const std::string& text) = 0;
  // Error box (an exception that reached a handler); the window stays usable.
  virtual void error(const std::string& text) = 0;
};

}  // namespace qh
