// The calculation's message texts. They are given as they stand until the calculation's
// language set-up is made; the order checks reach them through their range-check hook, which
// this unit installs when it is linked in.
#pragma once

#include <string>

// The translation of a calculation text; the text itself while translation is not set up.
std::string calcmessage(const std::string& text);
std::string translatemessage(const std::string& text);
// Whether the calculation's translation is set up (false until its language set-up runs).
extern bool calctranslateon;

// Points the order checks' calculation texts at calcmessage.
void installcalcmessagelink();
