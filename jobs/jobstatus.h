// The fixed vocabulary of job status numbers and their names, both ways.
#pragma once

#include <string>

// The name of a status number (through the display hook), or its decimal text when the number
// has no name.
std::string jobstatustext(int pstatus);
// The number whose name equals the text exactly (case and blanks count); -1 when no name
// matches (the same number as "On Hold").
int jobstatusnumber(const std::string& text);
